// The per-user settings tree and its file.
#include "platform/winapi/settingsstore.h"

#include "platform/winapi/atomicfile.h"
#include "platform/winapi/kernelobj.h"
#include "winapi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps a tree of keys and typed values in a text file of one record per line, with a parsed copy
// in memory. Reads take lock_, let RefreshLocked parse the file again if its stamp has changed,
// and walk the tree by case-folded names. Writes all go through Change, which also locks a side
// file against other processes, rereads, edits a copy of the tree and replaces the whole file.
// Parse and SerialiseKey must stay in step, since each write puts back everything that was read.
// CSettingsBatch only collects changes, which CSettingsStore::Apply then writes in one go.
constexpr const char* kHeader = "MorvalenSettings 1";
// A larger file is not read at all: it counts as damaged and yields an empty tree.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;
// Limits the message only. Parse goes on counting, so that it can add how many errors were left
// out.
constexpr int kMaxReportedErrors = 20;

// Gives the lookup form of key and value names; the spelling to show is kept apart in name. Only A
// to Z change, whatever the locale, so names that differ in the case of accented letters are
// different names.
std::string Fold(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::vector<std::string> SplitKey(const std::string& key) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) parts.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Escapes what would break the line format, so that a text with line breaks still fills one line.
// Bytes from 0x80 up pass unchanged, which keeps UTF-8 readable in the file.
void Quote(std::string& out, const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, pass
    // the test for control characters and index hex out of range.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at p; moves p past it.
bool Unquote(const char*& p, const char* end, std::string* out) {
    if (p >= end || *p != '"') return false;
    ++p;
    out->clear();
    while (p < end) {
        char c = *p++;
        // p now stands after the closing quote; what follows on the line is for the caller to
        // check.
        if (c == '"') return true;
        if (c != '\\') {
            // Quote escapes these characters, so a raw one means the line is damaged. The cast
            // lets bytes from 0x80 up through.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
            *out += c;
            continue;
        }
        if (p >= end) return false;
        char e = *p++;
        switch (e) {
        case '\\': *out += '\\'; break;
        case '"': *out += '"'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'x': {
            if (end - p < 2) return false;
            int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
            if (hi < 0 || lo < 0) return false;
            *out += static_cast<char>(hi * 16 + lo);
            p += 2;
            break;
        }
        default: return false;
        }
    }
    return false;
}

// Stops at the space without taking it. Skip then takes exactly one, so fields are parted by
// single spaces: in "dword  5" the second space makes the number empty and the line is refused.
bool ReadWord(const char*& p, const char* end, std::string* word) {
    const char* s = p;
    while (p < end && *p != ' ') ++p;
    word->assign(s, p);
    return !word->empty();
}

bool Skip(const char*& p, const char* end, char c) {
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

bool ReadUnsigned(const std::string& s, unsigned long long max, unsigned long long* out) {
    if (s.empty() || s.size() > 20) return false;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        unsigned d = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so v cannot overflow. For a max of 4294967295 and v of
        // 429496729, the digit 5 gives a bound of 429496729 and passes, while 6 gives 429496728
        // and is refused.
        if (v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// Takes all the rest of the line. No digits give empty data; an odd number is refused before any
// pair is read, which also keeps p[1] inside the line.
bool ReadHex(const char*& p, const char* end, std::vector<BYTE>* out) {
    out->clear();
    if ((end - p) % 2 != 0) return false;
    for (; p < end; p += 2) {
        int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

void WriteHex(std::string& out, const std::vector<BYTE>& data) {
    static const char hex[] = "0123456789abcdef";
    for (BYTE b : data) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
}

bool IsStringType(DWORD t) { return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ; }

// Call it only for types that IsStringType accepts, since every other type would come out as
// multi_sz.
const char* StringTypeWord(DWORD t) {
    return t == REG_SZ ? "sz" : t == REG_EXPAND_SZ ? "expand_sz" : "multi_sz";
}

// Parses one "value" record after the word "value ".
bool ParseValue(const char* p, const char* end, std::string* name, CSettingsStore::Value* v, const char** why) {
    if (!Unquote(p, end, name)) {
        *why = "bad value name";
        return false;
    }
    if (!Skip(p, end, ' ')) {
        *why = "value type missing";
        return false;
    }
    std::string type;
    // The result can be ignored: an empty word matches no type and ends as "unknown value type".
    ReadWord(p, end, &type);
    v->data.clear();
    if (type == "sz" || type == "expand_sz" || type == "multi_sz") {
        v->type = type == "sz" ? REG_SZ : type == "expand_sz" ? REG_EXPAND_SZ : REG_MULTI_SZ;
        std::string text;
        if (!Skip(p, end, ' ') || !Unquote(p, end, &text)) {
            *why = "bad text";
            return false;
        }
        v->data.assign(text.begin(), text.end());
        // The file leaves out the final zero, which SerialiseKey strips, so exactly one is put
        // back. A multi_sz of a, zero, b, zero, zero is written as "a\x00b\x00" and regains its
        // last zero here.
        v->data.push_back(0);
    } else if (type == "dword" || type == "qword") {
        std::string digits;
        unsigned long long n = 0;
        bool dword = type == "dword";
        if (!Skip(p, end, ' ') || !ReadWord(p, end, &digits) ||
            !ReadUnsigned(digits, dword ? 0xFFFFFFFFull : ~0ull, &n)) {
            *why = "bad number";
            return false;
        }
        v->type = dword ? REG_DWORD : REG_QWORD;
        // Stored with the low byte first, whatever the machine: 258 becomes 02 01 00 00.
        for (int i = 0; i < (dword ? 4 : 8); ++i) v->data.push_back(static_cast<BYTE>(n >> (8 * i)));
    } else if (type == "binary") {
        v->type = REG_BINARY;
        // The word alone, with nothing after it, is a valid value without data.
        if (Skip(p, end, ' ') && !ReadHex(p, end, &v->data)) {
            *why = "bad hexadecimal bytes";
            return false;
        }
    } else if (type == "hex") {
        std::string digits;
        unsigned long long t = 0;
        if (!Skip(p, end, ' ') || !ReadWord(p, end, &digits) || !ReadUnsigned(digits, 0xFFFFFFFFull, &t)) {
            *why = "bad type number";
            return false;
        }
        // This form carries the type as a number, so it can hold any type, including text or
        // numbers whose bytes do not fit the forms above.
        v->type = static_cast<DWORD>(t);
        if (Skip(p, end, ' ') && !ReadHex(p, end, &v->data)) {
            *why = "bad hexadecimal bytes";
            return false;
        }
    } else {
        *why = "unknown value type";
        return false;
    }
    if (p != end) {
        *why = "unexpected text after the value";
        return false;
    }
    return true;
}

// Walks down from root, one part per level, and returns root itself for no parts. Without make, a
// missing part gives null and the tree stays untouched. With make, missing levels are added and
// *created tells whether the last key is new, since nothing can exist below a level just made. The
// result points into the tree and is good only while that key stays there.
CSettingsStore::Key* FindOrMake(CSettingsStore::Key& root, const std::vector<std::string>& parts, bool make,
                                bool* created = nullptr) {
    CSettingsStore::Key* k = &root;
    if (created) *created = false;
    for (const std::string& part : parts) {
        std::string folded = Fold(part);
        auto it = k->subkeys.find(folded);
        if (it == k->subkeys.end()) {
            if (!make) return nullptr;
            it = k->subkeys.emplace(folded, CSettingsStore::Key{}).first;
            // The first spelling is kept: opening "software" later finds "Software" and does not
            // rename it.
            it->second.name = part;
            if (created) *created = true;
        }
        k = &it->second;
    }
    return k;
}

// Writes a key, its values and then its subkeys. A key without values still gets its line, or it
// would vanish at the next load; only a root without values is left out, as it always exists.
void SerialiseKey(std::string& out, const CSettingsStore::Key& k, const std::string& path, bool isRoot) {
    if (!isRoot || !k.values.empty()) {
        out += "key ";
        Quote(out, path);
        out += '\n';
    }
    for (const auto& [folded, nv] : k.values) {
        const CSettingsStore::Value& v = nv.value;
        out += "value ";
        Quote(out, nv.name);
        out += ' ';
        // Text without a final zero must not take this form, because ParseValue would add one. It
        // falls through to the hex form, which keeps the bytes exactly.
        if (IsStringType(v.type) && !v.data.empty() && v.data.back() == 0) {
            out += StringTypeWord(v.type);
            out += ' ';
            Quote(out, std::string(v.data.begin(), v.data.end() - 1));
        } else if ((v.type == REG_DWORD && v.data.size() == 4) || (v.type == REG_QWORD && v.data.size() == 8)) {
            unsigned long long n = 0;
            for (size_t i = 0; i < v.data.size(); ++i) n |= static_cast<unsigned long long>(v.data[i]) << (8 * i);
            out += v.type == REG_DWORD ? "dword " : "qword ";
            out += std::to_string(n);
        } else if (v.type == REG_BINARY) {
            out += "binary";
            if (!v.data.empty()) {
                out += ' ';
                WriteHex(out, v.data);
            }
        } else {
            out += "hex ";
            out += std::to_string(v.type);
            if (!v.data.empty()) {
                out += ' ';
                WriteHex(out, v.data);
            }
        }
        out += '\n';
    }
    for (const auto& [folded, sub] : k.subkeys)
        SerialiseKey(out, sub, isRoot ? sub.name : path + "\\" + sub.name, false);
}

// Makes missing parents first: with only /a present, /a/b/c makes /a/b and then /a/b/c, open to
// the user alone. An existing path counts only if it is a folder.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    // Another process may make the folder between stat and mkdir, so EEXIST is no failure.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

// Touches no file; the first read or change loads it.
CSettingsStore::CSettingsStore(std::string filePath) : path_(std::move(filePath)) {}

std::string CSettingsStore::DefaultPath() {
    std::string base;
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as is a relative HOME below; otherwise the store
    // would move with the working directory. Without a usable HOME the user database is asked.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        std::string h = home && home[0] == '/' ? home : "";
        if (h.empty()) {
            passwd pw{}, *res = nullptr;
            char buf[4096];
            if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) h = res->pw_dir;
        }
        base = h + "/.config";
    }
    return base + "/Qentara/registry.txt";
}

// Gives one store per path, so all callers in the process share its lock_ and tree. The path is
// worked out on each call, and a changed environment leads to another store. The map and its lock
// are never destroyed, so calls during static destruction still find them.
std::shared_ptr<CSettingsStore> CSettingsStore::ForCurrentUser() {
    static std::mutex* lock = new std::mutex;
    static auto* stores = new std::map<std::string, std::shared_ptr<CSettingsStore>>;
    std::string path = DefaultPath();
    std::lock_guard<std::mutex> g(*lock);
    auto& s = (*stores)[path];
    if (!s) s = std::make_shared<CSettingsStore>(path);
    return s;
}

// Reads as much as it can: a bad line is reported and skipped, and the rest still counts. Messages
// are added to what errors already holds, and a null errors drops them.
CSettingsStore::Key CSettingsStore::Parse(const std::string& text, std::string* errors) {
    Key root;
    Key* current = nullptr;
    int errorCount = 0;
    auto report = [&](size_t line, const char* why) {
        ++errorCount;
        if (errors && errorCount <= kMaxReportedErrors) {
            if (!errors->empty()) *errors += '\n';
            *errors += "line " + std::to_string(line) + ": " + why;
        }
    };
    size_t pos = 0, lineNo = 0;
    bool sawHeader = false;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const char* p = text.data() + pos;
        const char* end = text.data() + eol;
        // Goes past the line feed. The last line is read even when no line feed ends it.
        pos = eol + 1;
        ++lineNo;
        if (end > p && end[-1] == '\r') --end;
        if (lineNo == 1) {
            if (std::string(p, end) == kHeader) {
                sawHeader = true;
                continue;
            }
            report(1, "not a settings file of this version (first line)");
        }
        if (p == end || *p == '#') continue;
        std::string word;
        ReadWord(p, end, &word);
        if (word == "key") {
            std::string path;
            if (!Skip(p, end, ' ') || !Unquote(p, end, &path) || p != end) {
                report(lineNo, "bad key line");
                current = nullptr;   // its values are not put under another key
                continue;
            }
            // Two lines for the same key, even in different case, fill one key.
            current = FindOrMake(root, SplitKey(path), true);
        } else if (word == "value") {
            std::string name;
            Value v;
            const char* why = "";
            if (!current) {
                report(lineNo, "value outside a key");
            } else if (!Skip(p, end, ' ') || !ParseValue(p, end, &name, &v, &why)) {
                report(lineNo, *why ? why : "bad value line");
            } else {
                // The last of several values with the same folded name wins, and its spelling with
                // it.
                current->values[Fold(name)] = NamedValue{name, std::move(v)};
            }
        } else {
            report(lineNo, "unknown record");
        }
    }
    (void)sawHeader;
    if (errors && errorCount > kMaxReportedErrors)
        *errors += "\n(" + std::to_string(errorCount - kMaxReportedErrors) + " more)";
    return root;
}

std::string CSettingsStore::Serialise(const Key& root) {
    std::string out = kHeader;
    out += '\n';
    SerialiseKey(out, root, "", true);
    return out;
}

// Any difference in the stamp leads to a new parse. The inode shows a file that was replaced, and
// the change time shows an edit of equal size whose modification time was set back.
CSettingsStore::FileStamp CSettingsStore::StampOf(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

// Brings root_ up to date with the file; the caller must hold lock_. False means the file could
// not be read, and root_ then still holds the earlier tree, which callers do not use.
bool CSettingsStore::RefreshLocked() {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        // No file is a normal state and means an empty tree. The default stamp matters to Change,
        // which then has no damaged file to keep.
        root_ = Key{};
        stamp_ = FileStamp{};
        loadError_.clear();
        loaded_ = true;
        return true;
    }
    if (loaded_ && StampOf(st) == stamp_) return true;
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {   // replaced between stat and open: read again
            return RefreshLocked();
        }
        return false;
    }
    // Asks the open descriptor again, since the path may have been replaced after stat. Size and
    // stamp now belong to the very file that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string text;
    std::string errors;
    if (st.st_size > kMaxFileBytes) {
        errors = "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    } else {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // The file shrank or failed while being read. Half of it is not parsed, and the earlier
        // tree and stamp stay, so the next call tries again.
        if (got < text.size()) {
            close(fd);
            return false;
        }
    }
    close(fd);
    root_ = Parse(text, &errors);
    stamp_ = StampOf(st);
    loaded_ = true;
    // The same damage is printed once, not at each reload; a different message, or the same one
    // after a good load, is printed again.
    if (errors != loadError_) reported_ = false;
    loadError_ = errors;
    if (!loadError_.empty() && !reported_) {
        fprintf(stderr, "Morvalen: the settings file %s is damaged; its readable part is used:\n%s\n",
                path_.c_str(), loadError_.c_str());
        reported_ = true;
    }
    return true;
}

// The caller must hold lock_, and go on holding it while using the result, which points into
// root_. Null stands both for a missing key and for a file that could not be read.
const CSettingsStore::Key* CSettingsStore::FindLocked(const std::string& key) {
    if (!RefreshLocked()) return nullptr;
    return FindOrMake(root_, SplitKey(key), false);
}

// Runs one edit as read, change and replace. apply gets a copy of the newest tree, sets *changed
// if it altered anything and returns a status; unless it succeeds with a change, no file is
// written. lock_ is taken first, then the file lock, so threads wait on the mutex and processes on
// the lock file.
template <typename F> LONG CSettingsStore::Change(F&& apply) {
    std::lock_guard<std::mutex> g(lock_);
    size_t slash = path_.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
    if (!MakeFolders(folder)) return ERROR_PATH_NOT_FOUND;
    // The lock needs a file of its own: the settings file is replaced at Commit, and a lock on it
    // would stay with the old file while others locked the new one.
    std::string lockPath = path_ + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) return static_cast<LONG>(morvalen::winapi::ErrorFromErrno(errno));
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lockFd);
            return ERROR_LOCK_VIOLATION;
        }
    }
    // Declared before the new file below and therefore destroyed after it, so the lock is held
    // until that file is dealt with on every way out.
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }   // closing drops the lock
    } unlock{lockFd};

    // Always start from the newest file, so that another program's changes stay.
    if (!RefreshLocked()) return ERROR_CANTREAD;
    // Working on a copy leaves root_ matching the file when apply or a later step fails.
    Key next = root_;
    bool changed = false;
    LONG r = apply(next, &changed);
    if (r != ERROR_SUCCESS || !changed) return r;

    // The file holds private settings: mode 0600 whatever the umask.
    morvalen::winapi::AtomicFile out;
    // The new text is written in full before the old file is touched, so a full disk stops the
    // change here.
    if (!out.Open(path_) || fchmod(out.Fd(), 0600) != 0 || !out.Write(Serialise(next))) return ERROR_CANTWRITE;
    if (!loadError_.empty() && stamp_.exists) {
        // Keep the damaged file under a name of its own before replacing it.
        time_t now = time(nullptr);
        tm t{};
        localtime_r(&now, &t);
        char stampText[32];
        strftime(stampText, sizeof stampText, "%Y%m%d-%H%M%S", &t);
        std::string keep = path_ + ".damaged-" + stampText;
        bool kept = false;
        for (int i = 0; i < 100 && !kept; ++i) {
            std::string name = i ? keep + "-" + std::to_string(i) : keep;
            // link adds a second name to the damaged file, which stays reachable after path_ is
            // replaced. It fails when the name is taken, so two saves in one second do not clash:
            // the next names end in -1, -2 and so on up to -99.
            if (link(path_.c_str(), name.c_str()) == 0) kept = true;
            else if (errno != EEXIST) break;
        }
        // Without a kept copy the damaged file is not replaced, and the change fails.
        if (!kept) return ERROR_CANTWRITE;
    }
    if (!out.Commit()) return ERROR_CANTWRITE;
    // The new file holds exactly the new tree: take it as read, with the
    // file's own stamp (no other program replaces it while the lock is held).
    root_ = std::move(next);
    loadError_.clear();
    struct stat st {};
    // If the new file cannot be examined, the next access reads it again instead of trusting a
    // stamp.
    loaded_ = stat(path_.c_str(), &st) == 0;
    if (loaded_) stamp_ = StampOf(st);
    return ERROR_SUCCESS;
}

bool CSettingsStore::KeyExists(const std::string& key) {
    std::lock_guard<std::mutex> g(lock_);
    return FindLocked(key) != nullptr;
}

// Copies the value while lock_ is held, so the result stays good when the tree is reloaded. A null
// out only asks whether the value exists.
bool CSettingsStore::GetValue(const std::string& key, const std::string& name, Value* out) {
    std::lock_guard<std::mutex> g(lock_);
    const Key* k = FindLocked(key);
    if (!k) return false;
    auto it = k->values.find(Fold(name));
    if (it == k->values.end()) return false;
    if (out) *out = it->second.value;
    return true;
}

bool CSettingsStore::AsString(const Value& v, std::string* out) {
    if (!IsStringType(v.type)) return false;
    if (out) {
        // Ends at the first zero, so a multi_sz holding a and b gives just a. Data without a zero
        // is taken whole.
        auto zero = std::find(v.data.begin(), v.data.end(), BYTE(0));
        out->assign(v.data.begin(), zero);
    }
    return true;
}

bool CSettingsStore::AsInt(const Value& v, DWORD* out) {
    if (v.type != REG_DWORD || v.data.size() != 4) return false;
    // Low byte first: 02 01 00 00 gives 2 + 256 = 258. Each byte is widened before the shift, as a
    // byte of 0x80 or more moved 24 places would overflow an int.
    if (out) *out = DWORD(v.data[0]) | DWORD(v.data[1]) << 8 | DWORD(v.data[2]) << 16 | DWORD(v.data[3]) << 24;
    return true;
}

bool CSettingsStore::GetString(const std::string& key, const std::string& name, std::string* out) {
    Value v;
    return GetValue(key, name, &v) && AsString(v, out);
}

bool CSettingsStore::GetInt(const std::string& key, const std::string& name, DWORD* out) {
    Value v;
    return GetValue(key, name, &v) && AsInt(v, out);
}

// Copies the key with all its subkeys under one hold of lock_, so the values belong to one state
// of the file. Separate GetValue calls may see a change between them.
bool CSettingsStore::ReadKey(const std::string& key, Key* out) {
    std::lock_guard<std::mutex> g(lock_);
    const Key* k = FindLocked(key);
    if (!k) return false;
    if (out) *out = *k;
    return true;
}

// The type is not checked: the raw bytes of any value are returned, including the final zero of a
// text.
bool CSettingsStore::GetBinary(const std::string& key, const std::string& name, std::vector<BYTE>* out) {
    Value v;
    if (!GetValue(key, name, &v)) return false;
    if (out) *out = std::move(v.data);
    return true;
}

std::vector<std::string> CSettingsStore::EnumKeys(const std::string& key) {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> names;
    if (const Key* k = FindLocked(key))
        for (const auto& [folded, sub] : k->subkeys) names.push_back(sub.name);
    return names;
}

std::vector<std::string> CSettingsStore::EnumValues(const std::string& key) {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> names;
    if (const Key* k = FindLocked(key))
        for (const auto& [folded, nv] : k->values) names.push_back(nv.name);
    return names;
}

LONG CSettingsStore::CreateKey(const std::string& key, bool* created) {
    bool made = false;
    LONG r = Change([&](Key& root, bool* changed) {
        FindOrMake(root, SplitKey(key), true, &made);
        *changed = made;
        return LONG(ERROR_SUCCESS);
    });
    // made is set while editing the copy, so it counts only if the new file was written too.
    if (created) *created = r == ERROR_SUCCESS && made;
    return r;
}

// Makes the key and its parents if they are missing. An equal value leaves the file alone.
LONG CSettingsStore::SetValue(const std::string& key, const std::string& name, DWORD type, const void* data,
                              size_t size) {
    if (size && !data) return ERROR_INVALID_PARAMETER;
    Value v;
    v.type = type;
    if (size) v.data.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    return Change([&](Key& root, bool* changed) {
        Key* k = FindOrMake(root, SplitKey(key), true);
        NamedValue& slot = k->values[Fold(name)];
        // The spelling is compared too, so writing an existing value under "NAME" instead of
        // "name" counts as a change.
        if (slot.name == name && slot.value.type == v.type && slot.value.data == v.data) return LONG(ERROR_SUCCESS);
        slot = NamedValue{name, v};
        *changed = true;
        return LONG(ERROR_SUCCESS);
    });
}

LONG CSettingsStore::SetString(const std::string& key, const std::string& name, const std::string& text) {
    std::string bytes = text;
    // The zero is part of the stored data, as ParseValue also delivers it: "ab" is stored as three
    // bytes.
    bytes.push_back('\0');
    return SetValue(key, name, REG_SZ, bytes.data(), bytes.size());
}

LONG CSettingsStore::SetInt(const std::string& key, const std::string& name, DWORD value) {
    // Low byte first, the order AsInt reads.
    BYTE b[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    return SetValue(key, name, REG_DWORD, b, 4);
}

LONG CSettingsStore::SetBinary(const std::string& key, const std::string& name, const void* data, size_t size) {
    return SetValue(key, name, REG_BINARY, data, size);
}

LONG CSettingsStore::DeleteValue(const std::string& key, const std::string& name) {
    return Change([&](Key& root, bool* changed) {
        Key* k = FindOrMake(root, SplitKey(key), false);
        // A missing key and a missing value give the same status, and the file is not rewritten.
        if (!k || k->values.erase(Fold(name)) == 0) return LONG(ERROR_FILE_NOT_FOUND);
        *changed = true;
        return LONG(ERROR_SUCCESS);
    });
}

// Looks up the parent and removes the last part from it: for A\B\C the parent is A\B and the entry
// is c. With mustBeLeaf a key that has subkeys is refused; without it the whole branch goes.
LONG CSettingsStore::DeleteKey(const std::string& key, bool mustBeLeaf) {
    std::vector<std::string> parts = SplitKey(key);
    if (parts.empty()) return ERROR_ACCESS_DENIED;   // the root stays
    std::string last = Fold(parts.back());
    parts.pop_back();
    return Change([&](Key& root, bool* changed) {
        Key* parent = FindOrMake(root, parts, false);
        if (!parent) return LONG(ERROR_FILE_NOT_FOUND);
        auto it = parent->subkeys.find(last);
        if (it == parent->subkeys.end()) return LONG(ERROR_FILE_NOT_FOUND);
        if (mustBeLeaf && !it->second.subkeys.empty()) return LONG(ERROR_ACCESS_DENIED);
        parent->subkeys.erase(it);
        *changed = true;
        return LONG(ERROR_SUCCESS);
    });
}

std::string CSettingsStore::GetLoadError() {
    std::lock_guard<std::mutex> g(lock_);
    // The result is not needed: if the file cannot be read, the message of the last load is
    // returned. An empty text means no damage was found.
    RefreshLocked();
    return loadError_;
}

// Searches a tree the caller already holds, such as a ReadKey copy or the root given to an Apply
// condition. It takes no lock and reads no file. The result points into that tree and lives no
// longer than the value there.
const CSettingsStore::Value* CSettingsStore::FindValue(const Key& root, const std::string& key,
                                                       const std::string& name) {
    const Key* k = &root;
    for (const std::string& part : SplitKey(key)) {
        auto it = k->subkeys.find(Fold(part));
        if (it == k->subkeys.end()) return nullptr;
        k = &it->second;
    }
    auto it = k->values.find(Fold(name));
    return it == k->values.end() ? nullptr : &it->second.value;
}

// Puts a whole batch into one Change, so the file receives all of it or nothing. The condition
// sees the newest tree while the file lock is held, so no process using this lock can alter the
// file between test and write.
LONG CSettingsStore::Apply(const CSettingsBatch& batch, const Condition& condition, bool* applied) {
    bool done = false;
    LONG r = Change([&](Key& root, bool* changed) {
        // A refused condition is not an error: the status is success, and only *applied tells that
        // nothing was done.
        if (condition && !condition(root)) return LONG(ERROR_SUCCESS);
        done = true;
        for (const CSettingsBatch::Change& c : batch.changes_) {
            if (c.erase) {
                Key* k = FindOrMake(root, SplitKey(c.key), false);
                // Erasing a value that is not there is accepted, unlike in DeleteValue, so one
                // missing entry does not stop the batch.
                if (k && k->values.erase(Fold(c.name))) *changed = true;
                continue;
            }
            Key* k = FindOrMake(root, SplitKey(c.key), true);
            NamedValue& slot = k->values[Fold(c.name)];
            if (slot.name == c.name && slot.value.type == c.value.type && slot.value.data == c.value.data) continue;
            slot = NamedValue{c.name, c.value};
            *changed = true;
        }
        return LONG(ERROR_SUCCESS);
    });
    if (applied) *applied = r == ERROR_SUCCESS && done;
    return r;
}

// Only queues a copy of the data; no file is touched before Apply. Changes run in the order they
// were added, so a later one to the same value wins.
void CSettingsBatch::SetValue(const std::string& key, const std::string& name, DWORD type, const void* data,
                              size_t size) {
    Change c;
    c.key = key;
    c.name = name;
    c.value.type = type;
    if (size && data) c.value.data.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    changes_.push_back(std::move(c));
}

void CSettingsBatch::SetString(const std::string& key, const std::string& name, const std::string& text) {
    // The extra byte is the zero that c_str() guarantees after the text.
    SetValue(key, name, REG_SZ, text.c_str(), text.size() + 1);
}

void CSettingsBatch::SetInt(const std::string& key, const std::string& name, DWORD value) {
    BYTE b[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    SetValue(key, name, REG_DWORD, b, 4);
}

void CSettingsBatch::SetBinary(const std::string& key, const std::string& name, const void* data, size_t size) {
    SetValue(key, name, REG_BINARY, data, size);
}

void CSettingsBatch::DeleteValue(const std::string& key, const std::string& name) {
    Change c;
    c.key = key;
    c.name = name;
    // Apply looks only at the key and name of such an entry; its value stays unused.
    c.erase = true;
    changes_.push_back(std::move(c));
}
