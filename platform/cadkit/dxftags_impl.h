// The group reader under the DXF reader: ASCII (code line, value line) and
// binary (little-endian code of one or two bytes, typed value) files give the
// same stream of groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cadkit/cadkit.h"

namespace cadkit {

struct DxfGroup {
    int code = 0;
    std::string_view text;   // string values; ASCII: every value as written
    double number = 0;       // binary numbers
    bool binaryNumber = false;
};

class DxfTagReader {
public:
    DxfTagReader(const unsigned char* data, size_t size);
    // The next group; false at the end of the data. Throws OdError for a
    // group that is cut short or whose code is not a number.
    bool next(DxfGroup& g);
    // The group just read is given again by the next call.
    void pushBack() { m_pushed = true; }
    size_t bytesLeft() const { return m_size - m_pos; }
    size_t position() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t line() const { return m_line; }
    bool binary() const { return m_binary; }

    // Numeric values of the current group; throw OdError when the text is none.
    double toDouble(const DxfGroup& g) const;
    long long toInt(const DxfGroup& g) const;

private:
    bool nextAscii(DxfGroup& g);
    bool nextBinary(DxfGroup& g);
    std::string_view readLine();

    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
    size_t m_line = 0;
    bool m_binary = false;
    bool m_shortCodes = false;  // binary R12: codes of one byte (255 then two)
    bool m_pushed = false;
    DxfGroup m_last;
};

[[noreturn]] void throwDxf(const std::string& what, size_t line);

}  // namespace cadkit
