#include "app/ddecommand.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/winapi/ddeendpoint.h"

namespace {

// For each character of text whether it lies inside a quoted stretch (the
// quotes themselves count as inside). Inside, a backslash before a quote or
// a backslash takes that character with it.
std::vector<bool> QuotedMask(const std::string& text) {
    std::vector<bool> quoted(text.size(), false);
    bool in = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in) {
            if (c == '"') in = true;
            quoted[i] = in;
            continue;
        }
        quoted[i] = true;
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
            quoted[++i] = true;
        } else if (c == '"') {
            in = false;
        }
    }
    return quoted;
}

size_t FindOutside(const std::string& text, const std::vector<bool>& quoted, char c, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == c && !quoted[i]) return i;
    return std::string::npos;
}

// A token of the piece: a wholly quoted one loses its quotes and its escapes;
// any other keeps its text with the older protection undone.
std::string TokenText(const std::string& piece, size_t begin, size_t end) {
    const size_t n = end - begin;
    // Wholly quoted: the stretch that opens at the first character closes
    // at the last (an escaped quote closes nothing).
    bool whole = false;
    if (n >= 2 && piece[begin] == '"') {
        for (size_t i = begin + 1; i < end; ++i) {
            if (piece[i] == '\\' && i + 1 < end && (piece[i + 1] == '"' || piece[i + 1] == '\\')) {
                ++i;
            } else if (piece[i] == '"') {
                whole = i == end - 1;
                break;
            }
        }
    }
    if (whole) {
        std::string out;
        for (size_t i = begin + 1; i + 1 < end; ++i) {
            if (piece[i] == '\\' && i + 2 < end && (piece[i + 1] == '"' || piece[i + 1] == '\\')) ++i;
            out += piece[i];
        }
        return out;
    }
    CString raw(piece.substr(begin, n).c_str());
    UnprotectDdeText(raw);
    return raw.GetString();
}

} // namespace

bool SplitDdeText(const std::string& text, std::vector<std::string>& pieces) {
    pieces.clear();
    if (text.size() <= 3 || text[0] != '#') return false;
    const std::vector<bool> quoted = QuotedMask(text);
    size_t start = 0;
    while (start < text.size()) {
        const size_t next = FindOutside(text, quoted, '#', start + 1);
        const size_t end = next == std::string::npos ? text.size() : next;
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    for (const std::string& p : pieces)
        if (p.size() < 4) {
            pieces.clear();
            return false;
        }
    return true;
}

bool ParseDdePiece(const std::string& piece, CDdeCommand& command) {
    command = CDdeCommand();
    const std::vector<bool> quoted = QuotedMask(piece);
    const size_t open = FindOutside(piece, quoted, '(', 0);
    if (open == std::string::npos) return false;
    const size_t close = FindOutside(piece, quoted, ')', open + 1);
    if (close == std::string::npos || close + 1 != piece.size()) return false;
    // The name, then each argument up to the next ';' outside quotes.
    command.name = TokenText(piece, 1, open);
    size_t at = open + 1;
    for (;;) {
        size_t semi = FindOutside(piece, quoted, ';', at);
        if (semi == std::string::npos || semi > close) semi = close;
        command.args.push_back(TokenText(piece, at, semi));
        if (semi == close) break;
        at = semi + 1;
    }
    return true;
}

void UnprotectDdeText(CString& text) {
    text.Replace('|', '#');
    text.Replace('<', '(');
    text.Replace('>', ')');
}

double DdeNumber(const std::vector<std::string>& args, size_t index) {
    if (index >= args.size()) return 0;
    const std::string& s = args[index];
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
    if (b < s.size() && s[b] == '+') ++b;
    double v = 0;
    const auto r = std::from_chars(s.data() + b, s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

int DdeInteger(const std::vector<std::string>& args, size_t index) {
    const double v = DdeNumber(args, index);
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

std::string DdeText(const std::vector<std::string>& args, size_t index) {
    return index < args.size() ? args[index] : std::string();
}

std::string DdeOpenCommand(const std::string& path) {
    std::string text = "#Open(\"";
    for (char c : path) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\")";
}

CDdeOffer OfferFilesToRunningProgram(const std::string& service, const std::vector<std::string>& files,
                                     unsigned timeoutMs) {
    CDdeOffer offer;
    bool reachable = true;
    for (const std::string& file : files) {
        std::error_code ec;
        const std::string path = std::filesystem::absolute(file, ec).lexically_normal().string();
        if (!offer.busy.empty()) {
            offer.busy.push_back(ec ? file : path);
            continue;
        }
        const std::string text = DdeOpenCommand(ec ? file : path);
        // The receiving frame drops texts of 520 characters or more unanswered.
        if (!reachable || ec || text.size() >= kDdeMaxCommand) {
            offer.left.push_back(ec ? file : path);
            continue;
        }
        const DdeSendResult r = MorvalenDdeSend(service, text, timeoutMs);
        if (r == DdeSendResult::Accepted) continue;
        if (r == DdeSendResult::Busy) {
            offer.busy.push_back(path);
            continue;
        }
        // Without a program serving the endpoint, the others need not try.
        if (r == DdeSendResult::NoServer) reachable = false;
        offer.left.push_back(path);
    }
    return offer;
}
