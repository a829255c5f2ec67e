/*
 * Tells a lone numeric request id from file arguments and turns the latter into full paths. Both
 * file functions rest on one status query, so a name it does not find never reaches the result;
 * duplicates are kept.
 */
#include "app/cmdline.h"

#include <cstdint>
#include <string>

#include "afxfile.h"

DWORD CommandLineRequestId(const std::vector<CString>& args) {
    if (args.size() != 1) return 0;
    const std::string& text = args.front().str();
    // Ten digits fit easily in 64 bits, so the sum below cannot overflow; 4294967296 is read whole
    // and then refused by the final range check.
    if (text.empty() || text.size() > 10) return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + uint64_t(c - '0');
    }
    return value <= 0xFFFFFFFFu ? DWORD(value) : 0;
}

namespace {

bool FullPathOfFile(const std::string& name, CString* full) {
    CFileStatus status;
    if (name.empty() || !CFile::GetStatus(name.c_str(), status)) return false;
    *full = status.m_szFullName;
    return true;
}

}  // namespace

std::vector<CString> CommandLineFiles(const CString& arg) {
    std::vector<CString> files;
    CString full;
    if (FullPathOfFile(arg.str(), &full)) {
        files.push_back(full);
        return files;
    }
    const std::string& text = arg.str();
    std::string piece;
    bool quoted = false;
    // The extra pass at i == size closes the last piece. Quotes stay in the piece until then:
    // "a;b.dwg";c.dwg splits only at the second semicolon.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && (text[i] != ';' || quoted)) {
            if (text[i] == '"') quoted = !quoted;
            piece += text[i];
            continue;
        }
        if (!piece.empty() && piece.front() == '"') piece.erase(0, 1);
        if (!piece.empty() && piece.back() == '"') piece.pop_back();
        if (FullPathOfFile(piece, &full)) files.push_back(full);
        piece.clear();
    }
    return files;
}

std::vector<CString> CommandLineFiles(const std::vector<CString>& args) {
    std::vector<CString> files;
    for (const CString& arg : args) {
        std::vector<CString> some = CommandLineFiles(arg);
        files.insert(files.end(), some.begin(), some.end());
    }
    return files;
}
