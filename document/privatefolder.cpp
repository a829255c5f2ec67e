// The owner's private folder (see privatefolder.h).
#include "document/privatefolder.h"

#include "afxcoll.h"
#include "common/tzip.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

// Keeps one owner's temporary files in a folder of its own and takes names and entries apart for
// it. Ensure makes the folder lazily, and NewFile, NewSubFolder and ExtractFirstEntry go through
// it, so an owner that writes nothing leaves nothing on disk. Remove clears the path, after which
// a later call starts a fresh folder.
CPrivateFolder::~CPrivateFolder() { Remove(); }

namespace {
// mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated copy
// of the pattern. An empty result means failure.
std::string MakeTemp(const std::string& parent) {
    std::string pattern = parent + "/MVXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return std::string();
    return std::string(buf.data());  // mkdtemp makes it 0700
}
}  // namespace

BOOL CPrivateFolder::Ensure() {
    if (!m_path.empty()) return TRUE;
    const char* tmp = std::getenv("TMPDIR");
    m_path = MakeTemp(tmp && *tmp ? tmp : "/tmp");
    return !m_path.empty();
}

CString CPrivateFolder::NewFile(LPCTSTR prefix, LPCTSTR suffix) {
    if (!Ensure()) return CString();
    // The counter runs on across calls, so the first name of "MV" and ".tmp" is MV0001.tmp. Only a
    // name that already exists is worth another try; another error would repeat, so it ends the
    // loop.
    for (int tries = 0; tries < 1000; ++tries) {
        CString name;
        name.Format("%s/%s%04X%s", m_path.c_str(), prefix ? prefix : "", ++m_counter, suffix ? suffix : "");
        int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    return CString();
}

CString CPrivateFolder::NewSubFolder() {
    if (!Ensure()) return CString();
    return CString(MakeTemp(m_path).c_str());
}

void CPrivateFolder::Remove() {
    if (m_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    m_path.clear();
}

BOOL IsPlainFileName(const CString& name) {
    if (name.IsEmpty() || name == "." || name == "..") return FALSE;
    return name.FindOneOf("/\\") < 0;
}

CString FileNameOf(const CString& path) {
    // The later of the two separators counts: "a/b\c" cuts at 3 and gives "c". Without a separator
    // the cut is -1, and Mid(0) returns the whole text.
    int cut = path.ReverseFind('/');
    cut = std::max(cut, path.ReverseFind('\\'));
    return path.Mid(cut + 1);
}

CString FolderOf(const CString& path) {
    int cut = path.ReverseFind('/');
    cut = std::max(cut, path.ReverseFind('\\'));
    return path.Left(cut + 1);
}

BOOL IsExistingFile(const CString& path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

CString ExtractFirstEntry(const CString& path, CPrivateFolder& folder, BOOL* pListed) {
    if (pListed) *pListed = FALSE;
    CTZip zip(path, FALSE);
    CStringArray entries;
    if (!zip.IsOpen() || !zip.GetEntries(entries) || entries.GetSize() == 0) return CString();
    if (pListed) *pListed = TRUE;
    // The entry is read whole afterwards: it may be no larger than an embedded
    // part may unpack to.
    zip.SetMaxEntrySize(CTMemUnzip::GetMaxUnpackedSize());
    // The entry's name stays inside the new folder and is not used afterwards.
    const CString into = folder.NewSubFolder();
    if (into.IsEmpty() || !zip.Extract(into, entries[0], FALSE)) return CString();
    std::error_code ec;
    // The folder was new and empty, so a regular file in it can only be the unpacked entry.
    for (const auto& it : std::filesystem::directory_iterator(into.GetString(), ec))
        if (it.is_regular_file(ec)) return CString(it.path().string().c_str());
    return CString();
}
