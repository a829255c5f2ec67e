// A temporary file in the user's temporary folder, or a free name in a private
// folder of the caller, deleted with its object unless kept. The string is the
// file's full path.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CTempFile : public CString {
public:
    // Creates a new, empty file exclusively (mode 0600) with its final name:
    // temporary folder + the first three characters of pszPrefix + eight
    // hexadecimal digits + ".tmp" + pszExtension (which may be empty). The
    // name is never given up and made again, so no other program can take it
    // meanwhile; the owner opens the file and replaces its contents. The path
    // is empty when no file could be made.
    CTempFile(BOOL bKeep = FALSE, LPCTSTR pszExtension = "", LPCTSTR pszPrefix = "MV");
    // A free name inside pszFolder, a folder only its owner can enter (made
    // for one exchange with another program): pszPrefix + a decimal number +
    // pszExtension (which may be empty), where no file exists; no file is
    // made, so the other program creates it. The object deletes the file and
    // then the folder when that was its last file. The path is empty when the
    // folder is not a folder of this user closed to others.
    CTempFile(LPCTSTR pszFolder, LPCTSTR pszExtension, LPCTSTR pszPrefix);
    // Deletes the file unless m_bKeep is set.
    virtual ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    BYTE m_bKeep;

private:
    CString m_strFolder;   // the caller's folder of a free name; empty otherwise
};
