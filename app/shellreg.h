// The shell registration of the program's document type ".qzj" (start-up,
// after the main frame): the document type in the settings store, and the
// desktop's form of it, a desktop entry and a MIME type.
#pragma once

#include <string>
#include <vector>

#include "afxwin.h"

// The document type's texts.
constexpr const char* kQzjProgId = "QZJVersion6";
constexpr const char* kQzjMimeType = "application/vnd.qentara.qzj";

// Writes the registration; every failure is ignored. In the store, under
// HKEY_CURRENT_USER "Software\Classes": ".qzj" = "QZJVersion6", the
// application's registration of its templates' document types with open,
// print and print-to commands (CWinApp::RegisterShellFileTypes), then the
// program's own DDE commands in the default values of
// "QZJVersion6\shell\open\ddeexec", "...\print\ddeexec" (and its "IfExec")
// and "...\printto\ddeexec" (and its "IfExec"). Then the desktop files of
// RegisterQzjDesktopFiles for the running program (pszProgram: another
// program path, for tests).
void RegisterQzjShellType(CWinApp* pApp, LPCTSTR pszProgram = nullptr);

// The desktop's registration in $XDG_DATA_HOME (~/.local/share when it is not
// an absolute path): "applications/qentara-morvalen.desktop", which starts
// the program with the files (Exec: the program's absolute path quoted for
// the desktop entry, then %F; not written for a path that is not UTF-8), and "mime/packages/qentara-morvalen.xml", the
// MIME type of "*.qzj". A file is written only when its text differs from
// what is there. When the MIME package was written, or the type is missing
// from the MIME database, /usr/bin/update-mime-database (when present) is run
// on the "mime" folder, without a shell.
// The desktop entry's id (its file name in "applications").
constexpr const char* kDesktopId = "qentara-morvalen.desktop";

struct CQzjDesktopFiles {
    CString strDesktopFile;
    CString strMimePackage;
    BOOL bDesktopWritten = FALSE;
    BOOL bMimeWritten = FALSE;
    BOOL bDatabaseUpdated = FALSE;   // update-mime-database ran and ended with 0
};
// The entry's MimeType lists the document type, then pTypes (the types of
// the file associations; null: the types the present entry lists after it).
CQzjDesktopFiles RegisterQzjDesktopFiles(LPCTSTR pszProgram, const std::vector<CString>* pTypes = nullptr);
// The types the present desktop entry lists after the document type.
std::vector<CString> DesktopEntryAssociatedTypes();

// $XDG_DATA_HOME (~/.local/share when it is not an absolute path); empty
// without either.
CString XdgDataHome();
// Writes the text atomically (folders made) unless the file holds it
// already; TRUE when written.
BOOL WriteTextIfChanged(const CString& path, const std::string& text);
// /usr/bin/update-mime-database on the folder, without a shell; TRUE when
// it ran and ended with 0.
BOOL RunUpdateMimeDatabase(const CString& mimeFolder);

// One argument of a desktop entry's Exec value: in double quotes, with '"',
// '`', '$' and '\' led by a backslash and '%' doubled, then written with the
// escapes of a desktop entry's string values ("\\" for '\', "\n", "\t", "\r").
CString DesktopExecArgument(const CString& argument);
