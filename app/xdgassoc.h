// The desktop's form of the file associations: the MIME type of an
// extension (shared-mime-info's, or one of the program's own for the
// extensions the database does not know), the type's description, and the
// default application of a type in $XDG_CONFIG_HOME/mimeapps.list.
#pragma once

#include <string>
#include <vector>

#include "afxstr.h"

// A mimeapps.list (a desktop-entry style key file) kept line by line, so
// that writing it back keeps every line it does not change. Groups are
// "[name]" lines, values "key=value" lines; comments, blank lines and lines
// of no form are kept as they are. Reading never fails; a line longer than
// 64 KiB ends the text there.
class CMimeAppsList {
public:
    explicit CMimeAppsList(const std::string& text = std::string());
    // The value of the key's first line in the group's first section.
    BOOL Get(const CString& group, const CString& key, CString& value) const;
    // Replaces that line, or adds one at the end of the group (the group is
    // added at the end of the text when missing).
    void Set(const CString& group, const CString& key, const CString& value);
    // Removes every line of the key in the group.
    void Remove(const CString& group, const CString& key);
    std::string Text() const;

private:
    std::vector<std::string> m_lines;
    BOOL m_bFinalNewline = TRUE;
};

// The group of the default applications.
constexpr const char* kDefaultApplications = "Default Applications";

// The type of "x.ext" in the desktop's MIME database (globs2 of
// $XDG_DATA_HOME and $XDG_DATA_DIRS, the highest weight first); for cal, c4,
// plt and dwf, which it does not know, the program's own type; else empty.
CString XdgMimeTypeOfExtension(const CString& ext);
// The program's own type of an extension ("application/vnd.qentara." +
// ext), empty for an extension that has none.
CString XdgOwnMimeType(const CString& ext);
// Writes the package of the program's own types into
// $XDG_DATA_HOME/mime/packages when its text differs, then runs
// update-mime-database; TRUE when the database knows the types.
BOOL XdgInstallOwnTypes();
// The type's comment in the MIME database (its untranslated <comment>);
// empty when unknown.
CString XdgMimeTypeComment(const CString& type);

// $XDG_CONFIG_HOME/mimeapps.list (~/.config when not an absolute path).
CString XdgMimeAppsPath();
// The first desktop id of the type's default application; empty for none.
CString XdgDefaultApplication(const CString& type);
// Puts desktopId first in the type's list of defaults and drops dropId from
// it (other ids stay); a list left empty removes the type's line. The file
// is written only when its text changes, atomically, every other line kept.
// TRUE when the file holds the wanted state.
BOOL XdgSetDefaultApplication(const CString& type, const CString& desktopId, const CString& dropId = CString());
