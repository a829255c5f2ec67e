#include "app/cmdline.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "afxfile.h"

CString CommandLineText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (i > 1) text += ';';
        text += argv[i];
    }
    return CString(text.c_str());
}

DWORD CommandLineRequestId(const CString& commandLine) {
    const char* p = commandLine.GetString();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (overflow) return 0xFFFFFFFFu;
    return DWORD(negative ? (0 - value) & 0xFFFFFFFFu : value);
}

std::vector<CString> CommandLineFiles(const CString& commandLine) {
    std::vector<CString> files;
    const std::string& text = commandLine.str();
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (!piece.empty() && piece.front() == '"') piece.erase(0, 1);
        if (!piece.empty() && piece.back() == '"') piece.pop_back();
        CFileStatus status;
        if (!piece.empty() && CFile::GetStatus(piece.c_str(), status)) files.emplace_back(status.m_szFullName);
    }
    return files;
}
