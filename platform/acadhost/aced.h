// The host's editor side for modules: commands, the command line, system
// variables, alerts and messages, documents and their locks, selection sets
// and the editor's reactors. The functions work on the running session
// (acadhost.h); without one they fail (RTERROR, eNotApplicable, nullptr).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/acadhost/acdb.h"
#include "platform/acadhost/acrx.h"

// --- result codes and lists ------------------------------------------------------

#define RTNONE 5000
#define RTREAL 5001
#define RTPOINT 5002
#define RTSHORT 5003
#define RTANG 5004
#define RTSTR 5005
#define RTENAME 5006
#define RTPICKS 5007
#define RTORINT 5008
#define RT3DPOINT 5009
#define RTLONG 5010
#define RTDXF0 5020

#define RTNORM 5100
#define RTERROR (-5001)
#define RTCAN (-5002)
#define RTREJ (-5003)

struct resbuf {
    resbuf* rbnext = nullptr;
    short restype = RTNONE;
    union {
        double rreal;
        double rpoint[3];
        short rint;
        char* rstring;
        int64_t rlname[2];
        int32_t rlong;
    } resval{};
};

// A list of (type, value) pairs ended by 0 or RTNONE: RTSTR and RTDXF0 take
// const char*, RTREAL double, RTSHORT int, RTLONG int32_t, RTPOINT and
// RT3DPOINT const double*. The caller frees it with acutRelRb.
resbuf* acutBuildList(int rtype, ...);
int acutRelRb(resbuf* rb);
int acutNewString(const char* text, char*& out);
// A line of the history (printf form).
int acutPrintf(const char* format, ...);

// --- commands --------------------------------------------------------------------

#define ACRX_CMD_MODAL 0
#define ACRX_CMD_TRANSPARENT 1
#define ACRX_CMD_USEPICKSET 2
#define ACRX_CMD_REDRAW 4
#define ACRX_CMD_NOPERSPECTIVE 8
#define ACRX_CMD_NOTILEMODE 16
#define ACRX_CMD_NOPAPERSPACE 64

using AcRxFunctionPtr = void (*)();
class AcEdUIContext;
class AcEdCommand;

class AcEdCommandStack : public AcRxObject {
public:
    // Names compare without case; a typed "_NAME" is the global name, a plain
    // one the local name. eDuplicateKey for a global name the group has.
    virtual Acad::ErrorStatus addCommand(const char* group, const char* globalName, const char* localName, int flags,
                                         AcRxFunctionPtr function, AcEdUIContext* context = nullptr, int fcode = -1,
                                         void* resourceHandle = nullptr, AcEdCommand** cmd = nullptr) = 0;
    virtual Acad::ErrorStatus removeCmd(const char* group, const char* globalName) = 0;
    virtual Acad::ErrorStatus removeGroup(const char* group) = 0;
    static AcEdCommandStack* cast(AcRxObject* obj) { return dynamic_cast<AcEdCommandStack*>(obj); }
};
AcEdCommandStack* acedRegCmdsPtr();
#define acedRegCmds acedRegCmdsPtr()

// Queued text for the command line, run once the current command has ended:
// a blank or a CR ends a name, tab and backspace on an empty line do
// nothing; the text "CANCELCMD" cancels the running command.
int acedPostCommand(const char* text);
// Runs a command at once with its input: (type, value) pairs as for
// acutBuildList, ended by RTNONE; e.g. RTSTR, "_zoom", RTSTR, "w", RTPOINT, p1,
// RTPOINT, p2, RTNONE. RTNORM, RTCAN, or RTERROR for an unknown command.
int acedCommand(int rtype, ...);
// System variables: SCREENSIZE (RTPOINT, pixels), VIEWCTR (RT3DPOINT),
// VIEWSIZE (RTREAL), LUPREC, LUNITS, CMDECHO, TILEMODE (RTSHORT).
int acedGetVar(const char* name, resbuf* result);
int acedSetVar(const char* name, const resbuf* value);
int acedAlert(const char* text);
int acedRedraw(const ads_name ent, int mode);

// --- selection -------------------------------------------------------------------

// mode nullptr: interactive ("Select objects:": a point picks, W a window,
// ALL everything of the current space, Enter ends; RTCAN on Escape, RTERROR
// when nothing was picked or the input ended); "X": every entity of the
// drawing that passes the filter (RTDXF0 names kinds, "IMAGE,LINE" several).
int acedSSGet(const char* mode, const void* pt1, const void* pt2, const resbuf* filter, ads_name ss);
int acedSSLength(const ads_name ss, int32_t* length);
int acedSSName(const ads_name ss, int32_t index, ads_name entity);
int acedSSFree(const ads_name ss);
// The ids of the last set acedSSGet made.
Acad::ErrorStatus acedGetCurrentSelectionSet(AcDbObjectIdArray& ids);

// --- the editor's reactors ---------------------------------------------------------

class AcEditorReactor {
public:
    virtual ~AcEditorReactor() = default;
    virtual void databaseToBeDestroyed(AcDbDatabase* db) {}
    virtual void beginSave(AcDbDatabase* db, const char* intendedName) {}
    virtual void saveComplete(AcDbDatabase* db, const char* actualName) {}
    virtual void commandWillStart(const char* cmd) {}
    virtual void commandEnded(const char* cmd) {}
    virtual void commandCancelled(const char* cmd) {}
    virtual void commandFailed(const char* cmd) {}
};
class AcEditorReactor2 : public AcEditorReactor {};

class AcEditor : public AcRxObject {
public:
    virtual void addReactor(AcEditorReactor* reactor) = 0;
    virtual void removeReactor(AcEditorReactor* reactor) = 0;
    static AcEditor* cast(AcRxObject* obj) { return dynamic_cast<AcEditor*>(obj); }
};
AcEditor* acedEditorPtr();
#define acedEditor acedEditorPtr()

// --- documents -------------------------------------------------------------------

namespace AcAp {
enum DocLockMode { kNone = 0, kAutoWrite = 1, kNotLocked = 2, kWrite = 4, kProtectedAutoWrite = 8, kRead = 32 };
}  // namespace AcAp

class AcApDocument {
public:
    AcDbDatabase* database() const { return m_db.get(); }
    const char* fileName() const { return m_db->fileName().c_str(); }
    AcAp::DocLockMode lockMode() const { return m_writeLocks > 0 ? AcAp::kWrite : AcAp::kNotLocked; }
    int writeLocks() const { return m_writeLocks; }

private:
    friend class CAcadSession;
    explicit AcApDocument(std::unique_ptr<AcDbDatabase> db);
    std::unique_ptr<AcDbDatabase> m_db;
    int m_writeLocks = 0;
    // The document's view: centre and height in drawing units.
    AcGePoint3d m_viewCentre;
    double m_viewSize = 1;
};

class AcApDocManager : public AcRxObject {
public:
    virtual AcApDocument* curDocument() const = 0;
    virtual AcApDocument* mdiActiveDocument() const = 0;
    virtual int documentCount() const = 0;
    // Locks nest; kWrite lets write opens happen outside a command.
    virtual Acad::ErrorStatus lockDocument(AcApDocument* doc, AcAp::DocLockMode mode = AcAp::kWrite,
                                           const char* globalCmdName = nullptr, const char* localCmdName = nullptr,
                                           bool prompt = true) = 0;
    virtual Acad::ErrorStatus unlockDocument(AcApDocument* doc) = 0;
};
AcApDocManager* acDocManagerPtr();
#define acDocManager acDocManagerPtr()
// The working database (the current document's).
AcDbDatabase* acdbCurDwg();
class AcDbHostApplicationServices {
public:
    AcDbDatabase* workingDatabase() const { return acdbCurDwg(); }
};
AcDbHostApplicationServices* acdbHostApplicationServices();
