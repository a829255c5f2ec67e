// The per-user settings tree that stands in for the registry's
// HKEY_CURRENT_USER (the Reg* functions of winapi.h work on it).
//
// Place: $XDG_CONFIG_HOME/Qentara/registry.txt, or ~/.config/Qentara/ when
// XDG_CONFIG_HOME is not set (or not an absolute path). The folder is made
// with mode 0700, the file has mode 0600.
//
// Keys are paths of names joined by '\', for example
// "Software\Qentara\Morvalen 7\ProgramDefault"; empty parts are ignored and "" is the root. Key and value
// names compare without regard to ASCII case and keep the case they were made
// with. A value is a type (REG_SZ, REG_DWORD, REG_BINARY, ...) and its bytes,
// kept exactly as written; the string types hold their terminating zero.
//
// Two programs may use the file at once: every change is one step under an
// exclusive lock (flock on registry.txt.lock) that reads the newest file,
// applies the change and writes the whole tree to a new file in the same
// folder, which then replaces the old one (rename). Changes of another
// program are thereby kept, and a reader always sees a whole file; reading
// needs no lock. A read rereads the file only when it has been replaced.
//
// File form: UTF-8 text, one record per line.
//   MorvalenSettings 1
//   key "Software\\Qentara\\Morvalen 7\\ProgramDefault"
//   value "Unit" sz "mm"
//   value "DefUnit" dword 0
//   value "Pens" binary 00ff10
//   value "Odd" hex 7 610062
// A quoted text escapes '\' and '"' with a backslash and writes the bytes
// below 0x20 and 0x7F as \n, \r, \t or \xHH. "sz", "expand_sz" and "multi_sz"
// hold the bytes before the terminating zero; "dword" and "qword" are
// decimal; "binary" is hexadecimal bytes; "hex <type>" carries any other
// value (or a string without its zero) as type number and bytes. A value line
// belongs to the key line above it. Blank lines and lines starting with '#'
// are ignored.
//
// A damaged file: the lines that can be read are used and the others are
// reported (GetLoadError, and once on standard error). The next change keeps
// the damaged file as registry.txt.damaged-<date>-<time> before it writes the
// readable part with the change, so nothing is lost silently.
#pragma once

#include "wintypes.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

class CSettingsBatch;

class CSettingsStore {
public:
    struct Value {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };

    explicit CSettingsStore(std::string filePath);
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    // The file of the current user's settings at the moment of the call.
    static std::string DefaultPath();
    // One shared store per file; the current user's is DefaultPath().
    static std::shared_ptr<CSettingsStore> ForCurrentUser();

    const std::string& GetPath() const { return path_; }

    // Reading. False when the key or the value is missing or has another type.
    bool KeyExists(const std::string& key);
    bool GetValue(const std::string& key, const std::string& name, Value* out);
    // A string value (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) up to its first zero.
    bool GetString(const std::string& key, const std::string& name, std::string* out);
    bool GetInt(const std::string& key, const std::string& name, DWORD* out);   // REG_DWORD
    bool GetBinary(const std::string& key, const std::string& name, std::vector<BYTE>* out);   // any type's bytes
    // A copy of a key as the file holds it now, with its values and sub-keys,
    // for a reader of many values (one look at the file); false when missing.
    struct Key;
    bool ReadKey(const std::string& key, Key* out);
    // The typed reads of GetInt and GetString on a value at hand.
    static bool AsInt(const Value& v, DWORD* out);
    static bool AsString(const Value& v, std::string* out);
    // Names of the direct sub-keys and of the values of a key, in name order.
    std::vector<std::string> EnumKeys(const std::string& key);
    std::vector<std::string> EnumValues(const std::string& key);

    // Changes; each returns ERROR_SUCCESS or a Win32 error code. Setting a
    // value creates its key and the keys above it.
    LONG CreateKey(const std::string& key, bool* created = nullptr);
    LONG SetValue(const std::string& key, const std::string& name, DWORD type, const void* data, size_t size);
    LONG SetString(const std::string& key, const std::string& name, const std::string& text);   // REG_SZ
    LONG SetInt(const std::string& key, const std::string& name, DWORD value);                  // REG_DWORD
    LONG SetBinary(const std::string& key, const std::string& name, const void* data, size_t size);
    LONG DeleteValue(const std::string& key, const std::string& name);   // ERROR_FILE_NOT_FOUND when missing
    // Removes the key with everything below it. With mustBeLeaf, a key that
    // has sub-keys is kept and ERROR_ACCESS_DENIED returned.
    LONG DeleteKey(const std::string& key, bool mustBeLeaf = false);

    // A batch of changes as one step: under the one lock the newest file is
    // read, every change of the batch is applied in order, and the whole tree
    // is written and synced once. With a condition, it is asked under the same
    // lock with the newest tree, and nothing is written when it answers false.
    // *applied (optional) tells whether the batch was applied; a batch that
    // changes nothing counts as applied without a rewrite. On an error nothing
    // of the batch is written.
    using Condition = std::function<bool(const Key& root)>;
    LONG Apply(const CSettingsBatch& batch, const Condition& condition = nullptr, bool* applied = nullptr);

    // The problems found when the file was last read; empty when it was sound.
    std::string GetLoadError();

    // Inside of the store (public for the file reader's fuzz target and tests).
    struct NamedValue {
        std::string name;   // as written
        Value value;
    };
    struct Key {
        std::string name;   // as written
        std::map<std::string, NamedValue> values;   // by lower-case name
        std::map<std::string, Key> subkeys;         // by lower-case name
    };
    // Reads the file form; the problems go to *errors (one line each).
    static Key Parse(const std::string& text, std::string* errors);
    static std::string Serialise(const Key& root);
    // A value in a tree (for conditions); null when the key or value is missing.
    static const Value* FindValue(const Key& root, const std::string& key, const std::string& name);

private:
    struct FileStamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        long long ctimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

    static FileStamp StampOf(const struct stat& st);
    bool RefreshLocked();   // brings the cache up to the file; false when it cannot be read
    template <typename F> LONG Change(F&& apply);
    const Key* FindLocked(const std::string& key);

    std::string path_;
    std::mutex lock_;
    Key root_;
    FileStamp stamp_;
    bool loaded_ = false;
    std::string loadError_;
    bool reported_ = false;
};

// Changes collected for CSettingsStore::Apply, kept in the order given.
class CSettingsBatch {
public:
    void SetValue(const std::string& key, const std::string& name, DWORD type, const void* data, size_t size);
    void SetString(const std::string& key, const std::string& name, const std::string& text);   // REG_SZ
    void SetInt(const std::string& key, const std::string& name, DWORD value);                  // REG_DWORD
    void SetBinary(const std::string& key, const std::string& name, const void* data, size_t size);
    // A value that is missing is no error.
    void DeleteValue(const std::string& key, const std::string& name);
    bool IsEmpty() const { return changes_.empty(); }
    size_t GetCount() const { return changes_.size(); }

private:
    friend class CSettingsStore;
    struct Change {
        std::string key, name;
        bool erase = false;
        CSettingsStore::Value value;
    };
    std::vector<Change> changes_;
};
