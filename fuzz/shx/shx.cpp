// Compiled shape files from outside: arbitrary bytes parsed as a shape font;
// a font that parses strokes every shape and a text of all its codes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cadkit/shx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto font = OdShxFont::parse(data, size);
    if (!font) return 0;
    std::string text;
    for (uint32_t code = 1; code < 0x3000; ++code) {
        if (!font->hasShape(code)) continue;
        std::vector<std::vector<OdGePoint3d>> strokes;
        double adv = font->strokeShape(code, strokes);
        if (!std::isfinite(adv)) std::abort();
        for (const auto& s : strokes)
            for (const auto& p : s)
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
        if (code < 128) text += char(code);
    }
    std::vector<std::vector<OdGePoint3d>> strokes;
    font->strokeText(text + "\xE2\x82\xAC", strokes);
    return 0;
}
