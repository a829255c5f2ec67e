// Compiled shape files: shapes ("AutoCAD-86 shapes 1.0" and 1.1), unicode
// fonts ("AutoCAD-86 unifont 1.0") and big fonts ("AutoCAD-86 bigfont 1.0").
// A font gives the strokes of a text in text units: 1 is the height above the
// baseline, x grows along the text.
//
// Limits: every count and length is checked against the bytes of the file;
// the position stack holds 16 points, subshapes nest 8 deep, a shape draws at
// most 100000 vectors.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cadkit/cadkit.h"

class OdShxFont {
public:
    enum class Kind { Shapes, Unifont, Bigfont };

    // Null when the bytes are no compiled shape file.
    static std::shared_ptr<OdShxFont> parse(const unsigned char* data, size_t size);

    Kind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }
    int above() const { return m_above; }
    int below() const { return m_below; }
    size_t shapeCount() const { return m_shapes.size(); }
    bool hasShape(uint32_t code) const { return m_shapes.count(code) != 0; }

    // Strokes of one shape in text units; returns the advance (where the pen
    // ended); 0 and no strokes for a shape the font lacks.
    double strokeShape(uint32_t code, std::vector<std::vector<OdGePoint3d>>& strokes, double x0 = 0) const;
    // Strokes of a UTF-8 text; characters the font lacks advance by half a unit.
    double strokeText(const std::string& text, std::vector<std::vector<OdGePoint3d>>& strokes) const;

private:
    struct Walk;
    void run(uint32_t code, Walk& w, int depth) const;

    Kind m_kind = Kind::Shapes;
    std::string m_name;
    int m_above = 1, m_below = 0;
    std::map<uint32_t, std::vector<unsigned char>> m_shapes;  // drawing bytes, the name removed
};

// Writes a unicode shape font: font name, above, below and the shapes
// (code, drawing bytes ending with 0). For the hosts' own internal font.
std::vector<unsigned char> odWriteUnifont(const std::string& name, int above, int below,
                                          const std::vector<std::pair<uint32_t, std::vector<unsigned char>>>& shapes);
