/*
 * Finds the MIME type of a file extension, registers types for extensions of the program's own
 * table, and reads or changes the default application of a type. Types are looked up in the data
 * folders in order of precedence, with the built-in table as the fallback. Default applications go
 * through CMimeAppsList, which holds the text as lines: the file is read, one key is edited, and
 * the whole text is put together again. No state is kept between calls, so each one sees the files
 * as they are then.
 */
#include "app/xdgassoc.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/shellreg.h"
#include "common/tregvalue.h"

namespace {

constexpr size_t kMaxLine = 64 * 1024;
constexpr const char* kOwnPrefix = "application/vnd.qentara.";

struct OwnType {
    const char* ext;
    const char* comment;
};
// The extensions the MIME database does not know, with the descriptions of
// the associations dialog's table.
constexpr OwnType kOwnTypes[] = {
    {"c4", "CALS type 4 (JEDMICS)"},
    {"cal", "CALS type 1"},
    {"dwf", "Autodesk Design Web Format"},
    {"plt", "HPGL plot file"},
};

std::string Trim(const std::string& s) {
    // The carriage return is among the blanks, so lines of a file with CR LF ends are recognised
    // too.
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The group a "[name]" line opens, or false.
bool GroupOf(const std::string& line, std::string* name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = t.substr(1, t.size() - 2);
    return true;
}

// The key and value of a "key=value" line, or false.
bool KeyOf(const std::string& line, std::string* key, std::string* value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == '[') return false;
    const size_t eq = t.find('=');
    // The split is at the first equals sign, so a value may contain more of them; a line with
    // nothing before the sign is no key line.
    if (eq == std::string::npos || eq == 0) return false;
    *key = Trim(t.substr(0, eq));
    if (value) *value = Trim(t.substr(eq + 1));
    return true;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, so callers treat a missing file like an
    // empty one.
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> DataDirs() {
    std::vector<std::string> dirs;
    const CString home = XdgDataHome();
    // The user's own folder comes first, because the lookups stop at the first folder with an
    // answer. Relative entries of the variable are skipped below.
    if (!home.IsEmpty()) dirs.push_back(home.GetString());
    const char* env = getenv("XDG_DATA_DIRS");
    std::istringstream list(env && *env ? env : "/usr/local/share:/usr/share");
    std::string d;
    while (std::getline(list, d, ':'))
        if (!d.empty() && d[0] == '/') dirs.push_back(d);
    return dirs;
}

std::string Lower(std::string s) {
    // Only ASCII letters are changed, so the result does not depend on the locale.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------

CMimeAppsList::CMimeAppsList(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end - at > kMaxLine) break;
        m_lines.push_back(text.substr(at, end - at));
        // Steps over the line feed, so "a\nb\n" gives two lines and no empty third one. Whether
        // the text ended in a line feed is remembered apart, for Text to restore.
        at = end + 1;
    }
    m_bFinalNewline = text.empty() || text.back() == '\n';
}

BOOL CMimeAppsList::Get(const CString& group, const CString& key, CString& value) const {
    std::string name, k, v;
    bool inGroup = false;
    for (const std::string& line : m_lines) {
        if (GroupOf(line, &name)) {
            // The next group header ends the search, so a second section of the same name is not
            // read.
            if (inGroup) return FALSE;
            inGroup = name == group.GetString();
        } else if (inGroup && KeyOf(line, &k, &v) && k == key.GetString()) {
            value = v.c_str();
            return TRUE;
        }
    }
    return FALSE;
}

void CMimeAppsList::Set(const CString& group, const CString& key, const CString& value) {
    const std::string wanted = std::string(key.GetString()) + "=" + value.GetString();
    std::string name, k;
    bool inGroup = false, seen = false;
    // The place for a new line: behind the group's header or its last line that is not blank. With
    // the header at 0, a key at 1, a blank line at 2 and the next group at 3, it is 2, so the
    // blank line still separates the groups.
    size_t insertAt = m_lines.size();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (GroupOf(m_lines[i], &name)) {
            if (inGroup) break;
            inGroup = name == group.GetString();
            seen = seen || inGroup;
            if (inGroup) insertAt = i + 1;
        } else if (inGroup) {
            if (KeyOf(m_lines[i], &k, nullptr) && k == key.GetString()) {
                m_lines[i] = wanted;
                return;
            }
            if (!Trim(m_lines[i]).empty()) insertAt = i + 1;
        }
    }
    if (!seen) {
        // A new group is set off by a blank line, unless the text is empty or already ends with
        // one.
        if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.push_back(std::string());
        m_lines.push_back("[" + std::string(group.GetString()) + "]");
        insertAt = m_lines.size();
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), wanted);
}

void CMimeAppsList::Remove(const CString& group, const CString& key) {
    std::string name, k;
    bool inGroup = false;
    for (size_t i = 0; i < m_lines.size();) {
        // The walk does not stop at the next header, so later sections of the same name are
        // cleared as well. After an erase the index stays, as the following line has moved into
        // that place.
        if (GroupOf(m_lines[i], &name)) inGroup = name == group.GetString();
        else if (inGroup && KeyOf(m_lines[i], &k, nullptr) && k == key.GetString()) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

std::string CMimeAppsList::Text() const {
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i];
        if (i + 1 < m_lines.size() || m_bFinalNewline) out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------

CString XdgOwnMimeType(const CString& ext) {
    const std::string e = Lower(ext.GetString());
    for (const OwnType& t : kOwnTypes)
        if (e == t.ext) return CString(kOwnPrefix) + t.ext;
    return CString();
}

CString XdgMimeTypeOfExtension(const CString& ext) {
    if (ext.IsEmpty()) return CString();
    const std::string glob = "*." + Lower(ext.GetString());
    std::string best;
    int bestWeight = -1;
    for (const std::string& dir : DataDirs()) {
        std::istringstream in(ReadText(dir + "/mime/globs2"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // weight:type:glob[:flags]
            const size_t a = line.find(':');
            // In "50:image/tiff:*.tif" the colons are at 2 and 13, which gives weight 50, type
            // "image/tiff" and pattern "*.tif". A line with fewer than two colons is skipped.
            const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const size_t c = line.find(':', b + 1);
            const std::string pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            if (Lower(pattern) != glob) continue;
            const int weight = std::atoi(line.substr(0, a).c_str());
            // Only a greater weight replaces the match, so among equal weights the first line in
            // the file stays.
            if (weight > bestWeight) {
                bestWeight = weight;
                best = line.substr(a + 1, b - a - 1);
            }
        }
        if (!best.empty()) break;   // the first folder that knows it wins
    }
    // A type with the program's own prefix, found once its package is installed, is not returned
    // from here; the built-in table decides on it, so the answer is the same before and after
    // installation.
    if (!best.empty() && best.rfind(kOwnPrefix, 0) != 0) return CString(best.c_str());
    return XdgOwnMimeType(ext);
}

BOOL XdgInstallOwnTypes() {
    const CString data = XdgDataHome();
    if (data.IsEmpty()) return FALSE;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const OwnType& t : kOwnTypes) {
        xml += std::string("  <mime-type type=\"") + kOwnPrefix + t.ext + "\">\n";
        xml += std::string("    <comment>") + t.comment + "</comment>\n";
        xml += std::string("    <glob pattern=\"*.") + t.ext + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    const CString mime = data + "/mime";
    const BOOL written = WriteTextIfChanged(mime + "/packages/qentara-morvalen-types.xml", xml);
    // The file that update-mime-database makes for the plt type stands for the whole package. If
    // it is missing, the update runs even though the package text was not written anew, for
    // instance after an earlier run that did not finish.
    std::ifstream known((std::string(mime.GetString()) + "/" + kOwnPrefix + "plt.xml").c_str());
    if (!written && known) return TRUE;
    return RunUpdateMimeDatabase(mime);
}

CString XdgMimeTypeComment(const CString& type) {
    // The type becomes part of a file path, so one containing ".." or lacking the slash between
    // media type and subtype is refused.
    if (type.IsEmpty() || type.Find("..") >= 0 || type.Find('/') < 0) return CString();
    for (const std::string& dir : DataDirs()) {
        const std::string text = ReadText(dir + "/mime/" + type.GetString() + ".xml");
        // Translated comments carry a language attribute in the tag, so this exact text finds the
        // untranslated one. The 9 below is the length of the tag.
        const size_t a = text.find("<comment>");
        if (a == std::string::npos) continue;
        const size_t b = text.find("</comment>", a);
        if (b == std::string::npos) continue;
        return CString(text.substr(a + 9, b - a - 9).c_str());
    }
    return CString();
}

CString XdgMimeAppsPath() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return CString(xdg) + "/mimeapps.list";
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return CString(home) + "/.config/mimeapps.list";
    return CString();
}

CString XdgDefaultApplication(const CString& type) {
    const CString path = XdgMimeAppsPath();
    if (path.IsEmpty() || type.IsEmpty()) return CString();
    CString value;
    if (!CMimeAppsList(ReadText(path.GetString())).Get(kDefaultApplications, type, value)) return CString();
    // The value is a list in order of preference: "a.desktop;b.desktop;" gives "a.desktop".
    const int semi = value.Find(';');
    return semi < 0 ? value : value.Left(semi);
}

BOOL XdgSetDefaultApplication(const CString& type, const CString& desktopId, const CString& dropId) {
    const CString path = XdgMimeAppsPath();
    if (path.IsEmpty() || type.IsEmpty()) return FALSE;
    CMimeAppsList list(ReadText(path.GetString()));
    CString old;
    list.Get(kDefaultApplications, type, old);
    // The wanted id goes first and is left out when the old list is copied behind it, so it does
    // not appear twice. With "a.desktop;b.desktop;" stored, choosing b gives
    // "b.desktop;a.desktop;". An empty desktopId adds nothing, so the call can serve just to drop
    // an id.
    std::string ids = desktopId.IsEmpty() ? std::string() : std::string(desktopId.GetString()) + ";";
    std::istringstream in(old.GetString());
    std::string id;
    while (std::getline(in, id, ';')) {
        id = Trim(id);
        if (!id.empty() && id != desktopId.GetString() && id != dropId.GetString()) ids += id + ";";
    }
    if (ids.empty()) list.Remove(kDefaultApplications, type);
    else list.Set(kDefaultApplications, type, ids.c_str());
    const std::string text = list.Text();
    if (text != ReadText(path.GetString())) WriteTextIfChanged(path, text);
    // The result comes from reading the file again, so it covers both a fresh write and a file
    // that already held the wanted text.
    return ReadText(path.GetString()) == text;
}
