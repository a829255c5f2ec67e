// What the database asks of the running host: whether a write open is
// allowed now, and the editor's notifications about databases.
#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "platform/acadhost/acadhost.h"
#include "platform/cadkit/gs.h"
#include "platform/winapi/settingsstore.h"

class AcDbDatabase;

namespace acadhost {
// Outside a command, a database of a document opens objects for write only
// while the document is locked for write.
bool writeOpenAllowed(const AcDbDatabase& db);
void databaseToBeDestroyed(AcDbDatabase* db);
void saveComplete(AcDbDatabase* db, const std::string& path);
}  // namespace acadhost

namespace acadhost {
// Changes only the bytes a to z, whatever the locale, so letters outside ASCII stay as they are
// and must match exactly when names are compared.
inline std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}
}  // namespace acadhost

// --- the session's parts -------------------------------------------------------------

struct Module {
    std::string name, path;
    // Null when there is no library to close; drop then skips dlclose.
    void* handle = nullptr;
    AcRxEntryPointFn entry = nullptr;
    // A module starts locked, and unloadModule refuses it until unlockApplication has been called
    // with its id.
    bool locked = true;
    bool mdiAware = false;
    bool builtIn = false;
};

struct Command {
    std::string group, global, local;
    int flags = 0;
    AcRxFunctionPtr function = nullptr;
    // The module whose code was running when the command was added, or null when none was. forget
    // removes a module's commands by this pointer.
    Module* owner = nullptr;
};

// One object plays all the host roles a module asks for, so they share the module list, the
// commands, the reactors and the stack of running modules. at() hands out the matching base by its
// registry key.
struct CAcadSession::Impl : AcRxDynamicLinker, AcEdCommandStack, AcEditor, AcApDocManager, AcRxDictionary {
    explicit Impl(CAcadSession& s) : session(s) {}
    CAcadSession& session;

    // --- modules
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<Module*> calling;  // the modules whose code runs now, innermost last
    std::string error;

    Module* owner() const { return calling.empty() ? nullptr : calling.back(); }
    // An application id is the address of its Module. It is only compared here, not dereferenced,
    // so callers can use this to ask whether a module is still in the list after its code has run.
    Module* byAppId(void* appId) const {
        for (const auto& m : modules)
            if (m.get() == appId) return m.get();
        return nullptr;
    }
    // Every message to a module goes through here. While the entry point runs the module is on top
    // of calling, so commands and reactors it adds are recorded as its own and unloadModule
    // refuses it. An exception ends here as kRetError with a history line, so the pop below is
    // always reached.
    AcRx::AppRetCode call(Module& m, AcRx::AppMsgCode msg) {
        if (!m.entry) return AcRx::kRetOK;
        calling.push_back(&m);
        AcRx::AppRetCode rc = AcRx::kRetError;
        try {
            rc = m.entry(msg, &m);
        } catch (...) {
            session.AddHistory(m.name + ": the module failed (exception) on message " + std::to_string(int(msg)));
        }
        calling.pop_back();
        return rc;
    }
    // What a module registered goes with it.
    void forget(Module* m) {
        commands.erase(std::remove_if(commands.begin(), commands.end(), [&](const Command& c) { return c.owner == m; }),
                       commands.end());
        reactors.erase(std::remove_if(reactors.begin(), reactors.end(), [&](const auto& r) { return r.second == m; }),
                       reactors.end());
    }
    // The order matters: commands and reactors go first, because they point into the library's
    // code; the handle is copied before the erase destroys the Module; the library is closed last.
    // m is dangling afterwards.
    void drop(Module* m) {
        forget(m);
        void* handle = m->handle;
        modules.erase(std::remove_if(modules.begin(), modules.end(), [&](const auto& p) { return p.get() == m; }),
                      modules.end());
        if (handle) dlclose(handle);
    }
    // Always returns false, so a caller can record the reason and return in one statement. The
    // text is kept for lastError even when nothing is printed.
    bool fail(bool printit, const std::string& text) {
        error = text;
        if (printit) session.AddHistory(text);
        return false;
    }

    bool loadModule(const char* fileName, bool printit, bool) override {
        error.clear();
        std::string path = fileName ? fileName : "";
        // dlopen would look up a name without a slash in the system's library folders, and a
        // relative path would depend on the working directory.
        if (path.empty() || path[0] != '/')
            return fail(printit, "Modules are loaded by absolute path only: " + path);
        std::error_code ec;
        // With links and dots resolved, two spellings of one file compare equal, and a module
        // already loaded counts as success without a second kInitAppMsg.
        std::string real = std::filesystem::weakly_canonical(path, ec).string();
        for (const auto& m : modules)
            if (m->path == real) return true;
        // Clears an older error, so that the text read after a failed dlopen belongs to this call.
        dlerror();
        // RTLD_NOW makes a missing symbol fail here instead of in the middle of a command.
        // RTLD_LOCAL keeps one module's symbols, such as its acrxEntryPoint, from being used to
        // resolve another's.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            return fail(printit, "Cannot load " + path + ": " + (why ? why : "unknown error"));
        }
        auto version = reinterpret_cast<AcRxGetApiVersionFn>(dlsym(handle, "acrxGetApiVersion"));
        auto entry = reinterpret_cast<AcRxEntryPointFn>(dlsym(handle, "acrxEntryPoint"));
        if (!version) {
            dlclose(handle);
            return fail(printit, path + " is no module of this host: it has no acrxGetApiVersion");
        }
        // The version is compared before any message is sent, so the entry point of a module built
        // for another API version is not run.
        if (int v = version(); v != ACRX_API_VERSION) {
            dlclose(handle);
            return fail(printit, path + " was built for API version " + std::to_string(v) + ", this host has " +
                                     std::to_string(ACRX_API_VERSION));
        }
        if (!entry) {
            dlclose(handle);
            return fail(printit, path + " is no module of this host: it has no acrxEntryPoint");
        }
        auto m = std::make_unique<Module>();
        m->path = real;
        m->name = std::filesystem::path(real).stem().string();
        m->handle = handle;
        m->entry = entry;
        Module* mod = m.get();
        // The module joins the list before its first message, because byAppId must find it when
        // the initialisation passes its id to unlockApplication or registerAppMDIAware.
        modules.push_back(std::move(m));
        // Any answer but kRetOK, an exception included, undoes the load; drop also removes the
        // commands and reactors the module had added by then.
        if (call(*mod, AcRx::kInitAppMsg) != AcRx::kRetOK) {
            drop(mod);
            return fail(printit, path + ": the module's initialisation failed; it was unloaded");
        }
        // A module loaded late hears kLoadDwgMsg once for each document already open: with three
        // documents, three times. The loop ends early if the module has left the list.
        for (const auto& d : session.m_docs) {
            (void)d;
            if (!byAppId(mod)) break;
            call(*mod, AcRx::kLoadDwgMsg);
        }
        if (printit) session.AddHistory(mod->name + " loaded.");
        return true;
    }
    // Matches the name, the full path or the file name with its extension. Names ignore ASCII
    // case, paths do not: for /opt/m/Draw.arx both "draw" and "DRAW.ARX" work. If none matches,
    // the name is tried as an application's. Only loaded modules are found; nothing is loaded
    // here.
    Module* find(const std::string& nameOrFile) const {
        std::string key = acadhost::upperAscii(nameOrFile);
        std::error_code ec;
        std::string real = nameOrFile.empty() || nameOrFile[0] != '/'
                               ? std::string()
                               : std::filesystem::weakly_canonical(nameOrFile, ec).string();
        for (const auto& m : modules)
            if (acadhost::upperAscii(m->name) == key || (!real.empty() && m->path == real) ||
                acadhost::upperAscii(std::filesystem::path(m->path).filename().string()) == key)
                return m.get();
        // The name of an application whose demand-load record names the module's file.
        std::string module;
        // A backslash separates settings keys, so a name containing one would reach some key other
        // than a direct child of Applications.
        if (!nameOrFile.empty() && nameOrFile.find('\\') == std::string::npos &&
            CSettingsStore::ForCurrentUser()->GetString(session.SettingsRoot() + "\\Applications\\" + nameOrFile,
                                                        "Module", &module) &&
            !module.empty() && module[0] == '/') {
            std::string file = std::filesystem::weakly_canonical(module, ec).string();
            for (const auto& m : modules)
                if (!ec && m->path == file) return m.get();
        }
        return nullptr;
    }
    // Refuses an unknown, locked or running module, in that order; otherwise sends kUnloadAppMsg
    // and drops it. The answer to that message is ignored, so a module cannot prevent its
    // unloading by it.
    bool unloadModule(const char* nameOrFile, bool printit) override {
        error.clear();
        Module* m = find(nameOrFile ? nameOrFile : "");
        if (!m) return fail(printit, std::string("No module named ") + (nameOrFile ? nameOrFile : "") + " is loaded");
        if (m->locked) return fail(printit, m->name + " is locked and cannot be unloaded");
        // Its code is on the stack (a command or reactor of its own asked): a post of
        // "ARX U name" unloads it once that has returned.
        if (std::find(calling.begin(), calling.end(), m) != calling.end())
            return fail(printit, m->name + " is running and cannot be unloaded now");
        // Copied because drop destroys the Module, and the closing message still needs its name.
        std::string name = m->name;
        if (!m->builtIn) call(*m, AcRx::kUnloadAppMsg);
        // The module's own code has just run, so it is looked up again before it is dropped.
        if (Module* still = byAppId(m)) drop(still);
        if (printit) session.AddHistory(name + " unloaded.");
        return true;
    }
    bool unlockApplication(void* appId) override {
        Module* m = byAppId(appId);
        if (m) m->locked = false;
        return m != nullptr;
    }
    bool lockApplication(void* appId) override {
        Module* m = byAppId(appId);
        if (m) m->locked = true;
        return m != nullptr;
    }
    // A name that matches no loaded module counts as not locked, so false does not prove that the
    // module is loaded.
    bool isApplicationLocked(const char* name) const override {
        Module* m = find(name ? name : "");
        return m && m->locked;
    }
    bool registerAppMDIAware(void* appId) override {
        Module* m = byAppId(appId);
        if (m) m->mdiAware = true;
        return m != nullptr;
    }
    const std::string& lastError() const override { return error; }

    // --- commands
    std::vector<Command> commands;

    // A command is identified by its group and global name together, ignoring ASCII case: the same
    // global name may exist in two groups, but a second one in the same group gives eDuplicateKey.
    // An empty group is accepted, a null one is not.
    Acad::ErrorStatus addCommand(const char* group, const char* globalName, const char* localName, int flags,
                                 AcRxFunctionPtr function, AcEdUIContext*, int, void*, AcEdCommand**) override {
        if (!group || !globalName || !*globalName || !function) return Acad::eInvalidInput;
        std::string g = acadhost::upperAscii(group), name = acadhost::upperAscii(globalName);
        for (const auto& c : commands)
            if (acadhost::upperAscii(c.group) == g && acadhost::upperAscii(c.global) == name) return Acad::eDuplicateKey;
        Command c;
        c.group = group;
        c.global = globalName;
        // Without a local name the global one serves as both, so lookup finds the command with or
        // without an underscore.
        c.local = localName && *localName ? localName : globalName;
        c.flags = flags;
        c.function = function;
        c.owner = owner();
        commands.push_back(c);
        return Acad::eOk;
    }
    // Compares the global name only; a local name does not remove a command. Null arguments count
    // as empty texts.
    Acad::ErrorStatus removeCmd(const char* group, const char* globalName) override {
        std::string g = acadhost::upperAscii(group ? group : ""), name = acadhost::upperAscii(globalName ? globalName : "");
        auto it = std::find_if(commands.begin(), commands.end(),
                               [&](const Command& c) { return acadhost::upperAscii(c.group) == g && acadhost::upperAscii(c.global) == name; });
        if (it == commands.end()) return Acad::eKeyNotFound;
        commands.erase(it);
        return Acad::eOk;
    }
    Acad::ErrorStatus removeGroup(const char* group) override {
        std::string g = acadhost::upperAscii(group ? group : "");
        size_t before = commands.size();
        commands.erase(std::remove_if(commands.begin(), commands.end(), [&](const Command& c) { return acadhost::upperAscii(c.group) == g; }),
                       commands.end());
        return commands.size() < before ? Acad::eOk : Acad::eKeyNotFound;
    }
    // A leading underscore restricts the search to global names: "_LINE" looks for the global LINE
    // only, while "LINE" tries all local names first and then the global ones. The first one
    // registered wins. The result points into the commands vector, so adding or removing a command
    // can invalidate it.
    const Command* lookup(const std::string& typed) const {
        bool global = !typed.empty() && typed[0] == '_';
        std::string name = acadhost::upperAscii(global ? typed.substr(1) : typed);
        for (const auto& c : commands)
            if (acadhost::upperAscii(global ? c.global : c.local) == name) return &c;
        if (!global)
            for (const auto& c : commands)
                if (acadhost::upperAscii(c.global) == name) return &c;
        return nullptr;
    }

    // --- the editor's reactors
    std::vector<std::pair<AcEditorReactor*, Module*>> reactors;
    // Adding a reactor twice has no effect, so it is notified once per event and keeps the owner
    // of its first registration.
    void addReactor(AcEditorReactor* r) override {
        if (!r) return;
        for (const auto& p : reactors)
            if (p.first == r) return;
        reactors.push_back({r, owner()});
    }
    void removeReactor(AcEditorReactor* r) override {
        reactors.erase(std::remove_if(reactors.begin(), reactors.end(), [&](const auto& p) { return p.first == r; }),
                       reactors.end());
    }
    template <class F>
    void notify(F f) {
        // A reactor may add or remove reactors while it is notified, which would invalidate
        // iterators into the live list. Working on a copy, one added meanwhile waits for the next
        // event.
        auto copy = reactors;
        for (const auto& p : copy) {
            // A reactor removed by an earlier one in this round may already be destroyed, so it is
            // skipped and not called.
            bool still = std::any_of(reactors.begin(), reactors.end(), [&](const auto& q) { return q.first == p.first; });
            if (!still) continue;
            // Marks the owner as running, as call does, so the reactor cannot get its own module
            // unloaded beneath it and whatever it registers belongs to that module.
            if (p.second) calling.push_back(p.second);
            try {
                f(p.first);
            } catch (...) {
                session.AddHistory("A reactor failed (exception)");
            }
            if (p.second) calling.pop_back();
        }
    }

    // --- documents
    AcApDocument* curDocument() const override { return session.m_current; }
    AcApDocument* mdiActiveDocument() const override { return session.m_current; }
    int documentCount() const override { return int(session.m_docs.size()); }
    // Compares addresses without touching the document, so a pointer to a closed one can be tested
    // before it is used.
    bool isDocument(AcApDocument* doc) const {
        return std::any_of(session.m_docs.begin(), session.m_docs.end(), [&](const auto& d) { return d.get() == doc; });
    }
    // Locks nest, and each call needs its own unlockDocument. Every mode is recorded, but only the
    // three write modes raise m_writeLocks: a read lock followed by kWrite leaves the entries
    // false, true and a count of 1.
    Acad::ErrorStatus lockDocument(AcApDocument* doc, AcAp::DocLockMode mode, const char*, const char*, bool) override {
        if (!isDocument(doc)) return Acad::eInvalidInput;
        bool write = mode == AcAp::kWrite || mode == AcAp::kAutoWrite || mode == AcAp::kProtectedAutoWrite;
        if (write) ++doc->m_writeLocks;
        locks[doc].push_back(write);
        return Acad::eOk;
    }
    Acad::ErrorStatus unlockDocument(AcApDocument* doc) override {
        if (!isDocument(doc)) return Acad::eInvalidInput;
        auto& l = locks[doc];
        if (l.empty()) return Acad::eNotApplicable;
        // Undoes the latest lock first, lowering the count only if that one was a write lock. With
        // false, true recorded, the first unlock takes the count from 1 to 0 and the second leaves
        // it there.
        if (l.back()) --doc->m_writeLocks;
        l.pop_back();
        return Acad::eOk;
    }
    std::map<AcApDocument*, std::vector<bool>> locks;  // each lock: a write lock or not

    // --- the system registry
    AcRxObject* at(const char* key) const override {
        std::string k = key ? key : "";
        auto* self = const_cast<Impl*>(this);
        // The cast chooses which of the object's bases the caller receives; keys must match
        // exactly, including case, and an unknown or null key gives null.
        if (k == "DynamicLinker") return static_cast<AcRxDynamicLinker*>(self);
        if (k == "AcEditor") return static_cast<AcEditor*>(self);
        if (k == "ACAD_REGISTERED_COMMANDS") return static_cast<AcEdCommandStack*>(self);
        return nullptr;
    }

    // --- the command line
    struct Frame {
        std::deque<std::string> tokens;  // input given ahead (acedCommand, the rest of a typed line)
    };
    std::vector<Frame> frames{Frame{}};
    std::deque<std::string> posted;
    std::string lineBuffer;
    std::string lastCommand;
    bool cancelled = false;
    int luprec = 4, lunits = 2, cmdecho = 1;

    // --- selection sets
    std::map<int64_t, AcDbObjectIdArray> sets;
    int64_t nextSet = 1;
    AcDbObjectIdArray lastSelection;

    // --- the view: the renderer's reduced copies of each loaded definition's
    // pixels, by the definition's image stamp (those of pixels that changed
    // or went are not asked for again and go after the next paint)
    std::map<unsigned long long, std::unique_ptr<OdGiImageReductions>> viewCopies;
};

