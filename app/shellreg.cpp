/*
 * Registers the document type in two places: class keys in the settings store, and two freedesktop
 * files in the user's data folder. RegisterQzjShellType does the store part, then calls
 * RegisterQzjDesktopFiles, which builds both texts in memory and hands them to WriteTextIfChanged.
 * A repeated start with the same program path therefore rewrites neither file. The desktop entry
 * also serves as storage: the extra MIME types listed in it are read back before the entry is
 * rebuilt.
 */
#include "app/shellreg.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/tregvalue.h"
#include "platform/winapi/atomicfile.h"
#include "winapi.h"

namespace {

namespace fs = std::filesystem;

// Names both the desktop entry and the MIME package. With ".desktop" added it must equal
// kDesktopId in the header, so change the two together.
constexpr const char* kFileStem = "qentara-morvalen";
// Shared by the writer (DesktopEntry) and the reader (DesktopEntryAssociatedTypes); they must
// agree or the stored associations are lost at the next rewrite.
constexpr const char* kMimeTypeKey = "MimeType=";
constexpr const char* kUpdateMimeDatabase = "/usr/bin/update-mime-database";
constexpr DWORD kUpdateWaitMs = 30000;

struct DdeCommand {
    const char* key;
    const char* value;
};
// Each key is appended to kQzjProgId. The shell replaces %1 with the document and %2 with the
// printer. An IfExec command is the one used when the program had to be started for the request,
// which is why those end in #Exit() instead of closing only the document.
constexpr DdeCommand kDdeCommands[] = {
    {"\\shell\\open\\ddeexec", "#Open(\"%1\")"},
    {"\\shell\\print\\ddeexec", "#Open(\"%1\")#Print(\"%1\")#Close(\"%1\")"},
    {"\\shell\\print\\ddeexec\\IfExec", "#Open(\"%1\")#Print(\"%1\")#Exit()"},
    {"\\shell\\printto\\ddeexec", "#Open(\"%1\")#Print(\"%1\";0;\"%2\")#Close(\"%1\")"},
    {"\\shell\\printto\\ddeexec\\IfExec", "#Open(\"%1\")#Print(\"%1\";0;\"%2\")#Exit()"},
};

// The empty value name addresses the key's default value. The result of the write is not looked
// at.
void WriteDefault(HKEY root, const CString& key, LPCTSTR value) {
    CTRegValue v(root, key, "");
    v.SetString(value);
    v.Write();
}

// The stream state reflects only whether the file could be opened, so an existing empty file gives
// "" and a missing one the marker.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string("\x01");   // (no file: never equal to a text)
}

// Returns an empty string when no absolute path can be found, which makes RegisterQzjDesktopFiles
// skip the desktop entry.
std::string AbsoluteProgram(LPCTSTR pszProgram) {
    std::string p;
    if (pszProgram && *pszProgram) {
        p = pszProgram;
    } else {
        char buf[4096] = {};
        DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
        // A result that fills the buffer may be cut off, so it counts as a failure too.
        if (n == 0 || n >= sizeof buf) return std::string();
        p = buf;
    }
    if (p[0] != '/') {
        std::error_code ec;
        p = fs::absolute(p, ec).string();
    }
    return p;
}

// The document type always comes first and is skipped in types, so it appears once. Types
// {image/png} gives "application/vnd.qentara.qzj;image/png;", each item closed by a semicolon.
std::string DesktopEntry(const std::string& program, const std::vector<CString>& types) {
    std::string list = std::string(kQzjMimeType) + ";";
    for (const CString& t : types)
        if (t != kQzjMimeType && !t.IsEmpty()) list += std::string(t.GetString()) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Morvalen 7\n"
           "GenericName=Drawing editor\n"
           "Comment=Edit scanned technical drawings, their vectors and markup\n"
           "Exec=" + std::string(DesktopExecArgument(program.c_str()).GetString()) + " -dde %F\n"
           "Terminal=false\n"
           + kMimeTypeKey + list + "\n"
           "Categories=Graphics;\n";
}

std::string MimePackage() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") + kQzjMimeType + "\">\n"
           "    <comment>Qent 6.0 Markup and Hybrid (.QZJ)</comment>\n"
           "    <glob pattern=\"*.qzj\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

}  // namespace

// Works in two passes because the value is unescaped twice: first as a desktop entry string, then
// as an Exec argument. For a$b the first pass gives "a\$b" and the second "a\\$b"; a single
// backslash in the path ends up as four.
CString DesktopExecArgument(const CString& argument) {
    std::string quoted = "\"";
    for (char c : std::string(argument.GetString())) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A lone % would start a field code such as %F, so 50% is written as 50%%.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return CString(out.c_str());
}

CString XdgDataHome() {
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return CString(home) + "/.local/share";
    return CString();
}

// FALSE means either that the text was already there or that the write failed; callers that need
// to know which must check the file.
BOOL WriteTextIfChanged(const CString& path, const std::string& text) {
    if (ReadAll(path.GetString()) == text) return FALSE;
    std::error_code ec;
    // The error code is ignored here because a folder that could not be made shows up as a failed
    // write below.
    fs::create_directories(fs::path(path.GetString()).parent_path(), ec);
    return morvalen::winapi::WriteFileAtomic(path.GetString(), text).Ok() ? TRUE : FALSE;
}

// Blocks the caller for up to kUpdateWaitMs, 30 seconds. A timeout is reported as failure, and
// nothing here ends the process that is still running.
BOOL RunUpdateMimeDatabase(const CString& mimeFolder) {
    if (access(kUpdateMimeDatabase, X_OK) != 0) return FALSE;
    HANDLE h = CreateProcessFromArgv({kUpdateMimeDatabase, mimeFolder.GetString()});
    if (!h) return FALSE;
    DWORD code = 1;
    if (WaitForSingleObject(h, kUpdateWaitMs) != WAIT_OBJECT_0 || !GetExitCodeProcess(h, &code)) code = 1;
    CloseHandle(h);
    return code == 0 ? TRUE : FALSE;
}

// Reads only the first line starting with the MimeType key.
// "MimeType=application/vnd.qentara.qzj;image/png;image/tiff;" gives image/png and image/tiff. A
// missing file yields ReadAll's marker, which matches no key, so the list is empty.
std::vector<CString> DesktopEntryAssociatedTypes() {
    std::vector<CString> types;
    const CString data = XdgDataHome();
    if (data.IsEmpty()) return types;
    std::istringstream in(ReadAll(std::string(data.GetString()) + "/applications/" + kFileStem + ".desktop"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(kMimeTypeKey, 0) != 0) continue;
        std::istringstream list(line.substr(strlen(kMimeTypeKey)));
        std::string t;
        while (std::getline(list, t, ';'))
            if (!t.empty() && t != kQzjMimeType) types.push_back(CString(t.c_str()));
        break;
    }
    return types;
}

// Without a data folder the result keeps empty paths and FALSE flags. With pTypes null, the types
// are read from the present entry while the new text is being built, before the file is replaced,
// so associations survive a changed program path.
CQzjDesktopFiles RegisterQzjDesktopFiles(LPCTSTR pszProgram, const std::vector<CString>* pTypes) {
    CQzjDesktopFiles r;
    const std::string data = XdgDataHome().GetString();
    const std::string program = AbsoluteProgram(pszProgram);
    if (data.empty()) return r;
    const std::string desktop = data + "/applications/" + kFileStem + ".desktop";
    const std::string mimeFolder = data + "/mime";
    const std::string package = mimeFolder + "/packages/" + kFileStem + ".xml";
    r.strDesktopFile = desktop.c_str();
    r.strMimePackage = package.c_str();
    // (a desktop entry is UTF-8 text: a program path that is not stays unregistered there)
    if (!program.empty() && CString::IsUtf8(program)) r.bDesktopWritten = WriteTextIfChanged(desktop.c_str(), DesktopEntry(program, pTypes ? *pTypes : DesktopEntryAssociatedTypes()));
    r.bMimeWritten = WriteTextIfChanged(package.c_str(), MimePackage());
    std::error_code ec;
    // update-mime-database writes one XML file per type, named after the type. Looking for it lets
    // a later start repeat an update that failed or could not run, even though the package itself
    // is unchanged.
    const bool known = fs::exists(mimeFolder + "/" + kQzjMimeType + ".xml", ec);
    // The package must exist as well, since its write may have failed and the tool would then have
    // nothing to add.
    if ((r.bMimeWritten || !known) && fs::exists(package, ec))
        r.bDatabaseUpdated = RunUpdateMimeDatabase(mimeFolder.c_str());
    return r;
}

void RegisterQzjShellType(CWinApp* pApp, LPCTSTR pszProgram) {
    HKEY classes = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                       nullptr, &classes, nullptr) == ERROR_SUCCESS) {
        WriteDefault(classes, ".qzj", kQzjProgId);
        if (pApp) pApp->RegisterShellFileTypes(TRUE);
        // Written after RegisterShellFileTypes so that these commands stand wherever that call
        // sets the same keys.
        for (const DdeCommand& c : kDdeCommands) WriteDefault(classes, CString(kQzjProgId) + c.key, c.value);
        RegCloseKey(classes);
    }
    // Runs even when the store key could not be opened; the two registrations do not depend on
    // each other.
    RegisterQzjDesktopFiles(pszProgram);
}
