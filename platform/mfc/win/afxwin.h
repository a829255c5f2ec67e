// The window framework: command targets with message maps, command routing,
// the application message queue with timers and idle processing, windows kept
// as a tree of states behind HWND handles, painting into device contexts of
// the drawing layer, the resource tables, the application, documents, views
// and frames.
//
// A window's state (id, text, rectangle, style, children, control data) lives
// behind its HWND; CWnd objects are wrappers attached to a handle, so a member
// control attached with DDX_Control or SubclassDlgItem sees the same state as
// the window the dialog made from its template. Nothing here needs a display:
// the display backend (platform/display) mirrors the tree into native windows
// and turns native input into the messages below; tests drive the same entry
// points (the AfxUser* functions).
#pragma once

#include <utility>
#include <vector>

#include "afx.h"
#include "afxmsg.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/icon.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;
class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
class CWinApp;
class CDdeServer;
class CScrollBar;
class CImageList;
class CControlBar;
struct AFX_WNDSTATE;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt{};
};
using LPMSG = MSG*;

struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
using LPNMHDR = NMHDR*;

struct CREATESTRUCT {
    LPVOID lpCreateParams = nullptr;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    int cy = 0, cx = 0, y = 0, x = 0;
    LONG style = 0;
    LPCTSTR lpszName = nullptr;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() {}
};

class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException() = default;
};
[[noreturn]] void AfxThrowUserException();

// ---------------------------------------------------------------------------
// Message maps. An entry names a message (WM_COMMAND for commands and control
// notifications, WM_NOTIFY for notifications), a notification code, an id
// range and a thunk that unpacks the arguments and calls the handler.

struct AFX_CALL {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;
    int nCode = 0;
    void* pExtra = nullptr;
    LRESULT result = 0;
};
using AFX_THUNK = bool (*)(CCmdTarget* target, AFX_CALL& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    int nCode;
    UINT nID;
    UINT nLastID;
    AFX_THUNK pfn;
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Internal codes of command routing.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)

struct AFX_NOTIFY {
    LRESULT* pResult = nullptr;
    NMHDR* pNMHDR = nullptr;
};

struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

#define DECLARE_MESSAGE_MAP()                                \
protected:                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();            \
    const AFX_MSGMAP* GetMessageMap() const override;        \
                                                             \
protected:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                     \
    {0, 0, 0, 0, nullptr}                                                     \
    }                                                                         \
    ;                                                                         \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                              \
    }

#define AFX_T(expr) [](CCmdTarget* t_, AFX_CALL& c_) -> bool { auto* p_ = static_cast<ThisClass*>(t_); (void)p_; (void)c_; expr; return true; }

// Commands: memberFxn is &CClass::OnSomething.
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), AFX_T((p_->*memberFxn)())},
#define ON_COMMAND_EX(id, memberFxn) \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), [](CCmdTarget* t_, AFX_CALL& c_) -> bool { return (static_cast<ThisClass*>(t_)->*memberFxn)(c_.nID) != FALSE; }},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), [](CCmdTarget* t_, AFX_CALL& c_) -> bool { return (static_cast<ThisClass*>(t_)->*memberFxn)(c_.nID) != FALSE; }},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), AFX_T((p_->*memberFxn)(c_.nID))},
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(id), AFX_T((p_->*memberFxn)(static_cast<CCmdUI*>(c_.pExtra)))},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(idLast), AFX_T((p_->*memberFxn)(static_cast<CCmdUI*>(c_.pExtra)))},
#define ON_CONTROL(code, id, memberFxn) {WM_COMMAND, static_cast<int>(code), static_cast<UINT>(id), static_cast<UINT>(id), AFX_T((p_->*memberFxn)())},
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
    {WM_COMMAND, static_cast<int>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), AFX_T((p_->*memberFxn)(c_.nID))},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
// Notifications: memberFxn(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn) \
    {WM_NOTIFY, static_cast<int>(code), static_cast<UINT>(id), static_cast<UINT>(id), AFX_T((p_->*memberFxn)(static_cast<NMHDR*>(c_.pExtra), &c_.result))},
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn) \
    {WM_NOTIFY, static_cast<int>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), AFX_T((p_->*memberFxn)(c_.nID, static_cast<NMHDR*>(c_.pExtra), &c_.result))},
// Any message: LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) {static_cast<UINT>(message), 0, 0, 0, AFX_T(c_.result = (p_->*memberFxn)(c_.wParam, c_.lParam))},
// A message whose number is a UINT variable filled by RegisterWindowMessage.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    {0xC000, 0, 0, 0, [](CCmdTarget* t_, AFX_CALL& c_) -> bool { if (c_.message != (nMessageVariable)) return false; c_.result = (static_cast<ThisClass*>(t_)->*memberFxn)(c_.wParam, c_.lParam); return true; }},

#define AFX_WM(msg, expr) {static_cast<UINT>(msg), 0, 0, 0, AFX_T(expr)},
#define AFX_PT_ CPoint(GET_X_LPARAM(c_.lParam), GET_Y_LPARAM(c_.lParam))
#define ON_WM_CREATE() AFX_WM(WM_CREATE, c_.result = p_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(c_.lParam)))
#define ON_WM_DESTROY() AFX_WM(WM_DESTROY, p_->OnDestroy())
#define ON_WM_CLOSE() AFX_WM(WM_CLOSE, p_->OnClose())
#define ON_WM_PAINT() AFX_WM(WM_PAINT, p_->OnPaint())
#define AFX_WM_CTLCOLOR_(msg, kind) \
    AFX_WM(msg, c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), \
                                                                      CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), kind)))
// Every WM_CTLCOLOR* message to HBRUSH OnCtlColor(CDC*, CWnd* control, UINT CTLCOLOR_*).
#define ON_WM_CTLCOLOR()                                                                                      \
    AFX_WM_CTLCOLOR_(WM_CTLCOLORMSGBOX, CTLCOLOR_MSGBOX) AFX_WM_CTLCOLOR_(WM_CTLCOLOREDIT, CTLCOLOR_EDIT)     \
    AFX_WM_CTLCOLOR_(WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX) AFX_WM_CTLCOLOR_(WM_CTLCOLORBTN, CTLCOLOR_BTN)     \
    AFX_WM_CTLCOLOR_(WM_CTLCOLORDLG, CTLCOLOR_DLG) AFX_WM_CTLCOLOR_(WM_CTLCOLORSCROLLBAR, CTLCOLOR_SCROLLBAR) \
    AFX_WM_CTLCOLOR_(WM_CTLCOLORSTATIC, CTLCOLOR_STATIC)
#define ON_WM_ERASEBKGND() AFX_WM(WM_ERASEBKGND, c_.result = p_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam))))
#define ON_WM_SIZE() AFX_WM(WM_SIZE, p_->OnSize(static_cast<UINT>(c_.wParam), LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_MOVE() AFX_WM(WM_MOVE, p_->OnMove(GET_X_LPARAM(c_.lParam), GET_Y_LPARAM(c_.lParam)))
#define ON_WM_TIMER() AFX_WM(WM_TIMER, p_->OnTimer(static_cast<UINT_PTR>(c_.wParam)))
#define ON_WM_MOUSEMOVE() AFX_WM(WM_MOUSEMOVE, p_->OnMouseMove(static_cast<UINT>(c_.wParam), AFX_PT_))
#define ON_WM_LBUTTONDOWN() AFX_WM(WM_LBUTTONDOWN, p_->OnLButtonDown(static_cast<UINT>(c_.wParam), AFX_PT_))
#define ON_WM_LBUTTONUP() AFX_WM(WM_LBUTTONUP, p_->OnLButtonUp(static_cast<UINT>(c_.wParam), AFX_PT_))
#define ON_WM_LBUTTONDBLCLK() AFX_WM(WM_LBUTTONDBLCLK, p_->OnLButtonDblClk(static_cast<UINT>(c_.wParam), AFX_PT_))
#define ON_WM_RBUTTONDOWN() AFX_WM(WM_RBUTTONDOWN, p_->OnRButtonDown(static_cast<UINT>(c_.wParam), AFX_PT_))
#define ON_WM_RBUTTONUP() AFX_WM(WM_RBUTTONUP, p_->OnRButtonUp(static_cast<UINT>(c_.wParam), AFX_PT_))
#define ON_WM_MBUTTONDOWN() AFX_WM(WM_MBUTTONDOWN, p_->OnMButtonDown(static_cast<UINT>(c_.wParam), AFX_PT_))
#define ON_WM_MBUTTONUP() AFX_WM(WM_MBUTTONUP, p_->OnMButtonUp(static_cast<UINT>(c_.wParam), AFX_PT_))
#define ON_WM_MOUSEWHEEL() \
    AFX_WM(WM_MOUSEWHEEL, c_.result = p_->OnMouseWheel(LOWORD(c_.wParam), static_cast<short>(HIWORD(c_.wParam)), AFX_PT_))
#define ON_WM_MOUSELEAVE() AFX_WM(WM_MOUSELEAVE, p_->OnMouseLeave())
#define ON_WM_CAPTURECHANGED() AFX_WM(WM_CAPTURECHANGED, p_->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam))))
#define ON_WM_KEYDOWN() AFX_WM(WM_KEYDOWN, p_->OnKeyDown(static_cast<UINT>(c_.wParam), LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_KEYUP() AFX_WM(WM_KEYUP, p_->OnKeyUp(static_cast<UINT>(c_.wParam), LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_CHAR() AFX_WM(WM_CHAR, p_->OnChar(static_cast<UINT>(c_.wParam), LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_SETCURSOR()                                                                                   \
    AFX_WM(WM_SETCURSOR, c_.result = p_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)), \
                                                     LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_MOUSEACTIVATE()                                                                                        \
    AFX_WM(WM_MOUSEACTIVATE, c_.result = p_->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)), \
                                                             LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_CONTEXTMENU() AFX_WM(WM_CONTEXTMENU, p_->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)), AFX_PT_))
#define ON_WM_SETFOCUS() AFX_WM(WM_SETFOCUS, p_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam))))
#define ON_WM_KILLFOCUS() AFX_WM(WM_KILLFOCUS, p_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam))))
#define ON_WM_ACTIVATE() \
    AFX_WM(WM_ACTIVATE, p_->OnActivate(LOWORD(c_.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), HIWORD(c_.wParam)))
#define ON_WM_SHOWWINDOW() AFX_WM(WM_SHOWWINDOW, p_->OnShowWindow(static_cast<BOOL>(c_.wParam), static_cast<UINT>(c_.lParam)))
#define ON_WM_HSCROLL()                                                                                 \
    AFX_WM(WM_HSCROLL, p_->OnHScroll(LOWORD(c_.wParam), static_cast<short>(HIWORD(c_.wParam)),          \
                                     reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)))))
#define ON_WM_VSCROLL()                                                                                 \
    AFX_WM(WM_VSCROLL, p_->OnVScroll(LOWORD(c_.wParam), static_cast<short>(HIWORD(c_.wParam)),          \
                                     reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)))))
#define ON_WM_MDIACTIVATE()                                                                             \
    AFX_WM(WM_MDIACTIVATE, p_->OnMDIActivate(static_cast<BOOL>(c_.wParam),                              \
                                             CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), nullptr))
#define ON_WM_DRAWITEM() \
    AFX_WM(WM_DRAWITEM, p_->OnDrawItem(static_cast<int>(c_.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(c_.lParam)))
#define ON_WM_MEASUREITEM() \
    AFX_WM(WM_MEASUREITEM, p_->OnMeasureItem(static_cast<int>(c_.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(c_.lParam)))
#define ON_WM_DROPFILES() AFX_WM(WM_DROPFILES, p_->OnDropFiles(reinterpret_cast<HANDLE>(c_.wParam)))

#define afx_msg

UINT RegisterWindowMessage(LPCTSTR lpString);

// ---------------------------------------------------------------------------

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // Routes a command (nCode CN_COMMAND), an update (CN_UPDATE_COMMAND_UI,
    // pExtra is the CCmdUI) or a notification through this target's map.
    // With pHandlerInfo the handler is only looked for, not called.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    void BeginWaitCursor();
    void EndWaitCursor();

    // Looks up an entry of the maps for a message (not commands).
    BOOL DispatchMapMessage(AFX_CALL& call);
    // Whether the maps have an entry of their own for the message (not a
    // command or notification).
    BOOL HandlesMessage(UINT message) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE) { SetCheck(bOn ? 1 : 0); }
    virtual void SetText(LPCTSTR lpszText);

    // Asks the target (and what it routes to) for the state; with
    // bDisableIfNoHndler a command nobody handles is disabled, and one whose
    // update handler ran without deciding the enabled state is enabled.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;
};

// A CCmdUI that keeps what the handler said (tests, models).
class CCmdUIState : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override { m_bEnabled = bOn; m_bEnableChanged = TRUE; }
    void SetCheck(int nCheck = 1) override { m_nCheck = nCheck; }
    void SetText(LPCTSTR lpszText) override { m_strText = lpszText; m_bTextSet = TRUE; }
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    CString m_strText;
    BOOL m_bTextSet = FALSE;
};

// ---------------------------------------------------------------------------
// Resources: string table, dialog templates, menus and images by id. The
// program registers its resources at start; all lookups go through here.

enum class AfxCtl {
    Static, Edit, Button, CheckBox, RadioButton, GroupBox, ComboBox, ListBox, Slider, Progress,
    ScrollBar, Spin, ListCtrl, TreeCtrl, TabCtrl, Custom
};

struct AFX_DLGITEM {
    int id = 0;
    AfxCtl kind = AfxCtl::Static;
    CString text;
    DWORD style = 0;   // WS_* and the control's own styles; WS_VISIBLE is added unless hidden is set
    CRect rect;        // dialog units
    bool hidden = false;
    bool disabled = false;
    CString className;  // Custom controls
    DWORD exStyle = 0;  // WS_EX_*
};

// A template item at (x, y), w x h dialog units.
inline AFX_DLGITEM AfxDlgItem(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0,
                              bool hidden = false, DWORD exStyle = 0) {
    AFX_DLGITEM it;
    it.id = id;
    it.kind = kind;
    it.text = text;
    it.rect = CRect(x, y, x + w, y + h);
    it.style = style;
    it.hidden = hidden;
    it.exStyle = exStyle;
    return it;
}

struct AFX_DLGTEMPLATE {
    UINT id = 0;
    CString caption;
    CString fontFace = "MS Shell Dlg";
    int fontSize = 8;
    CSize size;   // dialog units
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    std::vector<AFX_DLGITEM> items;
    const AFX_DLGITEM* Find(int itemId) const;
};

struct AFX_MENUITEM {
    UINT id = 0;          // 0 with an empty text: separator
    CString text;
    std::vector<AFX_MENUITEM> popup;  // non-empty: a submenu
    bool IsSeparator() const { return id == 0 && text.IsEmpty() && popup.empty(); }
};

// Accelerator tables: a key with its modifiers stands for a command. An
// entry with FVIRTKEY names a virtual key and matches WM_KEYDOWN (and
// WM_SYSKEYDOWN) with exactly the modifiers it gives; one without names a
// character and matches WM_CHAR (with Alt held when it gives FALT).
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
struct ACCEL {
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};
MORVALEN_DECLARE_HANDLE(HACCEL);

class CResourceTable {
public:
    CResourceTable();
    ~CResourceTable();
    CResourceTable(const CResourceTable&) = delete;
    CResourceTable& operator=(const CResourceTable&) = delete;

    void AddString(UINT id, const CString& text);
    bool GetString(UINT id, CString* out) const;
    void AddDialog(const AFX_DLGTEMPLATE& tpl);
    const AFX_DLGTEMPLATE* GetDialog(UINT id) const;
    // The ids of this table's own dialog templates, ascending.
    std::vector<UINT> DialogIds() const;
    void AddMenu(UINT id, const std::vector<AFX_MENUITEM>& items);
    const std::vector<AFX_MENUITEM>* GetMenu(UINT id) const;
    void AddAccelerators(UINT id, const std::vector<ACCEL>& entries);
    const std::vector<ACCEL>* GetAccelerators(UINT id) const;
    // Bitmaps, icons and cursors as PNG files.
    void AddImage(UINT id, const CString& pngPath);
    bool GetImagePath(UINT id, CString* out) const;
    void Clear();

private:
    struct Tables;   // the tables by id, defined in afxcmd.cpp
    Tables* t_;      // owned
};
CResourceTable& AfxGetResources();
BOOL AfxLoadString(UINT nID, CString& rString);
// The string of the table, or the fallback when the table has none.
inline CString AfxLoadStringOr(UINT nID, LPCTSTR fallback) {
    CString s;
    return AfxLoadString(nID, s) ? s : CString(fallback);
}

// A string of the string table with a flag telling whether it was found.
class CResString : public CString {
public:
    explicit CResString(UINT nID) { m_bFound = AfxLoadString(nID, *this); }
    BOOL m_bFound = FALSE;
    BOOL IsFound() const { return m_bFound; }
};

// Dialog units of a template's font to pixels: a horizontal unit is a quarter
// of the dialog font's average character width, a vertical one an eighth of its
// height. The base units are those of the font the display draws dialogs in
// (CWndBackend::DialogBaseUnits), 6 x 13 pixels without a display.
CRect AfxDialogUnitsToPixels(const CRect& du);

// Texts in the font the display draws controls in (CWndBackend::DialogFont).
// A control's text needs its widest line plus what the control draws beside
// it: a push button's frame, a check box's or radio button's indicator, a
// tab's or a column header's padding. Without a display font nothing is
// measured (0) and nothing grows.
enum class AfxTextPart { Plain, PushButton, CheckBox, Tab, ColumnHeader };
int AfxTextNeed(AfxTextPart part, const CString& text);
// The text as the control shows it: a multi-line button's broken at blanks
// into lines that fit its width (in the display's font; unbroken without one).
CString AfxShownText(HWND ctl);
// The part a control's text is drawn in; Plain also for controls without one.
AfxTextPart AfxTextPartOf(HWND ctl);
// A text that does not fit its control after layout: the control (for a
// column header the list), the text, the pixels it needs and has; or a text
// drawn over the text of a sibling (covers, need and width are then 0).
struct AFX_TEXTOVERFLOW {
    HWND ctl = nullptr;
    AfxTextPart part = AfxTextPart::Plain;
    CString text;
    int need = 0, width = 0;
    HWND covers = nullptr;
};
// Where a list box row draws the pieces of its text between tabs, in pixels
// from the row's text start: with LBS_USETABSTOPS each piece after a tab
// starts at the first tab stop past the end of the piece before it, the stops
// 32 dialog units apart (8 average characters); without it a tab is no stop
// and the pieces follow each other. Measured in the display's font.
std::vector<int> AfxTabbedTextStarts(HWND listBox, const CString& row);
// Every static text, button, check box, radio button, tab label and column
// header under root (root included) whose text is wider than its room, and
// every such text drawn over a sibling's; and every list box row whose pieces
// between tabs do not start where the first row's start (its columns out of
// line), or that has tabs in a list without tab stops.
std::vector<AFX_TEXTOVERFLOW> AfxFindTextOverflows(HWND root);
// Grows each such control of a dialog to the width its text needs, by the
// way the text is aligned: a right-aligned text to the left, a centred one
// (push buttons) on both sides, the others to the right.
void AfxGrowToTexts(HWND dialog);

// ---------------------------------------------------------------------------
// The keyboard. The key state comes from the key hook (platform/mfc/win/winhooks.h)
// when one is set, else from the key and mouse messages the framework has seen.
// The same state answers the platform's GetAsyncKeyState (winapi.h), whose bit 0
// tells that the key went down since the last GetAsyncKeyState of that key.

SHORT GetKeyState(int nVirtKey);
void MessageBeep(UINT uType);
int AfxGetBeepCount();

// ---------------------------------------------------------------------------
// System colours (the light default scheme; COLOR_BTNFACE is the dialog face).
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
DWORD GetSysColor(int nIndex);   // 0 for an index not kept

// ---------------------------------------------------------------------------
// Window procedures. Every window starts with the framework's procedure
// (AfxWndProc: the CWnd's WindowProc); SetWindowLongPtr(GWLP_WNDPROC) puts
// another in front, which passes what it does not answer on with
// CallWindowProc to the procedure it replaced. Every message sent or
// dispatched to the window goes through the installed procedure. GWLP_USERDATA
// is one value kept for whoever installed a procedure.
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
#define GWLP_WNDPROC (-4)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// 0 with ERROR_INVALID_HANDLE for a window that does not exist, ERROR_INVALID_INDEX for an index not kept.
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong);   // returns the previous value
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The background a control's parent gives it (WM_CTLCOLOR* of the control's
// kind sent to the parent): the brush (null: the default look) and whether
// its text is drawn transparently. The display asks this before it draws.
struct AFX_CTLCOLOR {
    HBRUSH brush = nullptr;
    bool transparent = false;
};
AFX_CTLCOLOR AfxQueryCtlColor(HWND hCtl);
// The colour of a dialog's or window's own background: WM_ERASEBKGND drawn
// into a one-pixel-wide context of the client size, read at the centre.
COLORREF AfxQueryBackgroundColor(HWND hWnd);

// Deferred positioning: the moves are collected and made together by
// EndDeferWindowPos (in the order given). A window that is gone by then is skipped.
MORVALEN_DECLARE_HANDLE(HDWP);
HDWP BeginDeferWindowPos(int nNumWindows);
HDWP DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT uFlags);
BOOL EndDeferWindowPos(HDWP hWinPosInfo);

// Monitors: the display's screens (CWndBackend::Monitors), without a display
// one 1920 x 1080 screen whose work area is the whole screen.
MORVALEN_DECLARE_HANDLE(HMONITOR);
#define MONITOR_DEFAULTTONULL 0x0
#define MONITOR_DEFAULTTOPRIMARY 0x1
#define MONITOR_DEFAULTTONEAREST 0x2
#define MONITORINFOF_PRIMARY 0x1
struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    RECT rcMonitor{};
    RECT rcWork{};
    DWORD dwFlags = 0;
};
using LPMONITORINFO = MONITORINFO*;
struct AFX_MONITOR {
    CRect rect;
    CRect work;
    bool primary = false;
};
HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags);
HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags);   // the monitor that holds most of the rectangle
HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags);
BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi);
// The widths of a window's own scroll bars: SM_CXVSCROLL the vertical bar's,
// SM_CYHSCROLL the horizontal bar's height, as the display draws them; 0
// without a display (the bars then take no room from the client area) and
// for any other index.
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
int GetSystemMetrics(int nIndex);

// The display backend: native windows for the tree, waiting for native events.
class CWndBackend {
public:
    virtual ~CWndBackend() = default;
    virtual void OnCreate(HWND) {}
    virtual void OnDestroy(HWND) {}
    virtual void OnChanged(HWND) {}            // text, rectangle, style, visibility, control data
    virtual void OnInvalidate(HWND) {}
    // Painting into the window's surface ended; changed holds the client
    // rectangles it may have changed (the clip region of the painting DC), or
    // is null when any part may have changed.
    virtual void OnSurfaceChanged(HWND, const std::vector<RECT>* changed) {}
    virtual void OnFocus(HWND) {}              // the framework gave this window the focus
    virtual void OnModalStart(HWND) {}
    virtual void OnModalEnd(HWND) {}
    // A message was posted (possibly from another thread): wake the native loop.
    virtual void Wake() {}
    // Waits up to timeoutMs for native events and turns them into messages;
    // false when the display is gone.
    virtual bool WaitEvents(DWORD timeoutMs) = 0;
    virtual int MessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type) = 0;
    virtual void SetCursor(HCURSOR) {}
    // Average character width and height in pixels of the font dialogs are
    // shown in; an empty size keeps the framework's 6 x 13.
    virtual CSize DialogBaseUnits() { return CSize(0, 0); }
    // The pango description of that font ("Sans 10"); empty: texts are not
    // measured (no display).
    virtual CString DialogFont() { return CString(); }
    // The screens with their work areas; empty: one 1920 x 1080 screen.
    virtual std::vector<AFX_MONITOR> Monitors() { return {}; }
    // The thickness in pixels of the scroll bars the display shows beside a
    // window's client area (GetSystemMetrics).
    virtual int ScrollBarSize() { return 0; }
    // Sounds the display's bell (MessageBeep).
    virtual void Bell() {}
    virtual bool ClipboardSetText(const CString&) { return false; }
    virtual bool ClipboardGetText(CString*) { return false; }
};
void AfxSetBackend(CWndBackend* backend);
CWndBackend* AfxGetBackend();

// ---------------------------------------------------------------------------
// The message queue and timers.
//
// Every message taken from the queue carries its time stamp (the timer
// clock's milliseconds when it was posted or made) and the cursor position.
// Input (AfxUser* below) goes through the queue as well: each mouse and key
// message is taken at once, ahead of what was posted before it, so that the
// program sees input in the order the user gave it; the message hooks see it
// taken with PM_REMOVE before pre-translation and the window.

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
BOOL PeekMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg);
#define PM_NOREMOVE 0
#define PM_REMOVE 1
LRESULT DispatchMessage(const MSG* msg);
// Takes and dispatches one message (WM_TIMER and WM_PAINT are made when due);
// false when there was none. A WM_QUIT is left in the queue.
BOOL AfxPumpMessage();
// Dispatches everything that is due now (tests), returns the count.
int AfxPumpAll();
// A table of its own copy of the entries; destroyed with
// DestroyAcceleratorTable. nullptr for no entries.
HACCEL CreateAcceleratorTable(const ACCEL* pEntries, int nCount);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
// A new table with the entries of resource nID; nullptr when there is none.
HACCEL AfxLoadAccelerators(UINT nID);
// The entries of the table: their count, copied to pOut (up to nMax) when given.
int CopyAcceleratorTable(HACCEL hAccel, ACCEL* pOut, int nMax);
// A key message that matches an entry becomes WM_COMMAND (high word 1, the
// command id in the low word) sent to hWnd; TRUE when it did. A disabled
// window gets no command and the key goes on as it is.
int TranslateAccelerator(HWND hWnd, HACCEL hAccel, LPMSG pMsg);
// The timer clock in milliseconds; tests move it forward.
ULONGLONG AfxGetTimerClock();
void AfxAdvanceTimerClock(DWORD ms);
// A timer with a procedure is dispatched to the procedure (WM_TIMER's lParam)
// instead of the window. A thread timer (no window) needs one: SetTimer then
// ignores nIDEvent and returns a new id, or the id given again to change that
// timer; every loop that takes messages runs it, modal loops too.
using TIMERPROC = void (*)(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc = nullptr);
BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent);
// Message hooks of the thread. A WH_GETMESSAGE procedure gets code HC_ACTION,
// wParam PM_REMOVE or PM_NOREMOVE and lParam the MSG* being taken; it may
// change the message (WM_NULL makes it reach nobody) and passes it on with
// CallNextHookEx. The newest hook runs first. Only the calling thread's hooks
// are kept (dwThreadId 0 or GetCurrentThreadId; another thread fails).
#define WH_GETMESSAGE 3
#define HC_ACTION 0
MORVALEN_DECLARE_HANDLE(HHOOK);
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
HHOOK SetWindowsHookEx(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
BOOL UnhookWindowsHookEx(HHOOK hhk);
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
// Milliseconds until the next timer is due (INFINITE when none).
DWORD AfxNextTimerDue();

// Icons and bitmaps of the resources (their PNG files; platform/gdi/icon.h
// makes icons and cursors at run time). Null without a file or when it
// cannot be read.
HICON LoadIcon(HINSTANCE hInst, LPCTSTR name);

// The desktop's icon of a file's type: SHGetFileInfo with SHGFI_ICON (and
// SHGFI_SMALLICON for 16 x 16) fills hIcon, which the caller destroys; 0 when
// there is none. The attributes are not looked at.
#define SHGFI_ICON 0x000000100
#define SHGFI_SMALLICON 0x000000001
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#endif
struct SHFILEINFO {
    HICON hIcon = nullptr;
    int iIcon = 0;
    DWORD dwAttributes = 0;
    char szDisplayName[260] = {};
    char szTypeName[80] = {};
};
DWORD_PTR SHGetFileInfo(LPCTSTR pszPath, DWORD dwFileAttributes, SHFILEINFO* psfi, UINT cbFileInfo, UINT uFlags);
HBITMAP AfxLoadBitmap(UINT nID);

// Cursors. SetCursor also takes the cursors and icons made at run time.
HCURSOR LoadCursor(HINSTANCE hInst, LPCTSTR name);
HCURSOR AfxLoadCursor(UINT nID);
HCURSOR SetCursor(HCURSOR h);
HCURSOR GetCursor();
UINT AfxCursorId(HCURSOR h);   // the resource id a cursor was loaded from
BOOL GetCursorPos(LPPOINT p);
BOOL SetCursorPos(int x, int y);

// Leave tracking: one WM_MOUSELEAVE when the pointer leaves the window.
#define TME_LEAVE 0x00000002
#define TME_CANCEL 0x80000000
struct TRACKMOUSEEVENT {
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);

HWND GetCapture();
HWND SetCapture(HWND h);
BOOL ReleaseCapture();
HWND GetFocus();
HWND SetFocus(HWND h);
BOOL IsWindow(HWND h);

// The opacity of a layered top-level window (WS_EX_LAYERED): 0 transparent to
// 255 opaque; the display shows it where its desktop can. Only LWA_ALPHA is
// kept; FALSE for a window that does not exist or is not layered.
#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags);

// ---------------------------------------------------------------------------
// The state behind a window handle (platform/mfc/win/wndstate.h).
AFX_WNDSTATE* AfxGetWndState(HWND h);
// Every top-level window, oldest first.
std::vector<HWND> AfxGetTopLevelWindows();

// ---------------------------------------------------------------------------

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0, nMax = 0;
    UINT nPage = 0;
    int nPos = 0, nTrackPos = 0;
};
#define SIF_RANGE 0x1
#define SIF_PAGE 0x2
#define SIF_POS 0x4
#define SIF_DISABLENOSCROLL 0x8
#define SIF_TRACKPOS 0x10
#define SIF_ALL 0x17
// The arrows of a scroll bar EnableScrollBar disables.
#define ESB_ENABLE_BOTH 0x0
#define ESB_DISABLE_LTUP 0x1
#define ESB_DISABLE_RTDN 0x2
#define ESB_DISABLE_BOTH 0x3
// A window's own scroll bar as GetScrollBarInfo tells it: its rectangle in
// screen coordinates and, in rgstate[0], STATE_SYSTEM_INVISIBLE while it is
// hidden and STATE_SYSTEM_UNAVAILABLE while it is disabled.
#define OBJID_HSCROLL (static_cast<LONG>(0xFFFFFFFA))
#define OBJID_VSCROLL (static_cast<LONG>(0xFFFFFFFB))
#define STATE_SYSTEM_UNAVAILABLE 0x00000001
#define STATE_SYSTEM_INVISIBLE 0x00008000
struct SCROLLBARINFO {
    DWORD cbSize = sizeof(SCROLLBARINFO);
    RECT rcScrollBar{};
    int dxyLineButton = 0, xyThumbTop = 0, xyThumbBottom = 0, reserved = 0;
    DWORD rgstate[6]{};
};
using PSCROLLBARINFO = SCROLLBARINFO*;

#define RDW_INVALIDATE 0x0001
#define RDW_ERASE 0x0004
#define RDW_UPDATENOW 0x0100
#define RDW_ALLCHILDREN 0x0080

// Owner drawing: what the parent of an owner-drawn control gets with
// WM_DRAWITEM (one row to draw into hDC at rcItem) and WM_MEASUREITEM (the
// row height to fill in). Both carry the control's id in wParam.
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_DISABLED 0x0004
#define ODS_FOCUS 0x0010
#define ODS_COMBOBOXEDIT 0x1000   // the closed combo box's face, not a row of its list
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem{};
    ULONG_PTR itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    ULONG_PTR itemData = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return SafeHandle(this); }
    HWND GetSafeHwnd() const { return SafeHandle(this); }
    // The handle of a window, or null for no window.
    static HWND SafeHandle(const CWnd* pWnd) { return pWnd ? pWnd->m_hWnd : nullptr; }

    // The permanent wrapper of a handle, or a temporary one made for it
    // (owned by the framework, valid while the window lives).
    static CWnd* FromHandle(HWND h);
    static CWnd* FromHandlePermanent(HWND h);
    BOOL Attach(HWND h);
    HWND Detach();
    BOOL SubclassWindow(HWND h) { return Attach(h); }
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow() { return Detach(); }

    // Creation. The class name chooses the control kind for control classes
    // ("Button", "Edit", "Static", "ComboBox", "ListBox", "msctls_trackbar32",
    // "msctls_progress32", "ScrollBar", "msctls_updown32", "SysListView32",
    // "SysTreeView32", "SysTabControl32"); anything else is a plain window.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs) { return TRUE; }
    virtual void PostNcDestroy() {}
    virtual void PreSubclassWindow() {}

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Control notification sent to the parent: WM_COMMAND with (id, code).
    void NotifyParent(UINT nCode);
    LRESULT NotifyParent(NMHDR* hdr);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);

    // Identity and tree.
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pNew);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwner);
    CWnd* GetTopLevelParent() const;
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    CWnd* GetDlgItem(int nID) const;
    void GetDlgItem(int nID, HWND* phWnd) const;
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetNextDlgGroupItem(CWnd* pCtl, BOOL bPrevious = FALSE) const;
    BOOL IsChild(const CWnd* pWnd) const;
    static CWnd* GetActiveWindow();
    CWnd* SetActiveWindow();
    static CWnd* GetFocus();
    CWnd* SetFocus();
    static CWnd* GetCapture();
    CWnd* SetCapture();
    static CWnd* GetDesktopWindow();
    static CWnd* WindowFromPoint(POINT pt);
    CWnd* ChildWindowFromPoint(POINT pt) const;

    // Text.
    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;

    // Geometry.
    void GetWindowRect(LPRECT lpRect) const;   // screen coordinates
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const;
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    // Style and state.
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    // Files dropped from the shell arrive as WM_DROPFILES (WS_EX_ACCEPTFILES).
    void DragAcceptFiles(BOOL bAccept = TRUE) {
        ModifyStyleEx(bAccept ? 0 : WS_EX_ACCEPTFILES, bAccept ? WS_EX_ACCEPTFILES : 0);
    }
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const { return FALSE; }
    BOOL IsZoomed() const;
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

    // Painting.
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    // Window updates of this window and its children stop until unlocked: it
    // collects what is invalidated but does not paint. One window at a time
    // can be locked; FALSE when another one is. Unlocking repaints it.
    BOOL LockWindowUpdate();
    void UnlockWindowUpdate();
    // TRUE while this window or one of its parents is locked.
    BOOL IsWindowUpdateLocked() const;
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn* prgnUpdate = nullptr, UINT flags = RDW_INVALIDATE);
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE);
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);
    CDC* GetWindowDC() { return GetDC(); }
    void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr, LPCRECT lpClipRect = nullptr);

    // Scroll bars of the window itself.
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const;
    BOOL SetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, UINT nMask = SIF_ALL) const;
    // Shows or hides a bar of the window (the client area gives or takes its room).
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);
    // Disables the arrows of a bar (ESB_DISABLE_*), or enables them again;
    // FALSE when nothing changed.
    BOOL EnableScrollBar(int nSBFlags, UINT nArrowFlags = ESB_ENABLE_BOTH);
    BOOL GetScrollBarInfo(LONG idObject, PSCROLLBARINFO psbi) const;

    // Timers.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // Messages to the user.
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // Menus.
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* pMenu);

    // Updates of command user interface for controls of this window.
    virtual void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    // Handlers of the default window behaviour (overridden by classes that use
    // the ON_WM_* entries).
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct) { return 0; }
    afx_msg void OnDestroy() {}
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    // The default colours of a control: none (the display's own look).
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) { return nullptr; }
    afx_msg void OnSize(UINT nType, int cx, int cy) {}
    afx_msg void OnMove(int x, int y) {}
    afx_msg void OnTimer(UINT_PTR nIDEvent) {}
    afx_msg void OnMouseMove(UINT nFlags, CPoint point) {}
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {}
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point) {}
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point) {}
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point) {}
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point) {}
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point) {}
    afx_msg void OnMButtonUp(UINT nFlags, CPoint point) {}
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) { return FALSE; }
    afx_msg void OnMouseLeave() {}
    afx_msg void OnCaptureChanged(CWnd* pWnd) {}
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {}
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {}
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {}
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    // The window's own icons (not owned by it); SetIcon returns the one before.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;
    // A child asks its parent; the parent's answer holds, else MA_ACTIVATE.
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos) {}
    afx_msg void OnSetFocus(CWnd* pOldWnd) {}
    afx_msg void OnKillFocus(CWnd* pNewWnd) {}
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {}
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus) {}
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {}
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {}
    afx_msg void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd) {}
    afx_msg void OnDropFiles(HANDLE hDropInfo) {}
    // Owner drawing: by default handed back to the control that asked
    // (OnChildNotify), so that an owner-drawn control can draw itself.
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // A message the parent got about this control (WM_DRAWITEM,
    // WM_MEASUREITEM); TRUE when the control handled it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) { return FALSE; }

    // Dialog data exchange entry points (dialogs and form views).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(class CDataExchange* pDX) {}
    // Runs a modal loop until EndModalLoop; returns its result.
    virtual int RunModalLoop(DWORD dwFlags = 0);
    virtual void EndModalLoop(int nResult);
    BOOL ContinueModal() const { return m_bInModal; }
    // Whether the command's handler exists (used by CCmdUI::DoUpdate).
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {}

    AFX_WNDSTATE* State() const { return AfxGetWndState(m_hWnd); }

protected:
    friend struct AfxWndAccess;
    // The kind of control this class creates when it has no class name.
    virtual AfxCtl DefaultKind() const { return AfxCtl::Custom; }
    // Messages a control handles itself (state kept by the framework).
    virtual BOOL OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) { return FALSE; }
    BOOL m_bInModal = FALSE;
    int m_nModalResult = -1;
    DECLARE_MESSAGE_MAP()
};

// Device contexts of windows: the drawing goes into the window's surface, a
// 32-bit top-down DIB of its client size that the display shows. A DC whose
// clip region is set when it goes tells the display that only that region
// changed (a band drawn on the window is shown without the rest).
class CWindowSurfaceDC : public CDC {
public:
    explicit CWindowSurfaceDC(CWnd* pWnd);
    ~CWindowSurfaceDC() override;
    CWnd* m_pWnd = nullptr;

private:
    HGDIOBJ oldBitmap_ = nullptr;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint{};
};

class CPaintDC : public CWindowSurfaceDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;
};

class CClientDC : public CWindowSurfaceDC {
public:
    explicit CClientDC(CWnd* pWnd) : CWindowSurfaceDC(pWnd) {}
};
using CWindowDC = CClientDC;

// The surface pixels (BGRA rows, width * 4 bytes each, top row first), or null.
const BYTE* AfxGetSurface(HWND h, CSize* size);

// ---------------------------------------------------------------------------
// Menus kept as data; TrackPopupMenu asks the popup hook for the command.

#define MF_STRING 0x0000
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_SEPARATOR 0x0800
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define TPM_LEFTALIGN 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_RETURNCMD 0x0100
#define TPM_NONOTIFY 0x0080

class CMenu : public CObject {
public:
    struct Item {
        UINT id = 0;
        CString text;
        UINT flags = 0;
        // The submenu, or null. Submenus built from a menu resource are kept
        // by the framework while a menu holds them; other submenus belong to
        // whoever made them.
        CMenu* popup = nullptr;
    };
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }

    BOOL CreateMenu();
    BOOL CreatePopupMenu() { return CreateMenu(); }
    BOOL LoadMenu(UINT nIDResource);
    BOOL DestroyMenu();
    static CMenu* FromHandle(HMENU h);

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags) { return RemoveMenu(nPosition, nFlags); }
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT GetMenuItemCount() const { return static_cast<UINT>(items_.size()); }
    UINT GetMenuItemID(int nPos) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    CMenu* GetSubMenu(int nPos) const;
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    // Shows the menu (through the popup hook) and sends the chosen command to
    // pWnd, or returns it with TPM_RETURNCMD.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
    const std::vector<Item>& Items() const { return items_; }

private:
    Item* Find(UINT nItem, UINT nFlags);
    const Item* Find(UINT nItem, UINT nFlags) const;
    std::vector<Item> items_;
};

// ---------------------------------------------------------------------------
// Application, documents, views, frames.

#define FWS_ADDTOTITLE 0x00008000L
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_TOOLBAR 0xE800
#define HINT_UPDATE_ALL 0

class CRecentFileList {
public:
    CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen = 40);
    virtual ~CRecentFileList() = default;
    int GetSize() const { return m_nSize; }
    int GetCount() const { return static_cast<int>(m_arrNames.size()); }
    CString operator[](int nIndex) const { return nIndex >= 0 && nIndex < GetCount() ? m_arrNames[nIndex] : CString(); }
    virtual void Add(LPCTSTR lpszPathName);
    virtual void Remove(int nIndex);
    virtual void ReadList();
    virtual void WriteList();
    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nSize;
    std::vector<CString> m_arrNames;
};

class CPrintInfo;

// What the standard parser found on the command line. Only arguments that
// start with '-' are flags (a path is never one): "-Embedding" and
// "-Automation" clear the splash switch; other flags change nothing. The first
// other argument is the file to open.
class CCommandLineInfo : public CObject {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
    CCommandLineInfo() = default;
    ~CCommandLineInfo() override = default;
    // One argument: the flag's text without its '-' when bFlag.
    virtual void ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
};

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPCTSTR m_lpCmdLine = "";
    int m_nCmdShow = SW_SHOWNORMAL;
    CString m_strAppName;      // m_pszAppName points into it
    LPCTSTR m_pszAppName = nullptr;
    CString m_strRegistryKey;
    LPCTSTR m_pszRegistryKey = nullptr;
    CString m_strProfileName;
    LPCTSTR m_pszProfileName = nullptr;
    CString m_strExeName;
    LPCTSTR m_pszExeName = nullptr;
    CRecentFileList* m_pRecentFileList = nullptr;   // owned; made by LoadStdProfileSettings

    // The program's arguments after the program path, as the system passed
    // them; m_lpCmdLine is their text joined with blanks.
    void SetCommandLine(int argc, char** argv);
    const std::vector<CString>& GetCommandLineArgs() const { return m_args; }
    // Hands every argument to ParseParam (flags without their '-').
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // FileNew: a new document; FileOpen: the file; FileNothing: nothing. TRUE
    // unless the command failed.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance();
    // The message loop: dispatches messages, runs OnIdle with a rising count
    // while it returns TRUE, waits for the display; ends at WM_QUIT (or, with
    // no display, when nothing is left to do) and returns ExitInstance().
    virtual int Run();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // Profile: with a registry key, values live under
    // "Software\<key>\<profile name>\<section>" of the settings store.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    CString GetRegistryKeyPath(LPCTSTR lpszSection = nullptr) const;
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);  // *ppData from new[]
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);  // null value deletes; null entry deletes the section
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes);
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);

    // Documents.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    void CloseAllDocuments(BOOL bEndSession);
    BOOL SaveAllModified();
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();
    afx_msg BOOL OnOpenRecentFile(UINT nID);
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    // The file dialog of OnFileOpen; false when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    CWnd* GetMainWnd() { return m_pMainWnd; }

    // Shell open through DDE (afxdde.cpp). EnableShellOpen starts the DDE
    // endpoint of platform/winapi/ddeendpoint.h under the program's name
    // (m_pszExeName, else the program file's name); while another instance
    // serves that endpoint this one runs without (m_pDdeServer stays null).
    // Each command then reaches the main window on this thread as
    // WM_DDE_EXECUTE (through the pre-translation of the windows and of the
    // application); without a main window it is answered busy. The frame
    // window's own handling gives the text to OnDDECommand: accepted when it
    // returns TRUE, rejected when FALSE, busy while the frame is disabled;
    // a text of 520 characters or more is dropped without an answer.
    void EnableShellOpen();
    virtual BOOL OnDDECommand(LPTSTR lpszCommand);
    // Writes, under HKEY_CLASSES_ROOT, every document type of the templates
    // that has a type id and an extension: the extension's default value the
    // type id; the type's default value its name; its open command, with
    // bCompat also print and print-to commands (the program's path quoted,
    // then "%1" and the other arguments); after EnableShellOpen also a
    // "ddeexec" key for each command. Write failures are ignored.
    void RegisterShellFileTypes(BOOL bCompat = FALSE);
    CDdeServer* m_pDdeServer = nullptr;   // owned; the running endpoint
    BOOL m_bShellOpen = FALSE;                  // EnableShellOpen was called

    HCURSOR LoadCursor(UINT nIDResource) const { return AfxLoadCursor(nIDResource); }
    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const { return ::LoadCursor(nullptr, lpszCursorName); }
    HICON LoadIcon(UINT nIDResource) const;
    void BeginWaitCursor() { CCmdTarget::BeginWaitCursor(); }
    void EndWaitCursor() { CCmdTarget::EndWaitCursor(); }

    int m_nWaitCursorCount = 0;
    int m_nExitCode = 0;   // of the WM_QUIT that ended Run
    std::vector<CDocTemplate*> m_templates;

private:
    std::vector<CString> m_args;
    CString m_strCmdLine;

protected:
    DECLARE_MESSAGE_MAP()
};
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
// Runs an application object as the program: InitInstance, Run (or
// ExitInstance when InitInstance fails).
int AfxWinMain(CWinApp* pApp);
// Starts the object services of the calling thread. The platform has no
// object embedding to start, so there is nothing that can fail: TRUE.
BOOL AfxOleInit();

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    virtual void Serialize(CArchive& ar) override {}
    virtual void OnChangedViewList();
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    afx_msg void OnFileClose();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

protected:
    DECLARE_MESSAGE_MAP()
};

class CPrintInfo {
public:
    CPrintInfo() = default;
    BOOL m_bPreview = FALSE;
    BOOL m_bDirect = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    CString m_strPageDesc;
    LPVOID m_lpUserData = nullptr;
    CRect m_rectDraw;
    UINT m_nMinPage = 1, m_nMaxPage = 0xFFFF;
    void SetMinPage(UINT n) { m_nMinPage = n; }
    void SetMaxPage(UINT n) { m_nMaxPage = n; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    UINT GetFromPage() const { return m_nMinPage; }
    UINT GetToPage() const { return m_nMaxPage; }
    // Where the pages go (the program chooses a print DC of the drawing layer).
    HDC m_hPrinterDC = nullptr;
    CString m_strOutput;   // the file a print DC writes
    CString m_strDocName;
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd) {}
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    // The print loop: OnPreparePrinting (calls DoPreparePrinting), OnBeginPrinting,
    // per page OnPrepareDC and OnPrint (which calls OnDraw), OnEndPrinting.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {}
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo) { OnDraw(pDC); }
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {}
    virtual void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CView* pView) {}
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    // Runs the print loop into pInfo->m_hPrinterDC; false when nothing was printed.
    BOOL RunPrintLoop(CPrintInfo* pInfo);
    afx_msg void OnFilePrint();
    afx_msg void OnFilePrintPreview() { OnFilePrint(); }

    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    afx_msg void OnPaint();
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDownActivate(UINT nFlags, CPoint point);
    virtual void PostNcDestroy() override { delete this; }

    CDocument* m_pDocument = nullptr;

protected:
    DECLARE_MESSAGE_MAP()
};

#define MM_TEXT 1
class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    static const SIZE sizeDefault;
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault, const SIZE& sizeLine = sizeDefault);
    CPoint GetScrollPosition() const { return m_ptScroll; }
    CPoint GetDeviceScrollPosition() const { return m_ptScroll; }
    void ScrollToPosition(POINT pt);
    CSize GetTotalSize() const { return m_totalDev; }
    void GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE);

protected:
    int m_nMapMode = MM_TEXT;
    CSize m_totalDev, m_pageDev, m_lineDev;
    CPoint m_ptScroll;
    void UpdateBars();
    DECLARE_MESSAGE_MAP()
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd() = default;
    ~CFrameWnd() override;

    static const CRect rectDefault;
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    // The frame's accelerator table: resource nIDResource (LoadFrame loads
    // the one of its resource id). FALSE when there is none.
    BOOL LoadAccelTable(UINT nIDResource);
    // Keys of the frame's windows that match its accelerator table become
    // commands of the frame before they are dispatched.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    HACCEL m_hAccelTable = nullptr;   // owned
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    virtual CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }
    virtual void ActivateFrame(int nCmdShow = -1);
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    // Bars at the sides take their part of the rectangle left between the top and bottom bars.
    virtual void LayoutSideBars(CRect& rest) {}
    // The dock bars' share of the layout: sizes before, the left and right ones in the rest.
    void SizeDockBars();
    void LayoutDockBars(CRect& rest);
    void DestroyFloatingBars();
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    // The message shows in the status bar (the child AFX_IDW_STATUS_BAR gets
    // it as its window text); by id, the first line of the string, and for
    // AFX_IDS_IDLEMESSAGE without a string the framework's idle message.
    virtual void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID);
    CString GetMessageString(UINT nID) const;
    CString GetMessageText() const { return m_strMessage; }
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    virtual BOOL IsFrameWnd() const { return TRUE; }
    virtual void PostNcDestroy() override { delete this; }
    // Runs update handlers for the bars and elements of the frame (idle time).
    virtual void OnIdleUpdateCmdUI();
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    // The focus given to a frame goes on to FocusTarget.
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    // The window that takes the keyboard focus given to the frame: the active
    // view of its active frame; an MDI frame without one keeps it in its
    // client area, other frames keep it themselves.
    CWnd* FocusTarget();
    // WM_DDE_EXECUTE: see CWinApp::EnableShellOpen.
    afx_msg LRESULT OnDDEExecute(WPARAM wParam, LPARAM lParam);
    // Docking of control bars (platform/mfc/win/afxext.h): dock bars for the
    // sides asked, a bar moved into one (nDockBarID 0: the first side both
    // allow), floated in a small frame at a screen point, shown or hidden.
    void EnableDocking(DWORD dwDockStyle);
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle = 0x2000L /* CBRS_ALIGN_TOP */);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID);   // a child bar by id (dock bars too)
    DWORD m_dwDockStyle = 0;
    // Windows that the frame lays out: bars at the top and bottom, the view in the rest.
    void AddControlBar(CWnd* pBar, BOOL bTop);
    void RemoveControlBar(CWnd* pBar);
    std::vector<CWnd*> m_listControlBars;
    std::vector<std::pair<CWnd*, BOOL>> m_barSides;

    UINT m_nIDHelp = 0;
    UINT m_nIDResource = 0;
    CView* m_pViewActive = nullptr;
    CString m_strTitle;
    CString m_strMessage;
    int m_nIdleFlags = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd;
// The client area of an MDI frame: its background is the frame's to paint
// (CMDIFrameWnd::OnEraseMDIClientBackground), else white.
class CMDIClientWnd : public CWnd {
public:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

protected:
    DECLARE_MESSAGE_MAP()
};
// Ends a modal run (a dialog, a property sheet, a message box, a common
// dialog) for its top-level owner: the owner, when enabled again, becomes
// active and takes the keyboard focus back. A frame passes it on to its
// active view; a dialog gets back its control that had it before the run
// (hWndFocusBefore) while that is still there, visible and enabled. The
// display's focus follows, since the run may have taken it from the owner.
void AfxReturnFocusAfterModal(CWnd* pOwner, HWND hWndFocusBefore);

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    void MDIActivate(CWnd* pWndActivate);
    void MDINext();
    void MDIPrev();
    CFrameWnd* GetActiveFrame() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    CWnd* GetMDIClient() { return &m_wndMDIClient; }
    // Paints the empty client area's background; FALSE leaves it white.
    virtual BOOL OnEraseMDIClientBackground(CDC* pDC) { return FALSE; }
    std::vector<CMDIChildWnd*> m_children;   // activation order: last is active
    CMDIClientWnd m_wndMDIClient;
    void ChildActivated(CMDIChildWnd* pChild, BOOL bActive);
    afx_msg void OnWindowNew();

protected:
    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    ~CMDIChildWnd() override;
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    void MDIDestroy() { DestroyWindow(); }
    void MDIMaximize() { m_bMaximized = TRUE; }
    void MDIRestore() { m_bMaximized = FALSE; }
    void ActivateFrame(int nCmdShow = -1) override;
    BOOL DestroyWindow() override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    CMDIFrameWnd* m_pMDIFrame = nullptr;
    BOOL m_bMaximized = FALSE;
    afx_msg void OnClose();

protected:
    DECLARE_MESSAGE_MAP()
};

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    virtual POSITION GetFirstDocPosition() const;
    virtual CDocument* GetNextDoc(POSITION& rPos) const;
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;
    virtual Confidence MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch);
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual BOOL SaveAllModified();
    virtual void SetDefaultTitle(CDocument* pDocument);

    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;   // "\n"-separated, string m_nIDResource
    std::vector<CDocument*> m_docList;
    int m_nUntitledCount = 0;
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
};

class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
};

// ---------------------------------------------------------------------------
// Input as the display (or a test) delivers it. Points are in the target
// window's client coordinates; the framework sends the messages (mouse
// messages go to the capture window when there is one), keeps the key and
// button state for GetKeyState and sets the cursor through WM_SETCURSOR.

void AfxUserMouse(CWnd* pWnd, UINT message, CPoint clientPt, UINT nFlags = 0);
void AfxUserKey(CWnd* pWnd, UINT message, UINT nVirtKey);
void AfxUserKeyPress(CWnd* pWnd, UINT nVirtKey);   // down and up
void AfxUserMouseLeave(CWnd* pWnd);               // the pointer left the window (WM_MOUSELEAVE when tracked)
void AfxUserKeyState(int nVirtKey, bool down);   // key held without a message (modifiers)
// A key event with the modifiers held when it happened (MK_SHIFT, MK_CONTROL,
// AFX_MK_ALT): while the framework hands it on, GetKeyState answers Shift,
// Ctrl and Alt from these, whatever the keyboard is by then.
#define AFX_MK_ALT 0x0020
void AfxUserKey(CWnd* pWnd, UINT message, UINT nVirtKey, UINT nModifiers);
BOOL AfxUserNativeKey(CWnd* pCtl, UINT nVirtKey, UINT nModifiers);
// A key pressed in a native control (one that handles its own keys): the
// framework's pre-translation (dialog keys, accelerators) sees it as a
// WM_KEYDOWN aimed at the control; TRUE when it took the key, else the native
// control handles it (a list control's parent hears of it first, LVN_KEYDOWN).
BOOL AfxUserNativeKey(CWnd* pCtl, UINT nVirtKey);
// Control interaction: each changes the control's state and notifies its parent
// as the user's action would.
void AfxUserClick(CWnd* pCtl);                       // buttons, check boxes, radio buttons
void AfxUserSetText(CWnd* pCtl, LPCTSTR text);       // edits, editable combos (EN_CHANGE / CBN_EDITCHANGE)
void AfxUserSelect(CWnd* pCtl, int index);           // combo and list boxes, tab controls, list controls
void AfxUserScroll(CWnd* pCtl, int pos);             // sliders and scroll bars (WM_HSCROLL/VSCROLL to the parent)
// The user works a window's own scroll bar (SB_HORZ or SB_VERT): WM_HSCROLL or
// WM_VSCROLL with the code goes to the window; with SB_THUMBTRACK and
// SB_THUMBPOSITION nTrackPos is where the thumb was dragged (clamped to the
// range; GetScrollInfo gives it as nTrackPos). A hidden or disabled bar does nothing.
void AfxUserScrollBar(CWnd* pWnd, int nBar, UINT nCode, int nTrackPos = 0);
void AfxUserFocus(CWnd* pCtl);
void AfxUserCommand(CWnd* pWnd, UINT nID);           // a menu or ribbon command sent to a frame
void AfxUserClose(CWnd* pWnd);                       // the close box

// Clipboard text through the display (a process-local store without one).
BOOL AfxSetClipboardText(const CString& text);
BOOL AfxGetClipboardText(CString* text);
