// The running host: documents, the command line and its built-in commands,
// system variables, modules, the editor's reactors and selection sets.
#include "platform/acadhost/acadhost.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <set>

#include <dlfcn.h>

#include "platform/acadhost/acadhost_impl.h"
#include "platform/acadhost/acraster.h"
#include "platform/winapi/settingsstore.h"

namespace {

// The newest live session. Each session remembers the one before it and puts it back when
// destroyed, so nested sessions must end in reverse order of their creation.
CAcadSession* g_session = nullptr;

// Changes ASCII letters alone and so does not depend on the locale; bytes of other characters pass
// through unchanged.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Ten significant digits without trailing zeros: 2.0 gives "2" and 1.0/3 gives "0.3333333333".
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string pointText(const AcGePoint3d& p) { return number(p.x) + "," + number(p.y) + "," + number(p.z); }

}  // namespace

// --- the session ---------------------------------------------------------------------

CAcadSession::CAcadSession() : m_impl(std::make_unique<Impl>(*this)) {
    m_previous = g_session;
    g_session = this;
}

CAcadSession::~CAcadSession() {
    // Must come before g_session is put back: databases destroyed by Close report through
    // Current(), and their notices would otherwise go to the previous session's reactors.
    Close();
    g_session = m_previous;
}

void CAcadSession::Close() {
    while (!m_docs.empty()) CloseDocument(m_docs.back().get());
    Impl& im = *m_impl;
    // Modules go after the documents, so they still hear kUnloadDwgMsg for each drawing, and from
    // the last to the first.
    while (!im.modules.empty()) {
        Module* m = im.modules.back().get();
        if (!m->builtIn) im.call(*m, AcRx::kUnloadAppMsg);
        // The module may have been removed while it handled its unload message, so the pointer is
        // looked up again and not followed directly.
        if (Module* still = im.byAppId(m)) im.drop(still);
    }
}

CAcadSession* CAcadSession::Current() { return g_session; }

void CAcadSession::SetScreenSize(int width, int height) {
    // At least 1 in both directions, as ZoomWindow divides by the width.
    m_screenW = std::clamp(width, 1, 100000);
    m_screenH = std::clamp(height, 1, 100000);
    if (m_windows) m_windows->ViewChanged();
}

// Stores one entry per line of text. An empty text adds one empty entry, and a text ending in a
// newline adds an empty one after it.
void CAcadSession::AddHistory(const std::string& line) {
    size_t start = 0;
    while (true) {
        size_t nl = line.find('\n', start);
        m_history.push_back(line.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

// The list is a copy, so a caller can go on using it after modules are loaded or unloaded.
std::vector<AcadModuleInfo> CAcadSession::Modules() const {
    std::vector<AcadModuleInfo> out;
    for (const auto& m : m_impl->modules) out.push_back({m->name, m->path, m->locked, m->mdiAware, m->builtIn});
    return out;
}

std::vector<AcadCommandInfo> CAcadSession::Commands() const {
    std::vector<AcadCommandInfo> out;
    for (const auto& c : m_impl->commands) out.push_back({c.group, c.global, c.local, c.flags});
    return out;
}

// The result tells whether the module was found, not whether its lock changed.
bool CAcadSession::SetModuleLocked(const std::string& nameOrFile, bool locked) {
    Module* m = m_impl->find(nameOrFile);
    if (m) m->locked = locked;
    return m != nullptr;
}

int CAcadSession::EditorReactorCount() const { return int(m_impl->reactors.size()); }

bool CAcadSession::LoadModule(const std::string& path, bool printit) {
    return m_impl->loadModule(path.c_str(), printit, false);
}

bool CAcadSession::UnloadModule(const std::string& nameOrFile, bool printit) {
    return m_impl->unloadModule(nameOrFile.c_str(), printit);
}

// Each key below Applications describes one module: LoadReason is a set of bits and Module names
// the file. An entry that lacks either value or the startup bit is passed over, and a failed load
// does not keep the rest from loading.
void CAcadSession::LoadStartupModules() {
    auto store = CSettingsStore::ForCurrentUser();
    std::string apps = m_settingsRoot + "\\Applications";
    for (const std::string& name : store->EnumKeys(apps)) {
        DWORD reason = 0;
        std::string module;
        if (store->GetInt(apps + "\\" + name, "LoadReason", &reason) && (reason & AcadApp::kOnAutoCADStartup) &&
            store->GetString(apps + "\\" + name, "Module", &module))
            LoadModule(module, true);
    }
}

// --- documents -------------------------------------------------------------------------

AcApDocument::AcApDocument(std::unique_ptr<AcDbDatabase> db) : m_db(std::move(db)) { m_db->m_document = this; }

// An empty path gives a new drawing. The file is read before the document exists, so a failed read
// leaves the list and the current document as they were and returns null.
AcApDocument* CAcadSession::OpenDocument(const std::string& path) {
    auto db = std::make_unique<AcDbDatabase>(true);
    if (!path.empty()) {
        if (db->readDwgFile(path.c_str()) != Acad::eOk) {
            AddHistory("Cannot open " + path + ": " + db->lastError());
            return nullptr;
        }
    }
    std::unique_ptr<AcApDocument> doc(new AcApDocument(std::move(db)));
    AcApDocument* d = doc.get();
    m_docs.push_back(std::move(doc));
    // Made current before the modules are told, so that a module handling kLoadDwgMsg finds the
    // new drawing as the current one.
    m_current = d;
    ZoomExtents();
    // The message may make a module load or unload others, which would upset a loop over the live
    // list. So the pointers are copied first, and each is checked to be still loaded just before
    // its call.
    std::vector<Module*> mods;
    for (const auto& m : m_impl->modules)
        if (!m->builtIn) mods.push_back(m.get());
    for (Module* m : mods)
        if (m_impl->byAppId(m)) m_impl->call(*m, AcRx::kLoadDwgMsg);
    if (m_windows) m_windows->ViewChanged();
    return d;
}

void CAcadSession::CloseDocument(AcApDocument* doc) {
    auto it = std::find_if(m_docs.begin(), m_docs.end(), [&](const auto& d) { return d.get() == doc; });
    if (it == m_docs.end()) return;
    AcApDocument* before = m_current;
    // The closing document is current while the modules hear kUnloadDwgMsg, even if the user was
    // working in another one.
    m_current = doc;
    std::vector<Module*> mods;
    for (const auto& m : m_impl->modules)
        if (!m->builtIn) mods.push_back(m.get());
    for (Module* m : mods)
        if (m_impl->byAppId(m)) m_impl->call(*m, AcRx::kUnloadDwgMsg);
    // Searched again because a module's handler may have opened or closed other documents, which
    // makes the earlier iterator invalid.
    it = std::find_if(m_docs.begin(), m_docs.end(), [&](const auto& d) { return d.get() == doc; });
    // Taken out of the list before it is destroyed, so code that runs during the destruction no
    // longer finds it among the open documents.
    std::unique_ptr<AcApDocument> gone = std::move(*it);
    m_docs.erase(it);
    // The key is the document's address, which a later document may get again; an entry left
    // behind would then count for that one.
    m_impl->locks.erase(doc);
    // With A, B and C open and A current, closing B keeps A; closing A while it is current moves
    // on to C, the last in the list.
    m_current = before != doc ? before : (m_docs.empty() ? nullptr : m_docs.back().get());
    // The reactors hear of the database going; it is no document's any more,
    // so what they write needs no lock.
    gone->m_db->m_document = nullptr;
    gone.reset();
    if (m_windows) m_windows->ViewChanged();
}

AcApDocument* CAcadSession::CurrentDocument() const { return m_current; }

void CAcadSession::SetCurrentDocument(AcApDocument* doc) {
    // A pointer that is not an open document leaves the current one unchanged.
    if (m_impl->isDocument(doc)) m_current = doc;
    if (m_windows) m_windows->ViewChanged();
}

// --- the view ------------------------------------------------------------------------------

AcGePoint3d CAcadSession::ViewCentre() const { return m_current ? m_current->m_viewCentre : AcGePoint3d{}; }
double CAcadSession::ViewSize() const { return m_current ? m_current->m_viewSize : 1.0; }

// Sets the centre and the height of the view in drawing units. Input that is not finite, or a size
// of zero or less, is ignored without a message; !(size > 0) also catches NaN, which size <= 0
// would let through.
void CAcadSession::SetView(const AcGePoint3d& centre, double size) {
    if (!m_current || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !(size > 0) || !std::isfinite(size)) return;
    m_current->m_viewCentre = centre;
    m_current->m_viewSize = size;
    if (m_windows) m_windows->Redraw(false);
}

void CAcadSession::ZoomWindow(const AcGePoint3d& a, const AcGePoint3d& b) {
    double w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
    // The size is a height, so the width is converted by the screen's proportions and the larger
    // one wins. On a 1600 by 800 screen a window 100 wide and 20 high needs 100 * 800 / 1600 = 50,
    // so the size is 50.
    double size = std::max(h, w * double(m_screenH) / double(m_screenW));
    if (!(size > 0)) return;
    SetView({(a.x + b.x) / 2, (a.y + b.y) / 2, 0}, size);
}

void CAcadSession::ZoomExtents() {
    if (!m_current) return;
    AcDbDatabase* db = m_current->database();
    bool first = true;
    AcGePoint3d lo, hi;
    // With TILEMODE off the entities of paper space are measured, otherwise those of model space.
    // Entities without extents are left out.
    for (const auto& id : db->entities(!db->tilemode())) {
        auto* e = dynamic_cast<AcDbEntity*>(db->peek(id));
        AcGePoint3d a, b;
        if (!e || !e->getGeomExtents(a, b)) continue;
        // The first box found starts the range. Starting from zero would pull the origin into
        // every result.
        if (first) lo = a, hi = b, first = false;
        lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), 0};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), 0};
    }
    // Nothing to measure: a view 10 high around the origin.
    if (first) {
        SetView({0, 0, 0}, 10);
        return;
    }
    // A single point has no width or height, and ZoomWindow would ignore it, so it gets a view 1
    // high.
    if (hi.x - lo.x <= 0 && hi.y - lo.y <= 0) {
        SetView(lo, 1);
        return;
    }
    ZoomWindow(lo, hi);
}

// --- the command line ------------------------------------------------------------------------

bool CAcadSession::ParsePoint(const std::string& text, AcGePoint3d& p) {
    // Zeros in advance give a point typed as "5, 7" the z of 0. Two numbers are the least
    // accepted. p is written just on success, so the caller's point survives a bad text.
    double v[3] = {0, 0, 0};
    int n = 0;
    size_t start = 0;
    std::string t = trim(text);
    while (n < 3) {
        size_t comma = t.find(',', start);
        std::string part = t.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        part = trim(part);
        // An empty part such as the middle of "1,,2" is refused, because strtod would read it as
        // 0.
        if (part.empty()) return false;
        v[n] = std::strtod(part.c_str(), &end);
        // Each part must be a number to its end, finite and within 1e9 either way.
        if (!end || *end || !std::isfinite(v[n]) || std::fabs(v[n]) > 1e9) return false;
        ++n;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (n < 2 || (n == 3 && t.find(',', start) != std::string::npos)) return false;
    p = {v[0], v[1], v[2]};
    return true;
}

// Gets one answer for the running command: first from the words queued in its frame, then from
// posted cancels, then the windows, and last the input source. wholeLine is for answers that may
// hold blanks, such as file names.
AcadInput CAcadSession::Prompt(const std::string& prompt, bool wholeLine) {
    Impl& im = *m_impl;
    // Needs a frame on the stack; TypeLine and RunPosted push one before they call RunCommand.
    auto& tokens = im.frames.back().tokens;
    if (!tokens.empty()) {
        std::string t = tokens.front();
        tokens.pop_front();
        // Joins the queued words again, so "OPEN my plan.dwg" gives "my plan.dwg". Several blanks
        // in a row have become one by then.
        while (wholeLine && !tokens.empty()) {
            t += " " + tokens.front();
            tokens.pop_front();
        }
        if (im.cmdecho) AddHistory(prompt + t);
        return {AcadInput::Line, t};
    }
    // After a cancel the command's later prompts are cancelled at once, without using up more
    // input, until RunCommand resets the flag.
    if (im.cancelled) return {AcadInput::Cancel, {}};
    // The count keeps a source that reports Idle for ever from hanging the host; after a million
    // rounds the input counts as ended.
    for (int idle = 0; idle < 1000000; ++idle) {
        if (!im.posted.empty() && upper(trim(im.posted.front())) == "CANCELCMD") {
            im.posted.pop_front();
            AddHistory(prompt + "*Cancel*");
            // Set just while a command runs, since the bracket in RunCommand clears it; outside a
            // command it would stay and cancel later prompts.
            im.cancelled = CommandActive();
            return {AcadInput::Cancel, {}};
        }
        AcadInput in;
        // Input from the windows goes first; the input source is asked when they have none, and
        // without a source the input has ended.
        if (!m_windows || !m_windows->TakeInput(in)) {
            if (!m_input) return {AcadInput::End, {}};
            in = m_input->Next(prompt);
        }
        if (in.kind == AcadInput::Idle) continue;
        if (in.kind == AcadInput::Line) {
            // A blank ends the input as Enter does; what follows answers the next prompts.
            std::string text = in.text;
            // Typing "0,0 10,10" at ZOOM's first prompt returns "0,0" and queues "10,10" for the
            // opposite corner. A text that begins with a blank returns an empty answer, the same
            // as Enter.
            size_t blank = text.find(' ');
            if (blank != std::string::npos && !wholeLine) {
                std::string rest = text.substr(blank + 1);
                text = text.substr(0, blank);
                size_t s = 0;
                std::deque<std::string> ahead;
                while (s <= rest.size()) {
                    size_t b = rest.find(' ', s);
                    std::string part = rest.substr(s, b == std::string::npos ? std::string::npos : b - s);
                    if (!part.empty()) ahead.push_back(part);
                    if (b == std::string::npos) break;
                    s = b + 1;
                }
                tokens.insert(tokens.begin(), ahead.begin(), ahead.end());
            }
            AddHistory(prompt + text);
            return {AcadInput::Line, text};
        }
        if (in.kind == AcadInput::Cancel) {
            AddHistory(prompt + "*Cancel*");
            im.cancelled = CommandActive();  // the rest of the command's prompts are cancelled too
        }
        return in;
    }
    return {AcadInput::End, {}};
}

// Runs one full line: the first word is the command, the others answer its prompts in order. An
// empty line repeats the last command, or does nothing if there was none.
void CAcadSession::TypeLine(const std::string& line) {
    Impl& im = *m_impl;
    std::string text = trim(line);
    AddHistory("Command: " + text);
    std::string name = text, rest;
    if (size_t blank = text.find(' '); blank != std::string::npos) {
        name = text.substr(0, blank);
        rest = trim(text.substr(blank + 1));
    }
    if (name.empty()) {
        if (im.lastCommand.empty()) return;
        name = im.lastCommand;
    }
    // Each command gets a frame of its own, so one started while another runs does not eat the
    // other's queued answers.
    im.frames.push_back({});
    size_t s = 0;
    while (!rest.empty() && s <= rest.size()) {
        size_t b = rest.find(' ', s);
        std::string part = rest.substr(s, b == std::string::npos ? std::string::npos : b - s);
        if (!part.empty()) im.frames.back().tokens.push_back(part);
        if (b == std::string::npos) break;
        s = b + 1;
    }
    RunCommand(name);
    // Answers the command did not ask for are dropped with the frame, unlike in RunPosted, which
    // types them on.
    im.frames.pop_back();
    Idle();
}

// Nothing stops at once. The mark goes ahead of other posted input, and the next Prompt acts on it
// or, when no command runs, RunPosted does.
void CAcadSession::Cancel() {
    m_impl->posted.push_front("CANCELCMD");
}

void CAcadSession::Idle() {
    if (!CommandActive()) RunPosted();
}

// Types posted text as if by keyboard. A blank, \r or \n ends a line; text without one stays in
// lineBuffer, so "ZO" posted first and "OM " later still make ZOOM. It stops while a command is
// active, because Prompt is then the reader.
void CAcadSession::RunPosted() {
    Impl& im = *m_impl;
    while (!CommandActive() && !im.posted.empty()) {
        std::string piece = im.posted.front();
        im.posted.pop_front();
        if (upper(trim(piece)) == "CANCELCMD") {
            im.lineBuffer.clear();  // nothing runs: only what was typed on the line goes
            continue;
        }
        for (size_t i = 0; i < piece.size(); ++i) {
            char c = piece[i];
            if (c == ' ' || c == '\r' || c == '\n') {
                std::string line = im.lineBuffer;
                im.lineBuffer.clear();
                // The whole words of the rest of this piece answer the command's
                // prompts; what it leaves is typed on once it has ended.
                std::deque<std::string> words;
                // Holds the last word as long as no blank has ended it. In "ZOOM W 0,0 5" the
                // words are "W" and "0,0", while "5" may still grow with the next piece.
                std::string word;
                for (size_t j = i + 1; j < piece.size(); ++j) {
                    char d = piece[j];
                    if (d == ' ' || d == '\r' || d == '\n') {
                        // Empty words are kept here: two blanks in a row mean an extra Enter for a
                        // prompt.
                        words.push_back(word);
                        word.clear();
                    } else if (d != '\t') {
                        word += d;
                    }
                }
                AddHistory("Command: " + line);
                // A blank or Enter on an empty line repeats the last command.
                std::string name = line.empty() ? im.lastCommand : line;
                if (!name.empty()) {
                    im.frames.push_back({words});
                    RunCommand(name);
                    // What is left in the frame are the answers the command did not use; they must
                    // be fetched before the frame is popped.
                    words = std::move(im.frames.back().tokens);
                    im.frames.pop_back();
                }
                std::string rest;
                // Each whole word gets its ending blank back, the unfinished one gets none. The
                // remainder goes in front of the queue, so it is typed before anything the command
                // itself posted behind it.
                for (const auto& w : words) rest += w + " ";
                rest += word;
                if (!rest.empty()) im.posted.push_front(rest);
                break;
            }
            if (c == '\t') continue;
            if (c == '\b') {
                // A backspace takes back a character typed by an earlier piece as well.
                if (!im.lineBuffer.empty()) im.lineBuffer.pop_back();
                continue;
            }
            im.lineBuffer += c;
        }
    }
}

namespace {
// RunBuiltin tells these apart by name, so a name added here also needs a branch there, or it
// would run and do nothing.
const char* const kBuiltins[] = {"OPEN", "CLOSE", "QSAVE", "SAVEAS", "ERASE", "ZOOM", "REGEN", "REDRAW", "ARX"};
const char* const kVariables[] = {"SCREENSIZE", "VIEWCTR", "VIEWSIZE", "LUPREC", "LUNITS", "CMDECHO", "TILEMODE"};
}  // namespace

// Looks for the name among the built-in commands, the modules' commands, the variables, and last
// the modules loaded on demand. True means the name was recognised, even if the command was
// refused, failed or was cancelled; false means an empty or unknown name.
bool CAcadSession::RunCommand(const std::string& typedIn) {
    Impl& im = *m_impl;
    std::string typed = typedIn;
    if (!typed.empty() && typed[0] == '\'') typed = typed.substr(1);
    // A leading quote is dropped for good. The underscore is dropped just for the comparison with
    // built-in names and variables; lookup still gets it.
    std::string plain = upper(!typed.empty() && typed[0] == '_' ? typed.substr(1) : typed);
    if (plain.empty()) return false;
    // Surrounds every kind of command with the reactors' notices: commandWillStart, then exactly
    // one of failed, cancelled or ended. The closing notice is sent after the depth and the cancel
    // flag are back.
    auto bracket = [&](const std::string& name, auto body) {
        im.notify([&](AcEditorReactor* r) { r->commandWillStart(name.c_str()); });
        ++m_commandDepth;
        // The flag of an outer command is set aside, so a cancel inside a nested command does not
        // cancel the outer one as well.
        bool wasCancelled = im.cancelled;
        im.cancelled = false;
        bool failed = false;
        try {
            body();
        } catch (...) {
            // An exception ends here, which keeps the depth right and lets the caller pop its
            // frame. A failure outranks a cancel in the notice sent below.
            failed = true;
            AddHistory(name + " failed (exception)");
        }
        bool cancelled = im.cancelled;
        im.cancelled = wasCancelled;
        --m_commandDepth;
        if (failed) im.notify([&](AcEditorReactor* r) { r->commandFailed(name.c_str()); });
        else if (cancelled) im.notify([&](AcEditorReactor* r) { r->commandCancelled(name.c_str()); });
        else im.notify([&](AcEditorReactor* r) { r->commandEnded(name.c_str()); });
    };
    for (const char* b : kBuiltins)
        if (plain == b) {
            im.lastCommand = plain;
            bracket(plain, [&] { RunBuiltin(plain); });
            return true;
        }
    if (const Command* c = im.lookup(typed)) {
        // A copy, because the command may change the list of commands while it runs and leave c
        // pointing nowhere.
        Command cmd = *c;
        im.lastCommand = typed;
        AcDbDatabase* db = acdbCurDwg();
        if ((cmd.flags & ACRX_CMD_NOPAPERSPACE) && db && !db->tilemode()) {
            AddHistory("Command not allowed in paper space.");
            // The command is known, just refused, so this is not reported as an unknown one.
            return true;
        }
        bracket(upper(cmd.global), [&] {
            // The owning module is on the calling stack exactly as long as its function runs. The
            // catch below takes it off again before passing the exception on to bracket, so the
            // stack stays balanced.
            if (cmd.owner) im.calling.push_back(cmd.owner);
            try {
                cmd.function();
            } catch (...) {
                if (cmd.owner) im.calling.pop_back();
                throw;
            }
            if (cmd.owner) im.calling.pop_back();
        });
        if (cmd.flags & ACRX_CMD_REDRAW) {
            ++m_redraws;
            if (m_windows) m_windows->Redraw(false);
        }
        return true;
    }
    for (const char* v : kVariables)
        if (plain == v) {
            im.lastCommand = plain;
            bracket(plain, [&] {
                resbuf rb;
                acedGetVar(v, &rb);
                // Turns the value into the text shown in the prompt, by its type: a real, a short,
                // a point of two numbers, or else a point of three.
                std::string now = rb.restype == RTREAL    ? number(rb.resval.rreal)
                                  : rb.restype == RTSHORT ? std::to_string(rb.resval.rint)
                                  : rb.restype == RTPOINT ? number(rb.resval.rpoint[0]) + "," + number(rb.resval.rpoint[1])
                                                          : pointText({rb.resval.rpoint[0], rb.resval.rpoint[1],
                                                                       rb.resval.rpoint[2]});
                if (plain == "SCREENSIZE") {
                    AddHistory(plain + " = " + now + " (read only)");
                    return;
                }
                AcadInput in = Prompt("Enter new value for " + plain + " <" + now + ">: ");
                // Enter, a cancel or the end of the input keeps the present value.
                if (in.kind != AcadInput::Line || trim(in.text).empty()) return;
                resbuf set;
                set.restype = rb.restype;
                AcGePoint3d p;
                // Marks the first character the conversion could not read. For "12x" it points at
                // the x, and the test at the end then refuses the value without calling
                // acedSetVar.
                char* end = nullptr;
                std::string t = trim(in.text);
                if (rb.restype == RTREAL) {
                    set.resval.rreal = std::strtod(t.c_str(), &end);
                } else if (rb.restype == RTSHORT) {
                    long n = std::strtol(t.c_str(), &end, 10);
                    // Clamped before the cast: 70000 becomes 32767, where a plain cast to short
                    // would wrap it to 4464.
                    set.resval.rint = short(std::clamp(n, -32768L, 32767L));
                } else if (ParsePoint(t, p)) {
                    set.resval.rpoint[0] = p.x, set.resval.rpoint[1] = p.y, set.resval.rpoint[2] = p.z;
                    end = nullptr;
                } else {
                    // t is not empty here, so this points at a real character and the test below
                    // reports the value as invalid.
                    end = &t[0];
                }
                if ((end && *end) || acedSetVar(v, &set) != RTNORM) AddHistory("Invalid value.");
            });
            return true;
        }
    // A command of a module that asked to be loaded when it is typed.
    auto store = CSettingsStore::ForCurrentUser();
    std::string apps = m_settingsRoot + "\\Applications";
    for (const std::string& app : store->EnumKeys(apps)) {
        DWORD reason = 0;
        std::string module;
        if (!store->GetInt(apps + "\\" + app, "LoadReason", &reason) || !(reason & AcadApp::kOnCommandInvocation) ||
            !store->GetString(apps + "\\" + app, "Module", &module))
            continue;
        for (const std::string& cmd : store->EnumValues(apps + "\\" + app + "\\Commands"))
            if (upper(cmd) == plain && !m_impl->find(module)) {
                // Calls itself again just when the load has registered the command, so the second
                // call finds it by lookup and cannot come back here. If the load failed, the name
                // still counts as recognised.
                if (LoadModule(module, true) && im.lookup(typed)) return RunCommand(typed);
                return true;
            }
    }
    AddHistory("Unknown command \"" + upper(typed) + "\".");
    return false;
}

// The bodies of the built-in commands, run inside RunCommand's bracket. Each return on missing
// input leaves the drawing alone; whether that counts as cancelled is decided by the flag Prompt
// has set.
void CAcadSession::RunBuiltin(const std::string& name) {
    AcApDocument* doc = m_current;
    AcDbDatabase* db = doc ? doc->database() : nullptr;
    if (name == "OPEN") {
        AcadInput in = Prompt("Enter name of drawing to open: ", true);
        if (in.kind == AcadInput::Line && !trim(in.text).empty()) OpenDocument(trim(in.text));
    } else if (name == "CLOSE") {
        if (doc) CloseDocument(doc);
    } else if (name == "QSAVE" || name == "SAVEAS") {
        if (!db) return;
        std::string path = db->fileName();
        // QSAVE asks for a name just when the drawing has none yet; SAVEAS asks each time.
        if (name == "SAVEAS" || path.empty()) {
            AcadInput in = Prompt("Enter file name: ", true);
            if (in.kind != AcadInput::Line || trim(in.text).empty()) return;
            path = trim(in.text);
        }
        // Told before the file is written; the matching saveComplete comes from the database
        // through acadhost::saveComplete.
        m_impl->notify([&](AcEditorReactor* r) { r->beginSave(db, path.c_str()); });
        if (db->saveAs(path.c_str()) != Acad::eOk) AddHistory(db->lastError().empty() ? "Cannot save " + path : db->lastError());
    } else if (name == "ERASE") {
        if (!db) return;
        ads_name ss;
        // Null arguments let the user pick the objects. Any result but RTNORM means there is no
        // set to work on or to free.
        if (acedSSGet(nullptr, nullptr, nullptr, nullptr, ss) != RTNORM) return;
        int32_t n = 0;
        acedSSLength(ss, &n);
        for (int32_t i = 0; i < n; ++i) {
            ads_name e;
            AcDbObjectId id;
            AcDbObject* obj = nullptr;
            // Each step needs the one before it. An object that cannot be opened for writing is
            // passed over, and the others are still erased.
            if (acedSSName(ss, i, e) == RTNORM && acdbGetObjectId(id, e) == Acad::eOk &&
                acdbOpenAcDbObject(obj, id, AcDb::kForWrite) == Acad::eOk) {
                obj->erase();
                // An object left open for writing could not be opened again by later code.
                obj->close();
            }
        }
        acedSSFree(ss);
        ++m_redraws;
        if (m_windows) m_windows->Redraw(false);
    } else if (name == "ZOOM") {
        AcadInput in = Prompt("Specify corner of window or [Extents/Window]: ");
        if (in.kind != AcadInput::Line) return;
        // The first answer may be an option or already a corner, so "ZOOM 0,0 10,10" works without
        // W. Upper case does no harm to a number: "1e3" and "1E3" read the same.
        std::string opt = upper(trim(in.text));
        AcGePoint3d a, b;
        if (opt == "E" || opt == "EXTENTS") {
            ZoomExtents();
            return;
        }
        if (opt == "W" || opt == "WINDOW") {
            in = Prompt("Specify first corner: ");
            if (in.kind != AcadInput::Line) return;
            // From here on the typed corner takes the same path as one given in place of the
            // option.
            opt = in.text;
        }
        if (!ParsePoint(opt, a)) {
            AddHistory("Invalid point or option.");
            return;
        }
        in = Prompt("Specify opposite corner: ");
        if (in.kind != AcadInput::Line) return;
        if (!ParsePoint(in.text, b)) {
            AddHistory("Invalid point.");
            return;
        }
        ZoomWindow(a, b);
    } else if (name == "REGEN" || name == "REDRAW") {
        // Counted without windows too, so a redraw leaves a trace in a headless host. Just REGEN
        // passes true to Redraw.
        ++m_redraws;
        if (m_windows) m_windows->Redraw(name == "REGEN");
    } else if (name == "ARX") {
        AcadInput in = Prompt("Enter an option [?/Load/Unload/Commands]: ");
        if (in.kind != AcadInput::Line) return;
        std::string opt = upper(trim(in.text));
        if (opt == "?") {
            for (const auto& m : Modules()) AddHistory(m.path.empty() ? m.name : m.path);
        } else if (opt == "C" || opt == "COMMANDS") {
            for (const auto& c : Commands())
                AddHistory(c.group + " " + c.globalName + " " + c.localName + " flags " + std::to_string(c.flags));
        } else if (opt == "L" || opt == "LOAD") {
            in = Prompt("Enter module file name: ", true);
            if (in.kind == AcadInput::Line) LoadModule(trim(in.text), true);
        } else if (opt == "U" || opt == "UNLOAD") {
            in = Prompt("Enter module name or file to unload: ", true);
            if (in.kind == AcadInput::Line) UnloadModule(trim(in.text), true);
        } else {
            AddHistory("Invalid option.");
        }
    }
}

// --- what the database asks --------------------------------------------------------------------

namespace acadhost {

// A write needs a lock on the document, except while a command runs, when there is no session, or
// when the database belongs to no document. CloseDocument relies on the last case when it detaches
// the database before destroying it.
bool writeOpenAllowed(const AcDbDatabase& db) {
    CAcadSession* s = CAcadSession::Current();
    AcApDocument* doc = db.document();
    if (!s || !doc || s->CommandActive()) return true;
    return doc->writeLocks() > 0;
}

// Goes to the reactors of the session that is current at that moment; without a session nobody is
// told.
void databaseToBeDestroyed(AcDbDatabase* db) {
    if (CAcadSession* s = CAcadSession::Current())
        s->impl().notify([&](AcEditorReactor* r) { r->databaseToBeDestroyed(db); });
}

void saveComplete(AcDbDatabase* db, const std::string& path) {
    if (CAcadSession* s = CAcadSession::Current())
        s->impl().notify([&](AcEditorReactor* r) { r->saveComplete(db, path.c_str()); });
}

}  // namespace acadhost
