// CVdbPaintCache: the picture of a database's lines and sub-pixel entities
// at one zoom, kept to be shown again while neither the database nor the
// zoom changed. Drawn once over black and once over white, it keeps the
// pixels the drawing set (alike in both) with their colours; showing it sets
// those pixels of the target's bitmap again: the pixels copying pens would
// leave over whatever the target holds.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "afx.h"
#include "platform/gdi/dc.h"
#include "wintypes.h"

class CVdbPaintCache {
public:
    // What the picture depends on besides the drawing itself.
    struct Key {
        unsigned stamp = 0;      // the database's change stamp
        INT_PTR count = 0;       // its entity count
        int unitsPerPixel = 0;
        CPoint origin, unit;     // the device points of world (0, 0) and (2^20, 2^20)
        CRect world;             // the clip, world units
        CRect device;            // the target's clip box, device pixels
        uint64_t look = 0;       // the layers' and users' state
        bool operator==(const Key&) const = default;
    };
    bool Holds(const Key& key) const { return m_bValid && key == m_key; }
    // Whether a picture can be shown on the target at the device rectangle:
    // a memory DC over a 32-bit bitmap holding the rectangle, with no clip
    // region but the rectangle.
    static bool CanShowOn(CDC* target, const RECT& device);
    // Shows the kept picture on the target at the key's device rectangle;
    // false (nothing shown) when the target's pixels could not be reached.
    bool Show(CDC* target) const;
    // Draws the picture (draw takes a DC whose device pixels are the
    // target's) into the cache and shows it. FALSE when it could not be made
    // or shown; nothing is shown then.
    BOOL Make(CDC* target, const Key& key, const std::function<void(CDC*)>& draw);
    void Drop() { m_bValid = false; }

private:
    Key m_key;
    bool m_bValid = false;
    std::vector<uint32_t> m_pixels;  // the drawn pixels, black elsewhere
    std::vector<uint8_t> m_drawn;    // 1 at the drawn pixels
};
