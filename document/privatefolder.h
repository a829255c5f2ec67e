// A folder that belongs to one owner: made with a generated name (mkdtemp,
// mode 0700) under the system's temporary folder, removed with everything in
// it when the object goes. Files of the owner get generated names inside it,
// so that no name taken from a file being read and no name another user can
// foresee ever decides where something is written.
#pragma once

#include <string>

#include "afxstr.h"

class CPrivateFolder {
public:
    CPrivateFolder() = default;
    ~CPrivateFolder();
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;

    // Makes the folder on first use; FALSE when it cannot be made.
    BOOL Ensure();
    // The folder ("" before Ensure succeeded).
    const std::string& Path() const { return m_path; }
    // A new file name in the folder ("" when there is no folder): prefix,
    // a running number and the suffix. The file is made empty and exclusive
    // (O_EXCL), so the name is this owner's.
    CString NewFile(LPCTSTR prefix, LPCTSTR suffix = "");
    // A new empty sub-folder (mkdtemp inside the folder), "" on failure.
    CString NewSubFolder();
    // Removes the folder and everything in it.
    void Remove();

private:
    std::string m_path;
    unsigned m_counter = 0;
};

// The first entry of the zip at path, unpacked under a generated name into a
// new sub-folder of the folder: its path, or "" when path is no zip with
// entries. *pListed is TRUE when the zip opened and listed an entry (then ""
// means the entry could not be unpacked, or declares more than
// CTMemUnzip::GetMaxUnpackedSize()).
CString ExtractFirstEntry(const CString& path, CPrivateFolder& folder, BOOL* pListed = nullptr);

// TRUE when the text is a plain file name: not empty, not "." or "..", and
// without '/' or '\\'.
BOOL IsPlainFileName(const CString& name);
// The file name (after the last '/' or '\\') of a path.
CString FileNameOf(const CString& path);
// The folder of a path with its trailing separator ("" for a bare name).
CString FolderOf(const CString& path);
// TRUE when a regular file exists at path.
BOOL IsExistingFile(const CString& path);
