// Whether a file is a plot file at all: the reader would take any bytes (it
// looks for the first ";" or "IN" anywhere), so a file is taken only when it
// starts as HP-GL or as PCL that switches to HP-GL/2, and most of its first
// instructions are well formed.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cadexchange/hpgl/hpgl_impl.h"

namespace morvalen::hpgl {

namespace {

constexpr int kEsc = 27;
constexpr int kInstructionsLooked = 10;  // the first instructions looked at
constexpr size_t kWindow = 4096;         // bytes looked at after the start

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsParameterByte(int c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == '!' || IsBlank(c);
}

// The mnemonics of HP-GL and HP-GL/2: those the reader runs and those it
// skips (instructions of other plotters' dialects, which a real plot file
// may hold).
const std::set<std::string>& KnownMnemonics() {
    static const std::set<std::string> known = [] {
        std::set<std::string> s;
        for (const Mnemonic& m : MnemonicTable()) s.insert(m.name);
        for (const char* m : {"AC", "AD", "AT", "BL", "BR", "CF", "CM", "CO", "CR", "CT", "CV", "DL", "DS", "DV",
                              "EC", "ES", "FI", "FN", "FR", "GC", "GM", "KY", "LA", "LM", "MG", "MT", "NP", "OG",
                              "OK", "OL", "OT", "PB", "PP", "PT", "QL", "RF", "RP", "RT", "SB", "SD", "SG", "ST",
                              "SV", "TD", "UF", "VA", "VN", "WD"})
            s.insert(m);
        return s;
    }();
    return known;
}

// Where HP-GL starts in data, or npos when the file does not start as a
// plot file: after blanks and terminators; in PCL data after the first entry
// into HP-GL/2; after the device-control sequences of an HP-GL/1 file.
size_t HpglStart(const uint8_t* data, size_t size) {
    auto at = [&](size_t i) { return i < size ? static_cast<int>(data[i]) : -1; };
    size_t p = 0;
    while (p < size && (IsBlank(data[p]) || data[p] == ';' || data[p] == 3)) ++p;
    if (at(p) != kEsc) return p;
    for (size_t i = p; i + 3 < size; ++i) {
        if (at(i) != kEsc || at(i + 1) != '%') continue;
        if (at(i + 2) == '-' && at(i + 3) == '1' && at(i + 4) == 'B') return i + 5;
        if ((at(i + 2) == '0' || at(i + 2) == '1') && at(i + 3) == 'B') return i + 4;
    }
    // HP-GL/1 device control: ESC "." and a letter, some with parameters up
    // to ":".
    while (at(p) == kEsc && at(p + 1) == '.') {
        const int letter = at(p + 2);
        p += 3;
        if (letter == '@' || letter == 'H' || letter == 'I' || letter == 'M' || letter == 'N') {
            while (p < size && data[p] != ':') ++p;
            ++p;
        } else if (letter < 0) {
            return std::string::npos;
        }
        while (p < size && (IsBlank(data[p]) || data[p] == ';')) ++p;
    }
    return at(p) == kEsc || p >= size ? std::string::npos : p;
}

}  // namespace

bool LooksLikeHpgl(const uint8_t* data, size_t size) {
    size_t p = HpglStart(data, size);
    if (p == std::string::npos || p >= size) return false;
    const size_t end = std::min(size, p + kWindow);
    int looked = 0, valid = 0;
    int labelEnd = 3;
    auto skipTo = [&](int c) {
        while (p < end && data[p] != c) ++p;
        if (p < end) ++p;
    };
    while (looked < kInstructionsLooked) {
        while (p < end && (IsBlank(data[p]) || data[p] == ';')) ++p;
        if (p >= end || data[p] == kEsc) break;  // the end, or a switch back to PCL
        ++looked;
        const bool named = p + 1 < end && IsLetter(data[p]) && IsLetter(data[p + 1]);
        const std::string name = named ? std::string{char(std::toupper(data[p])), char(std::toupper(data[p + 1]))} : "";
        if (!named || !KnownMnemonics().count(name)) {
            // The file must start with an instruction.
            if (looked == 1) return false;
            skipTo(';');
            continue;
        }
        p += 2;
        if (name == "LB" || name == "WD" || name == "BL") {
            // A label's text runs to its terminator, whatever it holds.
            skipTo(labelEnd);
            ++valid;
            continue;
        }
        if (name == "PE" || name == "CO") {
            // Encoded polylines and comments hold any printable bytes.
            skipTo(';');
            ++valid;
            continue;
        }
        if (name == "DT" || name == "SM") {
            // One character of its own, then (DT) an optional mode.
            if (p < end && data[p] != ';') {
                if (name == "DT") labelEnd = data[p];
                ++p;
            }
        }
        while (p < end && IsParameterByte(data[p])) ++p;
        // Parameters end with a terminator, the next instruction, the end of
        // the data or a switch to PCL.
        if (p >= end || data[p] == ';' || IsLetter(data[p]) || data[p] == kEsc) {
            ++valid;
        } else {
            if (looked == 1) return false;
            skipTo(';');
        }
    }
    return looked > 0 && valid * 4 >= looked * 3;
}

}  // namespace morvalen::hpgl

BOOL IsHpglPlotFile(const CString& path) {
    const int fd = ::open(static_cast<LPCTSTR>(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    while (data.size() < morvalen::hpgl::kMaxFileSize) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return morvalen::hpgl::LooksLikeHpgl(data.data(), data.size()) ? TRUE : FALSE;
}
