#include "common/ttempfile.h"

#include "winapi.h"

#include <string>

#include <unistd.h>

CTempFile::CTempFile(BOOL bKeep, LPCTSTR pszExtension, LPCTSTR pszPrefix) : m_bKeep(bKeep ? 1 : 0) {
    char folder[MAX_PATH + 1];
    DWORD n = GetTempPath(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH) return;
    std::string prefix = std::string(pszPrefix ? pszPrefix : "").substr(0, 3);
    std::string suffix = std::string(".tmp") + (pszExtension ? pszExtension : "");
    std::string path;
    int fd = MorvalenCreateTempFile(folder, prefix, suffix, &path);
    if (fd < 0) return;
    close(fd);
    CString::operator=(path.c_str());
}

CTempFile::~CTempFile() {
    if (!m_bKeep && !IsEmpty()) unlink(GetString());
}
