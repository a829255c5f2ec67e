// The running host: its documents, command line, modules and selection sets
// in one session, what the acadhost program and the tests run. The functions
// of aced.h, acrx.h and acdb.h work on the current session.
//
// Input: the command line reads what a command asks for from an input
// source: the script runner, the display's command line box or a test's
// list. The display side joins through IAcadHostWindows (frame, view,
// message boxes, the wait of a modal loop); without it the session is
// headless: a view of screenSize pixels that is never painted, alerts and
// questions only in the history (questions answered No).
//
// History: every prompt with the input that answered it ("Command: ZOOM"),
// and every message, alert and box text, one entry a line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/acadhost/aced.h"

#include "wintypes.h"

class CMDIFrameWnd;
class CView;
class CWnd;

struct AcadInput {
    enum Kind {
        Line,    // text typed and ended by Enter (empty: Enter alone)
        Cancel,  // Escape
        Idle,    // nothing typed; the source did other work (the session looks at posted text)
        End,     // no more input
    };
    Kind kind = End;
    std::string text;
};

class IAcadInputSource {
public:
    virtual ~IAcadInputSource() = default;
    // The answer to a prompt (shown in the history once answered).
    virtual AcadInput Next(const std::string& prompt) = 0;
};

// The display side: frame, view and boxes. Defaults are headless.
class IAcadHostWindows {
public:
    virtual ~IAcadHostWindows() = default;
    virtual CMDIFrameWnd* Frame() { return nullptr; }
    virtual CView* DrawingView() { return nullptr; }
    // The view's size in pixels changed or a document became current.
    virtual void ViewChanged() {}
    // Repaint (redraw flag 4, REDRAW, REGEN).
    virtual void Redraw(bool regen) {}
    virtual void Alert(const std::string& text) {}
    // A script's display directive (click, rclick, move, drag, key, set,
    // press, shot) with its words; false with a reason when it cannot be done
    // (headless: none can; the script runner shoots the view off screen
    // itself when there are no windows).
    virtual bool ScriptDirective(const std::string& name, const std::vector<std::string>& args, std::string& error) {
        error = "!" + name + " needs the display";
        return false;
    }
    // A script's wait: the display runs its timers and input meanwhile.
    virtual void Wait(int milliseconds) {}
    // Input the display took while no prompt asked (a point clicked in the
    // view while a script's prompt waits); a prompt takes it first.
    virtual bool TakeInput(AcadInput& in) { return false; }
};

struct AcadModuleInfo {
    std::string name;  // file name without folder and extension
    std::string path;
    bool locked = true;
    bool mdiAware = false;
    bool builtIn = false;
};

struct AcadCommandInfo {
    std::string group, globalName, localName;
    int flags = 0;
};

class CAcadSession {
public:
    CAcadSession();
    ~CAcadSession();  // Close()
    // The host's end: closes every document (questions answered No), then
    // unloads every module (kUnloadAppMsg). The history stays.
    void Close();
    CAcadSession(const CAcadSession&) = delete;
    CAcadSession& operator=(const CAcadSession&) = delete;
    static CAcadSession* Current();

    void SetInput(IAcadInputSource* input) { m_input = input; }
    void SetWindows(IAcadHostWindows* windows) { m_windows = windows; }
    IAcadHostWindows* Windows() const { return m_windows; }
    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return m_screenW; }
    int ScreenHeight() const { return m_screenH; }
    // The settings key of the host ("Software\acadhost" by default).
    void SetSettingsRoot(const std::string& key) { m_settingsRoot = key; }
    const std::string& SettingsRoot() const { return m_settingsRoot; }

    // Loads the modules registered to load at start (load reason bit 2).
    void LoadStartupModules();

    // Documents.
    // A new document of a drawing (nullptr: a new empty drawing); the
    // modules hear kLoadDwgMsg. nullptr with the reason in the history.
    AcApDocument* OpenDocument(const std::string& path);
    void CloseDocument(AcApDocument* doc);
    AcApDocument* CurrentDocument() const;
    void SetCurrentDocument(AcApDocument* doc);
    const std::vector<std::unique_ptr<AcApDocument>>& Documents() const { return m_docs; }

    // The command line. A line typed at the "Command:" prompt (or into the
    // prompt of the running command when one is waiting, which only happens
    // through the input source). Runs posted text afterwards.
    void TypeLine(const std::string& line);
    void Cancel();
    // Runs posted text until none is left (each piece after the command it
    // follows has ended).
    void RunPosted();
    bool CommandActive() const { return m_commandDepth > 0; }
    const std::vector<std::string>& History() const { return m_history; }
    void AddHistory(const std::string& line);
    // How often the view was asked to redraw (flag 4, REDRAW, REGEN).
    int RedrawCount() const { return m_redraws; }

    // The prompt of a command: the next word given ahead (by acedCommand,
    // the rest of a typed or posted line), else the input source. A blank
    // ends an answer as Enter does, unless the prompt takes a whole line (a
    // file name). A point is "x,y[,z]" in drawing units.
    AcadInput Prompt(const std::string& prompt, bool wholeLine = false);
    static bool ParsePoint(const std::string& text, AcGePoint3d& p);

    // Modules.
    std::vector<AcadModuleInfo> Modules() const;
    // The commands the modules registered, in their order (ARX C lists them).
    std::vector<AcadCommandInfo> Commands() const;
    // How many editor reactors the modules have added.
    int EditorReactorCount() const;
    bool LoadModule(const std::string& path, bool printit);
    bool UnloadModule(const std::string& nameOrFile, bool printit);
    // Locks or unlocks a loaded module as the dynamic linker does for its
    // own calls (tests); false when none of the name is loaded.
    bool SetModuleLocked(const std::string& nameOrFile, bool locked);

    // The view of the current document.
    AcGePoint3d ViewCentre() const;
    double ViewSize() const;
    void SetView(const AcGePoint3d& centre, double size);
    void ZoomWindow(const AcGePoint3d& a, const AcGePoint3d& b);
    void ZoomExtents();

    // Paints the current document's view (ViewCentre, ViewSize) on white
    // into the rectangle 0, 0, width, height of dc: cadkit's renderer, each
    // loaded image definition's pixels as they are in memory. False without
    // a document or when the renderer failed (the reason in the history).
    bool PaintView(HDC dc, int width, int height);
    // The view painted off screen at the screen size into a PNG file (the
    // headless !shot); false with the reason.
    bool SaveViewPng(const std::string& path, std::string& error);

    // Runs a command now (its inputs through Prompt); false for an unknown name.
    bool RunCommand(const std::string& typed);

    // What aced.h and acrx.h reach (the session's own objects).
    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    friend struct Impl;
    void RunBuiltin(const std::string& name);
    void Idle();

    std::unique_ptr<Impl> m_impl;
    IAcadInputSource* m_input = nullptr;
    IAcadHostWindows* m_windows = nullptr;
    std::vector<std::unique_ptr<AcApDocument>> m_docs;
    AcApDocument* m_current = nullptr;
    std::vector<std::string> m_history;
    std::string m_settingsRoot = "Software\\acadhost";
    int m_screenW = 800, m_screenH = 600;
    int m_commandDepth = 0;
    int m_redraws = 0;
    CAcadSession* m_previous = nullptr;
};

CMDIFrameWnd* acedGetAcadFrame();
CView* acedGetAcadDwgView();
