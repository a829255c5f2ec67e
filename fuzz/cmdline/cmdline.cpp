// The program's command line from bytes: the arguments are the pieces between
// zero bytes. Any arguments are read without fault; a request id comes only
// from one argument of digits with its value, every file named exists, and
// the framework's parser turns off the splash only for its two switches.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "afxwin.h"
#include "app/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CString> args;
    std::string piece;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            args.emplace_back(piece.c_str());
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    const DWORD id = CommandLineRequestId(args);
    if (id != 0) {
        if (args.size() != 1) abort();
        const std::string& text = args.front().str();
        if (text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) abort();
        if (std::strtoull(text.c_str(), nullptr, 10) != id) abort();
    }
    for (const CString& file : CommandLineFiles(args)) {
        struct stat st {};
        if (file.IsEmpty() || file[0] != '/' || stat(file, &st) != 0) abort();
    }
    CCommandLineInfo info;
    bool switchOff = false;
    for (const CString& a : args) {
        const bool flag = a.GetLength() > 1 && a[0] == '-';
        info.ParseParam(flag ? a.GetString() + 1 : a.GetString(), flag, FALSE);
        if (flag && (CString(a.GetString() + 1).CompareNoCase("Embedding") == 0 ||
                     CString(a.GetString() + 1).CompareNoCase("Automation") == 0))
            switchOff = true;
    }
    if ((info.m_bShowSplash == FALSE) != switchOff) abort();
    return 0;
}
