// Scanner acquisition over SANE: choosing the source, its capabilities, the
// validated scan settings and scanning into a raster.
//
// libsane is loaded at the first use (libsane.so.1); where it or a device is
// missing, scanning does nothing: the raster stays empty, SelectTwainSource
// returns 0 and QueryTwainCaps FALSE. Everything runs on the user-interface
// thread. SANE reads its configuration from SANE_CONFIG_DIR when set.
#pragma once

#include <memory>
#include <vector>

#include "afxstr.h"
#include "raster/traster.h"

// TWAIN pixel types.
constexpr int kScanBlackWhite = 0;
constexpr int kScanGrey = 1;
constexpr int kScanRgb = 2;
constexpr int kScanPalette = 3;

// Bits per pixel of a pixel type: 1, 8, 24, 8.
int ScanBitsPerPixel(int pixelType);

// Values a source offers for one setting. A range is [current, default,
// minimum, 0, maximum]; an enumeration [current, default, item 0, item 1, ...];
// a setting without choices [value]; an absent one [].
struct CScanCapList {
    std::vector<int> values;
    bool enumeration = false;
    // The value taken for a request: in an enumeration the nearest item (the
    // first on ties; the current value when none lies within 10000), in a
    // range the request itself when inside, else the default; with fewer than
    // four values the first; fallback when there are none.
    int Choose(int requested, int fallback) const;
};

struct CScanCaps {
    int pixelTypeMask = 0;  // bit v for each pixel type v offered
    int maxWidth = 0;       // scan bed in millimetres
    int maxHeight = 0;
    CScanCapList resolution, brightness, threshold;
};

class CScanSettings {
public:
    static constexpr int kCurrent = -10000;  // brightness or threshold: the source's current value

    int resolution = 0;  // dots per inch
    int pixelType = kScanBlackWhite;
    BYTE morePages = 0;  // feed several pages; the user may be asked for more
    RECT frame{0, 0, 0, 0};  // millimetres
    int brightness = kCurrent;
    int threshold = kCurrent;

    CScanSettings() = default;
    // The request validated against the current source's capabilities
    // (QueryTwainCaps; without a source, against none).
    explicit CScanSettings(const CScanSettings& requested, bool query);
    // The request validated against given capabilities.
    static CScanSettings Validate(const CScanSettings& requested, const CScanCaps& caps);
};

// The source used by scans and queries: the one chosen last, else the first
// device SANE lists.
void SetTwainSource(const CString& deviceName);
CString GetTwainSource();

// Hands the list of sources to the raster host's ChooseScanSource (the program
// shell's dialog; by default the first is picked). 1 when a source was picked,
// 0 without SANE, sources or a choice.
int SelectTwainSource();

// The current source's capabilities; FALSE when there is none.
BOOL QueryTwainCaps(CScanCaps& caps);

// One frame as the device describes it before sending its bytes.
struct ScanFrameInfo {
    int format = 0;  // 0 grey (line art at depth 1, 1 = black), 1 interleaved RGB, other values refused
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = -1;  // -1 while unknown (read to the end of the data)
    int depth = 8;   // 1, 8 or 16 bits a sample
};
// FALSE for a frame this reader refuses (three-pass colour, other depths,
// sizes out of bounds, a line length that does not match).
bool IsUsableScanFrame(const ScanFrameInfo& frame);
// A page from a frame's bytes: 1-bit (white first), 8-bit grey or 24-bit;
// only whole lines count. With palette, colour is reduced to 8-bit palette.
// Null when the frame is refused or no whole line arrived.
std::unique_ptr<ImgPage> MakeScanPage(const ScanFrameInfo& frame, const BYTE* data, size_t size, int dpi,
                                      bool palette);

// Scans into raster (its pages are replaced). With settings they are set on
// the source first (resolution, pixel type, frame, brightness; a feeder when
// morePages); without, the source's own settings are used. After a round that
// gave exactly one page the prompt (when not empty) asks for another through
// the raster host's AskForAnotherPage (by default no page follows). The
// pages are kept in a multi-page PCX temporary file (prefix "MV") that the
// raster's path "TWAIN_<file>" names. FALSE with the raster left as it was
// when nothing was scanned; Escape stops the page being read.
BOOL ScanRaster(CTRaster& raster, const CString& prompt, const CScanSettings* settings);
