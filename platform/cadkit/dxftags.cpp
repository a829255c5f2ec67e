#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/cadkit/dxftags_impl.h"

namespace cadkit {

static const char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // and a NUL: 22 bytes

void throwDxf(const std::string& what, size_t line) {
    throw OdError((line ? "Damaged DXF file at line " + std::to_string(line) : std::string("Damaged DXF file")) + ": " +
                  what);
}

DxfTagReader::DxfTagReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {
    if (size >= 22 && std::memcmp(data, kBinarySentinel, 22) == 0) {
        m_binary = true;
        m_pos = 22;
        // The first group is code 0 "SECTION": one code byte when the next byte is 'S'.
        m_shortCodes = size > 23 && data[22] == 0 && data[23] == 'S';
    } else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        // The UTF-8 byte order mark is skipped, since trim would leave it in front of the first
        // code and that would not parse.
        m_pos = 3;
    }
}

std::string_view DxfTagReader::readLine() {
    const unsigned char* p = m_data + m_pos;
    const void* nl = std::memchr(p, '\n', m_size - m_pos);
    size_t len = nl ? static_cast<const unsigned char*>(nl) - p : m_size - m_pos;
    m_pos += len + (nl ? 1 : 0);
    ++m_line;
    if (len && p[len - 1] == '\r') --len;
    return {reinterpret_cast<const char*>(p), len};
}

static std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool DxfTagReader::next(DxfGroup& g) {
    // The push-back is one group deep: m_last holds just the latest group, and m_pos does not move
    // when it is given again.
    if (m_pushed) {
        m_pushed = false;
        g = m_last;
        return true;
    }
    bool ok = m_binary ? nextBinary(g) : nextAscii(g);
    if (ok) m_last = g;
    return ok;
}

bool DxfTagReader::nextAscii(DxfGroup& g) {
    // Blank lines at the very end are no group.
    size_t p = m_pos;
    while (p < m_size && (m_data[p] == ' ' || m_data[p] == '\t' || m_data[p] == '\r' || m_data[p] == '\n')) ++p;
    if (p >= m_size) {
        m_pos = m_size;
        return false;
    }
    std::string_view codeText = trim(readLine());
    int code = 0;
    auto r = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
    if (r.ec != std::errc() || r.ptr != codeText.data() + codeText.size() || codeText.empty())
        throwDxf("Invalid group code", m_line);
    if (m_pos >= m_size) throwDxf("Unexpected end of file", m_line);
    g.code = code;
    g.text = readLine();
    g.binaryNumber = false;
    return true;
}

// These ranges decide how many bytes nextBinary takes for a value, so a wrong bound shifts the
// reading of the groups that follow.
static bool isDoubleCode(int c) {
    return (c >= 10 && c < 60) || (c >= 110 && c < 150) || (c >= 210 && c < 240) || (c >= 460 && c < 470) ||
           (c >= 1010 && c < 1060);
}
static bool isInt16Code(int c) {
    return (c >= 60 && c < 80) || (c >= 170 && c < 180) || (c >= 270 && c < 290) || (c >= 370 && c < 390) ||
           (c >= 400 && c < 410) || (c >= 1060 && c < 1071);
}
static bool isInt32Code(int c) { return (c >= 90 && c < 100) || (c >= 420 && c < 460) || c == 1071; }
static bool isInt64Code(int c) { return c >= 160 && c < 170; }
static bool isBoolCode(int c) { return c >= 290 && c < 300; }
static bool isChunkCode(int c) { return (c >= 310 && c < 320) || c == 1004; }

bool DxfTagReader::nextBinary(DxfGroup& g) {
    if (m_pos >= m_size) return false;
    auto need = [&](size_t n) {
        if (m_size - m_pos < n) throwDxf("Unexpected end of file", 0);
    };
    int code;
    if (m_shortCodes) {
        code = m_data[m_pos++];
        // 255 announces a code of two bytes: FF E9 03 gives 0x03E9, which is 1001.
        if (code == 255) {
            need(2);
            code = m_data[m_pos] | (m_data[m_pos + 1] << 8);
            m_pos += 2;
        }
    } else {
        need(2);
        code = m_data[m_pos] | (m_data[m_pos + 1] << 8);
        m_pos += 2;
    }
    ++m_line;
    g.code = code;
    g.text = {};
    g.binaryNumber = true;
    auto le = [&](size_t n) {
        need(n);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t(m_data[m_pos + i]) << (8 * i);
        m_pos += n;
        return v;
    };
    // A length byte comes first here, so the bytes of a chunk may include zeros.
    if (isChunkCode(code)) {
        need(1);
        size_t n = m_data[m_pos++];
        need(n);
        g.text = {reinterpret_cast<const char*>(m_data + m_pos), n};
        m_pos += n;
        g.binaryNumber = false;
    } else if (isDoubleCode(code)) {
        uint64_t v = le(8);
        double d;
        std::memcpy(&d, &v, 8);
        g.number = d;
    } else if (isInt16Code(code)) {
        // The cast restores the sign: the bytes FF FF are -1, not 65535.
        g.number = static_cast<int16_t>(le(2));
    } else if (isInt32Code(code)) {
        g.number = static_cast<int32_t>(le(4));
    } else if (isInt64Code(code)) {
        g.number = static_cast<double>(static_cast<int64_t>(le(8)));
    } else if (isBoolCode(code)) {
        g.number = static_cast<double>(le(1));
    } else {
        const void* z = std::memchr(m_data + m_pos, 0, m_size - m_pos);
        if (!z) throwDxf("Unexpected end of file", 0);
        size_t n = static_cast<const unsigned char*>(z) - (m_data + m_pos);
        g.text = {reinterpret_cast<const char*>(m_data + m_pos), n};
        m_pos += n + 1;
        g.binaryNumber = false;
    }
    return true;
}

double DxfTagReader::toDouble(const DxfGroup& g) const {
    if (g.binaryNumber) return g.number;
    std::string_view t = trim(g.text);
    double d = 0;
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, d);
    // A number too large or too small for a double counts as 0 instead of failing the file.
    if (r.ec == std::errc::result_out_of_range) return 0;
    if (r.ec != std::errc() || r.ptr != e) throwDxf("Invalid number for group code " + std::to_string(g.code), m_line);
    return d;
}

long long DxfTagReader::toInt(const DxfGroup& g) const {
    if (g.binaryNumber) {
        // Written as a negation so that a NaN is refused too; the cast below is undefined for
        // values outside long long.
        if (!(std::fabs(g.number) < 9.2e18)) throwDxf("Invalid number for group code " + std::to_string(g.code), m_line);
        return static_cast<long long>(g.number);
    }
    std::string_view t = trim(g.text);
    long long v = 0;
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) {
        // Some writers put a decimal point into integer groups.
        double d = toDouble(g);
        if (!(d > -9.2e18 && d < 9.2e18)) throwDxf("Invalid number for group code " + std::to_string(g.code), m_line);
        return static_cast<long long>(d);
    }
    return v;
}

}  // namespace cadkit
