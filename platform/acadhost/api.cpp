// The functions modules call, on the current session.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/acadhost_impl.h"
#include "platform/acadhost/acraster.h"
#include "platform/winapi/settingsstore.h"

namespace {

// Implements the C-style functions that loaded modules call, by looking up the current session on
// each call and working on its implementation object. Without a session the lookups give null and
// the calls needing one return an error code. Typed arguments become resbuf lists, which
// acedCommand turns into text tokens and acedSSGet reads as entity filters. Selection sets live in
// the session under a number that callers hold as an ads_name, so a name must come from acedSSGet
// before the length, name and free calls accept it. The demand-load records at the end go to the
// current user's settings store.
CAcadSession::Impl* impl() {
    CAcadSession* s = CAcadSession::Current();
    return s ? &s->impl() : nullptr;
}

// Changes the ASCII letters a to z only, independent of locale; other bytes pass through. Names of
// variables, entity kinds and selection keywords are compared after this, which makes them
// caseless.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// 17 significant digits let a double survive the trip through text unchanged: 0.1 becomes
// 0.10000000000000001, which parses back to the same value.
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Reads (type, value) pairs until 0 or RTNONE into a list.
resbuf* buildList(int rtype, va_list ap) {
    // tail points at the link to fill next, first head and then the last record's rbnext, so
    // records keep the order of the arguments without a special case for the first one. A list
    // whose first type is 0 or RTNONE gives nullptr, the same answer as an unknown type.
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (int type = rtype; type != 0 && type != RTNONE; type = va_arg(ap, int)) {
        auto* rb = new resbuf();
        rb->restype = short(type);
        switch (type) {
        case RTSTR:
        case RTDXF0: {
            const char* s = va_arg(ap, const char*);
            // The text is copied into new[] storage, so the list doesn't depend on the caller's
            // string and acutRelRb can free it. A null string is stored as "".
            acutNewString(s ? s : "", rb->resval.rstring);
            break;
        }
        case RTREAL:
        case RTANG: rb->resval.rreal = va_arg(ap, double); break;
        // Variadic arguments narrower than int arrive promoted to int, so a short has to be read
        // as int and cut down afterwards.
        case RTSHORT: rb->resval.rint = short(va_arg(ap, int)); break;
        case RTLONG: rb->resval.rlong = va_arg(ap, int32_t); break;
        case RTPOINT:
        case RT3DPOINT: {
            const double* p = va_arg(ap, const double*);
            // RTPOINT takes two coordinates from the caller's array and sets z to 0, so a
            // two-element array is enough for it; RT3DPOINT reads three. A null pointer gives the
            // origin.
            for (int i = 0; i < 3; ++i) rb->resval.rpoint[i] = p && (i < 2 || type == RT3DPOINT) ? p[i] : 0;
            break;
        }
        case RTENAME: {
            const int64_t* n = va_arg(ap, const int64_t*);
            rb->resval.rlname[0] = n ? n[0] : 0;
            rb->resval.rlname[1] = n ? n[1] : 0;
            break;
        }
        default:
            // The size of an unknown type's value can't be known, so the arguments after it can't
            // be read and the whole list is given up. The current record isn't linked in yet,
            // hence its own delete besides the release of head.
            delete rb;
            acutRelRb(head);
            return nullptr;
        }
        *tail = rb;
        tail = &rb->rbnext;
    }
    return head;
}

bool isString(short t) { return t == RTSTR || t == RTDXF0; }

// Does the entity pass the filter? Kinds (RTDXF0) may list names separated by commas.
bool passes(const AcDbEntity& e, const resbuf* filter) {
    for (const resbuf* rb = filter; rb; rb = rb->rbnext) {
        if (rb->restype != RTDXF0) continue;
        std::string list = upper(rb->resval.rstring ? rb->resval.rstring : "");
        std::string kind = upper(e.dxfName());
        bool any = false;
        size_t s = 0;
        // The test is <= because a trailing comma leaves s equal to the size; substr then gives an
        // empty last part instead of throwing.
        while (s <= list.size()) {
            size_t c = list.find(',', s);
            std::string part = list.substr(s, c == std::string::npos ? std::string::npos : c - s);
            if (part == kind || part == "*") any = true;
            if (c == std::string::npos) break;
            s = c + 1;
        }
        if (!any) return false;
    }
    return true;
}

// Stores the ids twice: as a numbered set that lasts until acedSSFree, and as the last selection
// that acedGetCurrentSelectionSet reads. Freeing the set therefore leaves the last selection as it
// was.
int newSet(CAcadSession::Impl& im, AcDbObjectIdArray ids, ads_name ss) {
    int64_t n = im.nextSet++;
    im.sets[n] = ids;
    im.lastSelection = std::move(ids);
    // The -1 marks the name as a selection set and the second element is its key in the session's
    // map. findSet and acedSSFree turn away names without the mark.
    ss[0] = -1;
    ss[1] = n;
    return RTNORM;
}

// The pointer leads into the session's map, so it must not be used after the set is freed.
AcDbObjectIdArray* findSet(const ads_name ss) {
    CAcadSession::Impl* im = impl();
    if (!im || ss[0] != -1) return nullptr;
    auto it = im->sets.find(ss[1]);
    return it == im->sets.end() ? nullptr : &it->second;
}

}  // namespace

// --- registry and services -----------------------------------------------------------------

AcRxDictionary* acrxSysRegistry() { return impl(); }
// The session's one implementation object serves as registry, linker, command stack, editor and
// document manager; each of these functions returns it as a different base class, or null when no
// session is current.
AcRxDynamicLinker* acrxDynamicLinkerPtr() { return impl(); }
AcEdCommandStack* acedRegCmdsPtr() { return impl(); }
AcEditor* acedEditorPtr() { return impl(); }
AcApDocManager* acDocManagerPtr() { return impl(); }

AcDbDatabase* acdbCurDwg() {
    CAcadSession* s = CAcadSession::Current();
    return s && s->CurrentDocument() ? s->CurrentDocument()->database() : nullptr;
}

// A single object for the whole process, made at the first call; unlike its neighbours it needs no
// session.
AcDbHostApplicationServices* acdbHostApplicationServices() {
    static AcDbHostApplicationServices services;
    return &services;
}

CMDIFrameWnd* acedGetAcadFrame() {
    CAcadSession* s = CAcadSession::Current();
    return s && s->Windows() ? s->Windows()->Frame() : nullptr;
}

CView* acedGetAcadDwgView() {
    CAcadSession* s = CAcadSession::Current();
    return s && s->Windows() ? s->Windows()->DrawingView() : nullptr;
}

int acedArxLoad(const char* app) {
    CAcadSession::Impl* im = impl();
    if (!im || !app) return RTERROR;
    std::string name = app;
    // The built-in module has no file to load, so an entry in the module list stands for it.
    // Loading it again finds that entry and still answers RTNORM. It starts unlocked, since a
    // locked module can't be unloaded.
    if (upper(name) == "ACISMUI") {
        if (!im->find(name)) {
            auto m = std::make_unique<Module>();
            m->name = "ACISMUI";
            m->builtIn = true;
            m->locked = false;
            im->modules.push_back(std::move(m));
        }
        return RTNORM;
    }
    return im->loadModule(app, true, false) ? RTNORM : RTERROR;
}

int acedArxUnload(const char* app) {
    CAcadSession::Impl* im = impl();
    return im && im->unloadModule(app, true) ? RTNORM : RTERROR;
}

// --- lists and messages --------------------------------------------------------------------

resbuf* acutBuildList(int rtype, ...) {
    va_list ap;
    va_start(ap, rtype);
    resbuf* rb = buildList(rtype, ap);
    va_end(ap);
    return rb;
}

// Frees the record and everything linked after it; null is allowed. The type decides whether a
// string is deleted, so a record's restype must still agree with its value, and its string must
// come from new[] as acutNewString makes it.
int acutRelRb(resbuf* rb) {
    while (rb) {
        resbuf* next = rb->rbnext;
        if (isString(rb->restype)) delete[] rb->resval.rstring;
        delete rb;
        rb = next;
    }
    return RTNORM;
}

// The caller owns the new[] buffer. Null text gives an empty string, not a null pointer.
int acutNewString(const char* text, char*& out) {
    size_t n = text ? std::strlen(text) : 0;
    out = new char[n + 1];
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
    return RTNORM;
}

int acutPrintf(const char* format, ...) {
    CAcadSession* s = CAcadSession::Current();
    if (!s || !format) return RTERROR;
    va_list ap;
    va_start(ap, format);
    char buf[4096];
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so it is capped at the 4095
    // characters that fit; a negative result means failure and gives empty text. Newlines at both
    // ends are then dropped: "\nDone\n" is added as "Done", and a lone "\n" adds nothing.
    std::string text(buf, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof buf - 1));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    while (!text.empty() && text.front() == '\n') text.erase(text.begin());
    if (!text.empty()) s->AddHistory(text);
    return RTNORM;
}

int acedAlert(const char* text) {
    CAcadSession* s = CAcadSession::Current();
    if (!s) return RTERROR;
    // The text goes to the history first, so it is recorded even when the session has no windows
    // to show a box.
    s->AddHistory(text ? text : "");
    if (s->Windows()) s->Windows()->Alert(text ? text : "");
    return RTNORM;
}

// The entity and mode arguments are ignored: the view as a whole is redrawn, without regeneration.
// A session without windows still answers RTNORM.
int acedRedraw(const ads_name, int) {
    CAcadSession* s = CAcadSession::Current();
    if (!s) return RTERROR;
    if (s->Windows()) s->Windows()->Redraw(false);
    return RTNORM;
}

// --- the command line ------------------------------------------------------------------------

int acedPostCommand(const char* text) {
    CAcadSession::Impl* im = impl();
    if (!im || !text) return RTERROR;
    // Only queues the text; unlike acedCommand, nothing runs before this returns.
    im->posted.push_back(text);
    return RTNORM;
}

int acedCommand(int rtype, ...) {
    CAcadSession* s = CAcadSession::Current();
    if (!s) return RTERROR;
    va_list ap;
    va_start(ap, rtype);
    resbuf* list = buildList(rtype, ap);
    va_end(ap);
    // Covers both an unknown argument type and a call without arguments, as buildList answers
    // nullptr for each.
    if (!list) return RTERROR;
    // Values become the text a user would type: a 2D point (1, 2.5) turns into "1,2.5".
    std::deque<std::string> tokens;
    for (resbuf* rb = list; rb; rb = rb->rbnext) {
        switch (rb->restype) {
        case RTSTR: tokens.push_back(rb->resval.rstring); break;
        case RTREAL:
        case RTANG: tokens.push_back(number(rb->resval.rreal)); break;
        case RTSHORT: tokens.push_back(std::to_string(rb->resval.rint)); break;
        case RTLONG: tokens.push_back(std::to_string(rb->resval.rlong)); break;
        case RTPOINT: tokens.push_back(number(rb->resval.rpoint[0]) + "," + number(rb->resval.rpoint[1])); break;
        case RT3DPOINT:
            tokens.push_back(number(rb->resval.rpoint[0]) + "," + number(rb->resval.rpoint[1]) + "," +
                             number(rb->resval.rpoint[2]));
            break;
        default: break;
        }
    }
    acutRelRb(list);
    CAcadSession::Impl& im = s->impl();
    int rc = RTNORM;
    // A frame of its own keeps these inputs apart from those of an acedCommand call further out.
    // It must be popped after the last command, so an early return from the loop would leave it
    // behind.
    im.frames.push_back({});
    while (!tokens.empty()) {
        std::string name = tokens.front();
        tokens.pop_front();
        // The inputs up to the next command name go with this one.
        im.frames.back().tokens = std::move(tokens);
        tokens.clear();
        // Remembers the flag so that only a cancel raised during this command turns the result
        // into RTCAN.
        bool cancelled = im.cancelled;
        if (!s->RunCommand(name)) rc = RTERROR;
        // Tested after the failure, so RTCAN wins when a command both fails and is cancelled. A
        // later command that succeeds doesn't reset rc.
        if (im.cancelled && !cancelled) rc = RTCAN;
        // Takes back what the command left unread; its first token is the next command name. If
        // LINE leaves "ZOOM" and "E", the next round runs ZOOM with "E" as input. Each round
        // removes at least the name, so a command that reads nothing can't stall the loop.
        tokens = std::move(im.frames.back().tokens);
        im.frames.back().tokens.clear();
    }
    im.frames.pop_back();
    return rc;
}

// --- system variables ----------------------------------------------------------------------------

int acedGetVar(const char* name, resbuf* result) {
    CAcadSession* s = CAcadSession::Current();
    if (!s || !name || !result) return RTERROR;
    CAcadSession::Impl& im = s->impl();
    std::string n = upper(name);
    // The result is a single record, so any link the caller's resbuf held is cleared, even when
    // the name turns out to be unknown.
    result->rbnext = nullptr;
    if (n == "SCREENSIZE") {
        result->restype = RTPOINT;
        result->resval.rpoint[0] = s->ScreenWidth();
        result->resval.rpoint[1] = s->ScreenHeight();
        result->resval.rpoint[2] = 0;
    } else if (n == "VIEWCTR") {
        result->restype = RT3DPOINT;
        AcGePoint3d c = s->ViewCentre();
        result->resval.rpoint[0] = c.x, result->resval.rpoint[1] = c.y, result->resval.rpoint[2] = c.z;
    } else if (n == "VIEWSIZE") {
        result->restype = RTREAL;
        result->resval.rreal = s->ViewSize();
    } else if (n == "LUPREC" || n == "LUNITS" || n == "CMDECHO") {
        result->restype = RTSHORT;
        result->resval.rint = short(n == "LUPREC" ? im.luprec : n == "LUNITS" ? im.lunits : im.cmdecho);
    } else if (n == "TILEMODE") {
        AcDbDatabase* db = acdbCurDwg();
        if (!db) return RTERROR;
        result->restype = RTSHORT;
        result->resval.rint = db->tilemode() ? 1 : 0;
    } else {
        return RTERROR;
    }
    return RTNORM;
}

int acedSetVar(const char* name, const resbuf* value) {
    CAcadSession* s = CAcadSession::Current();
    if (!s || !name || !value) return RTERROR;
    CAcadSession::Impl& im = s->impl();
    std::string n = upper(name);
    // Accepts nothing but an RTSHORT within lo to hi and writes out only then, so a refused value
    // leaves the setting as it was.
    auto shortValue = [&](int lo, int hi, int& out) {
        if (value->restype != RTSHORT || value->resval.rint < lo || value->resval.rint > hi) return RTERROR;
        out = value->resval.rint;
        return RTNORM;
    };
    if (n == "LUPREC") return shortValue(0, 8, im.luprec);
    if (n == "LUNITS") return shortValue(1, 5, im.lunits);
    if (n == "CMDECHO") return shortValue(0, 1, im.cmdecho);
    if (n == "TILEMODE") {
        // The value goes through a local because the database, not the session, keeps this
        // variable and takes it through its setter.
        int v = 0;
        AcDbDatabase* db = acdbCurDwg();
        if (!db || shortValue(0, 1, v) != RTNORM) return RTERROR;
        db->setTilemode(v != 0);
        // Switching between model and paper space changes which entities are shown, so the view is
        // fitted to them again.
        s->ZoomExtents();
        return RTNORM;
    }
    if (n == "VIEWCTR") {
        if (value->restype != RT3DPOINT && value->restype != RTPOINT) return RTERROR;
        AcGePoint3d c{value->resval.rpoint[0], value->resval.rpoint[1], value->restype == RT3DPOINT ? value->resval.rpoint[2] : 0};
        // An infinite or NaN centre would spoil later view arithmetic, so it is refused before
        // SetView. The view size stays as it is.
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !s->CurrentDocument()) return RTERROR;
        s->SetView(c, s->ViewSize());
        return RTNORM;
    }
    if (n == "VIEWSIZE") {
        // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; isfinite
        // then stops infinity.
        if (value->restype != RTREAL || !(value->resval.rreal > 0) || !std::isfinite(value->resval.rreal) ||
            !s->CurrentDocument())
            return RTERROR;
        s->SetView(s->ViewCentre(), value->resval.rreal);
        return RTNORM;
    }
    return RTERROR;  // SCREENSIZE is read only; other names are unknown
}

// --- selection sets ----------------------------------------------------------------------------------

int acedSSGet(const char* mode, const void* pt1, const void* pt2, const resbuf* filter, ads_name ss) {
    // Cleared before anything can fail, so after an error or cancel the name lacks the -1 mark and
    // findSet rejects it.
    ss[0] = ss[1] = 0;
    CAcadSession* s = CAcadSession::Current();
    AcDbDatabase* db = acdbCurDwg();
    if (!s || !db) return RTERROR;
    CAcadSession::Impl& im = s->impl();
    // Null when the id leads to no object or to one that isn't an entity; callers test for it.
    auto entity = [&](const AcDbObjectId& id) { return dynamic_cast<AcDbEntity*>(db->peek(id)); };
    if (mode && upper(mode) == "X") {
        AcDbObjectIdArray ids;
        // Mode "X" asks the user nothing and searches both spaces, model space first. An empty
        // result is RTERROR, not an empty set.
        for (bool paper : {false, true})
            for (const auto& id : db->entities(paper))
                if (AcDbEntity* e = entity(id); e && passes(*e, filter)) ids.push_back(id);
        if (ids.empty()) return RTERROR;
        return newSet(im, ids, ss);
    }
    if (mode) return RTERROR;  // the other modes are not offered
    (void)pt1;
    (void)pt2;
    // Interactive selection sees only the space being shown: paper space when tilemode is off.
    bool paper = !db->tilemode();
    AcDbObjectIdArray picked;
    // Keeps each id once and in the order picked, so selecting an object again neither repeats it
    // nor raises the count reported below.
    auto add = [&](const AcDbObjectId& id) {
        if (std::find(picked.begin(), picked.end(), id) == picked.end()) picked.push_back(id);
    };
    // False as well for an entity that has no extents, so windows and point picks can't select it,
    // while ALL can.
    auto extents = [&](const AcDbObjectId& id, AcGePoint3d& a, AcGePoint3d& b) {
        AcDbEntity* e = entity(id);
        return e && passes(*e, filter) && e->getGeomExtents(a, b);
    };
    while (true) {
        AcadInput in = s->Prompt("Select objects: ");
        // A cancel at this or a corner prompt drops everything picked so far; no set is made.
        if (in.kind == AcadInput::Cancel) return RTCAN;
        if (in.kind != AcadInput::Line) return RTERROR;
        std::string t = upper(in.text);
        size_t before = picked.size();
        // An empty line, Enter alone, ends the selection.
        if (t.empty()) break;
        AcGePoint3d p;
        if (t == "ALL") {
            for (const auto& id : db->entities(paper)) {
                AcGePoint3d a, b;
                if (AcDbEntity* e = entity(id); e && passes(*e, filter)) add(id);
                (void)a, (void)b;
            }
        } else if (t == "W") {
            AcadInput a = s->Prompt("Specify first corner: ");
            if (a.kind == AcadInput::Cancel) return RTCAN;
            AcGePoint3d c1, c2;
            if (a.kind != AcadInput::Line || !CAcadSession::ParsePoint(a.text, c1)) return a.kind == AcadInput::Line ? RTERROR : RTERROR;
            AcadInput b = s->Prompt("Specify opposite corner: ");
            if (b.kind == AcadInput::Cancel) return RTCAN;
            if (b.kind != AcadInput::Line || !CAcadSession::ParsePoint(b.text, c2)) return RTERROR;
            // The corners may come in any order, so they are sorted into a box. An entity counts
            // only when its whole extents lie inside; touching the edge is enough, crossing it
            // isn't. z plays no part.
            double x0 = std::min(c1.x, c2.x), x1 = std::max(c1.x, c2.x), y0 = std::min(c1.y, c2.y), y1 = std::max(c1.y, c2.y);
            for (const auto& id : db->entities(paper)) {
                AcGePoint3d lo, hi;
                if (extents(id, lo, hi) && lo.x >= x0 && hi.x <= x1 && lo.y >= y0 && hi.y <= y1) add(id);
            }
        } else if (CAcadSession::ParsePoint(in.text, p)) {
            // The topmost entity whose extents hold the point, within the pick box (3 pixels).
            double box = 3 * s->ViewSize() / s->ScreenHeight();
            AcDbObjectIdArray ids = db->entities(paper);
            // Walks from the end because later entities lie on top. The search stops at the first
            // hit even if it is already picked, so a second click doesn't reach the entity
            // beneath.
            for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                AcGePoint3d lo, hi;
                if (extents(*it, lo, hi) && p.x >= lo.x - box && p.x <= hi.x + box && p.y >= lo.y - box &&
                    p.y <= hi.y + box) {
                    add(*it);
                    break;
                }
            }
        } else {
            s->AddHistory("Invalid selection.");
            continue;
        }
        // Counts new picks only: when ALL took 3 objects, a window over 2 of them reports "0 found
        // (3 total)".
        size_t found = picked.size() - before;
        s->AddHistory(std::to_string(found) + " found" +
                      (before ? " (" + std::to_string(picked.size()) + " total)" : std::string()));
    }
    if (picked.empty()) return RTERROR;
    return newSet(im, picked, ss);
}

int acedSSLength(const ads_name ss, int32_t* length) {
    AcDbObjectIdArray* set = findSet(ss);
    if (!set || !length) return RTERROR;
    *length = int32_t(set->size());
    return RTNORM;
}

int acedSSName(const ads_name ss, int32_t index, ads_name entity) {
    AcDbObjectIdArray* set = findSet(ss);
    // Indices start at 0, so a set of 3 answers for 0 to 2.
    if (!set || index < 0 || size_t(index) >= set->size()) return RTERROR;
    return acdbGetAdsName(entity, (*set)[size_t(index)]) == Acad::eOk ? RTNORM : RTERROR;
}

int acedSSFree(const ads_name ss) {
    CAcadSession::Impl* im = impl();
    // erase gives 0 for a number no longer in the map, so freeing the same set twice is RTERROR
    // the second time.
    if (!im || ss[0] != -1 || !im->sets.erase(ss[1])) return RTERROR;
    return RTNORM;
}

// Gives the ids of the set made last, even if it has been freed since, leaving out null ids. The
// caller's array is emptied first, also when there is no session.
Acad::ErrorStatus acedGetCurrentSelectionSet(AcDbObjectIdArray& ids) {
    CAcadSession::Impl* im = impl();
    ids.clear();
    if (!im) return Acad::eNotApplicable;
    for (const auto& id : im->lastSelection)
        if (id.isValid()) ids.push_back(id);
    return Acad::eOk;
}

// --- demand-load records --------------------------------------------------------------------------------

namespace {
// The session may have its own settings root; without a session the default root is used, so
// records can be reached before one exists.
std::string appKey(const std::string& name) {
    CAcadSession* s = CAcadSession::Current();
    return (s ? s->SettingsRoot() : std::string("Software\\acadhost")) + "\\Applications\\" + name;
}
}  // namespace

AcadApp::ErrorStatus AcadAppInfo::readFromRegistry() {
    if (m_name.empty()) return AcadApp::eNoApplication;
    auto store = CSettingsStore::ForCurrentUser();
    std::string key = appKey(m_name);
    if (!store->KeyExists(key)) return AcadApp::eNoApplication;
    DWORD reason = 0;
    store->GetString(key, "Module", &m_module);
    store->GetString(key, "Description", &m_desc);
    // A record without a LoadReason leaves the object's present reason in place.
    if (store->GetInt(key, "LoadReason", &reason)) m_reason = int(reason);
    return AcadApp::eOk;
}

AcadApp::ErrorStatus AcadAppInfo::writeToRegistry() {
    if (m_name.empty()) return AcadApp::eNoApplication;
    auto store = CSettingsStore::ForCurrentUser();
    std::string key = appKey(m_name);
    // Stops at the first value that can't be written; values written before it stay in the store.
    if (store->SetString(key, "Module", m_module) != ERROR_SUCCESS ||
        store->SetString(key, "Description", m_desc) != ERROR_SUCCESS ||
        store->SetInt(key, "LoadReason", DWORD(m_reason)) != ERROR_SUCCESS)
        return AcadApp::eRegistryError;
    return AcadApp::eOk;
}

bool AcadAppInfo::writeCommandNameToRegistry(const char* globalName, const char* localName) {
    if (m_name.empty() || !globalName || !*globalName) return false;
    return CSettingsStore::ForCurrentUser()->SetString(appKey(m_name) + "\\Commands", globalName,
                                                       localName && *localName ? localName : globalName) ==
           ERROR_SUCCESS;
}

bool AcadAppInfo::writeGroupNameToRegistry(const char* group) {
    if (m_name.empty() || !group || !*group) return false;
    return CSettingsStore::ForCurrentUser()->SetString(appKey(m_name) + "\\Groups", group, group) == ERROR_SUCCESS;
}

bool AcadAppInfo::delFromRegistry() {
    // With an empty name the key would be the Applications folder that holds the records of all
    // modules, so this check keeps them from being deleted.
    if (m_name.empty()) return false;
    return CSettingsStore::ForCurrentUser()->DeleteKey(appKey(m_name)) == ERROR_SUCCESS;
}
