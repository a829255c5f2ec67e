/*
 * Turns a packed plot style table into line weights and colours per colour index, and packs such
 * text again. load reads a file and hands its bytes to parse, which unpacks the text and fills the
 * style and weight arrays that lineWeight and colour read. Weights are resolved at lookup, not
 * while parsing, so the two sections may come in either order. A failed load or parse gives a null
 * table.
 */
#include "platform/cadkit/ctb.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace {

constexpr size_t kHeader = 60;
constexpr size_t kMaxText = size_t(16) << 20;
const char kSignature[] = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";

std::string trim(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

std::shared_ptr<OdPsPlotStyleTable> OdPsPlotStyleTable::parse(const unsigned char* data, size_t size) {
    // The size test comes first, so memcmp never reads past a short buffer; for an empty file load
    // passes size 0.
    if (size < kHeader || std::memcmp(data, kSignature, sizeof(kSignature) - 1) != 0) return nullptr;
    // Unpack the stream, whatever the header claims, within the limit.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return nullptr;
    z.next_in = const_cast<Bytef*>(data + kHeader);
    z.avail_in = uInt(size - kHeader);
    std::string text;
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof(buf);
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        text.append(buf, sizeof(buf) - z.avail_out);
        if (text.size() > kMaxText) {
            rc = Z_MEM_ERROR;
            break;
        }
        // All input is used and the buffer was not filled, so the stream is cut short; rc stays
        // Z_OK and the table is rejected below. A full buffer may leave output pending, so that
        // case takes another turn.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return nullptr;

    auto t = std::shared_ptr<OdPsPlotStyleTable>(new OdPsPlotStyleTable);
    // All 255 slots exist from here on, which lets the lookups index by aci - 1 without testing
    // the size.
    t->m_styles.resize(255);
    std::istringstream in(text);
    std::string line;
    std::string section;
    int style = -1;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty()) continue;
        if (line.back() == '{') {
            std::string name = trim(line.substr(0, line.size() - 1));
            // Inside plot_style a brace opens one colour's block: "6{" selects style 6, which is
            // colour 7.
            if (section == "plot_style") {
                char* end = nullptr;
                long v = std::strtol(name.c_str(), &end, 10);
                style = end && *end == 0 && v >= 0 && v < 255 ? int(v) : -1;
            } else {
                section = name;
            }
            continue;
        }
        if (line == "}") {
            if (style >= 0) style = -1;
            else section.clear();
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (section.empty() && key == "description") {
            if (!value.empty() && value.front() == '"') value.erase(0, 1);
            if (!value.empty() && value.back() == '"') value.pop_back();
            t->m_description = value;
        }
        if (section == "plot_style" && style >= 0) {
            if (key == "lineweight") t->m_styles[size_t(style)].lineWeightIndex = std::atoi(value.c_str());
            else if (key == "color") t->m_styles[size_t(style)].color = int32_t(std::strtoll(value.c_str(), nullptr, 10));
        } else if (section == "custom_lineweight_table") {
            char* end = nullptr;
            long idx = std::strtol(key.c_str(), &end, 10);
            if (end && *end == 0 && idx >= 0 && idx < 1000) {
                // Gaps are filled with 0.0, which lineWeight reports as by object; the limit of
                // 1000 bounds the array whatever the file says.
                if (t->m_weights.size() <= size_t(idx)) t->m_weights.resize(size_t(idx) + 1, 0.0);
                t->m_weights[size_t(idx)] = std::strtod(value.c_str(), nullptr);
            }
        }
    }
    return t;
}

std::shared_ptr<OdPsPlotStyleTable> OdPsPlotStyleTable::load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return nullptr;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (data.size() > kMaxText) return nullptr;
    return parse(data.data(), data.size());
}

std::vector<unsigned char> OdPsPlotStyleTable::pack(const std::string& text) {
    std::vector<unsigned char> out(kHeader);
    std::memcpy(out.data(), kSignature, sizeof(kSignature) - 1);
    uLongf n = compressBound(uLong(text.size()));
    std::vector<unsigned char> packed(n);
    compress(packed.data(), &n, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
    packed.resize(n);
    // The signature takes 48 bytes, so these values fill the header's last 12, low byte first.
    // parse does not read them back.
    uint32_t fields[3] = {uint32_t(adler32(1, packed.data(), uInt(n))), uint32_t(text.size()), uint32_t(n)};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b) out[48 + 4 * size_t(i) + size_t(b)] = uint8_t(fields[i] >> (8 * b));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Goes from colour to style to weight: aci 7 reads style 6, and an index of 3 there gives
// m_weights[3].
double OdPsPlotStyleTable::lineWeight(int aci) const {
    if (aci < 1 || aci > 255) return -1;
    int idx = m_styles[size_t(aci - 1)].lineWeightIndex;
    if (idx < 0 || size_t(idx) >= m_weights.size()) return -1;
    double mm = m_weights[size_t(idx)];
    return mm > 0 ? mm : -1;
}

// Only a top byte of 0xC2 replaces the object's colour: color=-1023475712 is 0xC2FF0000 and gives
// RGB(255, 0, 0). The default 0xC3000000 returns false and leaves c untouched.
bool OdPsPlotStyleTable::colour(int aci, COLORREF& c) const {
    if (aci < 1 || aci > 255) return false;
    uint32_t v = uint32_t(m_styles[size_t(aci - 1)].color);
    if ((v >> 24) != 0xC2) return false;
    c = RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
    return true;
}
