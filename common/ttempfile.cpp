/*
 * Gives an object the path of a short-lived file and removes that file with the object. One
 * constructor creates the file at once, the other just looks for an unused name in a private
 * folder. The path is kept in the CString base, and an empty one tells the destructor that there
 * is nothing to delete.
 */
#include "common/ttempfile.h"

#include "winapi.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <sys/stat.h>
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

CTempFile::CTempFile(LPCTSTR pszFolder, LPCTSTR pszExtension, LPCTSTR pszPrefix) : m_bKeep(0) {
    // Shared by all objects of the process, so that two of them with the same folder and prefix
    // get different numbers even before either file exists.
    static std::atomic<unsigned> s_counter{0};
    std::string folder = pszFolder ? pszFolder : "";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    // A name in a folder that others can enter could be taken by them first.
    if (folder.empty() || folder[0] != '/' || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return;
    const std::string head = folder + "/" + (pszPrefix ? pszPrefix : "");
    const std::string extension = pszExtension ? pszExtension : "";
    for (int tries = 0; tries < 100000; ++tries) {
        std::string path = head + std::to_string(++s_counter) + extension;
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
            // Set on success alone, so a refused folder is never removed by the destructor.
            m_strFolder = folder.c_str();
            CString::operator=(path.c_str());
            return;
        }
    }
}

CTempFile::~CTempFile() {
    if (m_bKeep || IsEmpty()) return;
    unlink(GetString());
    if (!m_strFolder.IsEmpty()) rmdir(m_strFolder.GetString());   // only an empty folder goes
}
