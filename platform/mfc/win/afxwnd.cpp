// Windows: the handle table, the message queue and timers, hooks, input,
// focus and capture, cursors, painting surfaces and the CWnd operations.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "afxdlgs.h"
#include "platform/gdi/gdidefs.h"
#include "platform/mfc/win/afxdde_impl.h"
#include "platform/winapi/dde.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/mfc/win/wndstate.h"
#include "winapi.h"

// Keeps a windowing system in process memory: a table maps handles to window states, and CWnd
// objects are wrappers that reach their state through the handle. User input enters through the
// AfxUser functions, which act at once, while posted messages wait in a queue drained by
// AfxPumpMessage; paints and timers are made up on demand when no posted message fits. An optional
// backend hears of changes and supplies the waiting; without one the same code runs headless.
// Sending a message can destroy windows, so a state pointer has to be looked up again by handle
// afterwards.
IMPLEMENT_DYNAMIC(CUserException, CException)
void AfxThrowUserException() { throw new CUserException(); }

namespace {

// Owns the window states. topLevel lists the windows created without a parent, oldest first.
// CreateEx adds 16 to next before using it, so the first window gets 0x10010 and the handle of a
// dead window is not given out again.
struct WindowTable {
    std::map<HWND, std::unique_ptr<AFX_WNDSTATE>> states;
    std::vector<HWND> topLevel;
    uintptr_t next = 0x10000;
};
// A static inside a function is built at the first call, so code that runs while other globals are
// still being initialised finds a working table.
WindowTable& Table() {
    static WindowTable t;
    return t;
}

// Window and id together name a timer, so two windows can use the same id. Thread timers have a
// null window.
struct TimerKey {
    HWND h;
    UINT_PTR id;
    bool operator<(const TimerKey& o) const { return h != o.h ? h < o.h : id < o.id; }
};
// due is an absolute time on the Now() clock in milliseconds; elapse is the period that sets the
// next due time whenever the timer is taken.
struct Timer {
    UINT elapse;
    ULONGLONG due;
    TIMERPROC proc = nullptr;
};
UINT_PTR g_nextThreadTimer = 0x7F00;   // ids of thread timers

// The handle is a number of its own and not the procedure, so one procedure can be installed twice
// and each installation removed by itself.
struct MessageHook {
    HHOOK handle;
    HOOKPROC proc;
};
// The thread's WH_GETMESSAGE hooks, newest first.
std::vector<MessageHook>& MessageHooks() {
    static std::vector<MessageHook> hooks;
    return hooks;
}
uintptr_t g_nextHook = 0x1000;

// The mutex covers msgs alone; the window table, the timers and the hooks are used without a lock.
// cv wakes AfxWaitForWork when no backend does the waiting.
struct Queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<MSG> msgs;
};
Queue& Q() {
    static Queue q;
    return q;
}

std::map<TimerKey, Timer>& Timers() {
    static std::map<TimerKey, Timer> t;
    return t;
}
// Turned on by the first AfxAdvanceTimerClock call. From then on Now() answers g_manualNow, and
// timers come due only as that clock is advanced.
bool g_manualClock = false;
ULONGLONG g_manualNow = 0;

AFX_MSGBOX_HOOK& MsgBoxHook() {
    static AFX_MSGBOX_HOOK h;
    return h;
}
AFX_KEYSTATE_HOOK& KeyHook() {
    static AFX_KEYSTATE_HOOK h;
    return h;
}
std::deque<AFX_MODAL_DRIVER>& Drivers() {
    static std::deque<AFX_MODAL_DRIVER> d;
    return d;
}
CWndBackend* g_backend = nullptr;
// One entry per virtual key in the form GetKeyState returns: 0x8000 while the key is down, bit 0
// as the toggle that flips with each new press.
SHORT g_keys[256] = {};
// Remembers a key-down until the next poll, so a key tapped and released between two polls is
// still reported once.
bool g_pressedSincePoll[256] = {};
// Capture, focus and active window are kept as handles, so IsWindow can test them. DestroyWindow
// clears those that name the dying window.
HWND g_capture = nullptr;
HWND g_focus = nullptr;
HWND g_active = nullptr;
HCURSOR g_cursor = nullptr;
POINT g_cursorPos{};
int g_beeps = 0;
// Holds the copied text when there is no backend or the backend does not take it.
CString g_clipboard;

// Creates the wrapper class that fits the control's kind, so that a dynamic_cast to CButton or
// CEdit works on a window to which the program attached no object. FromHandle records the result
// as owned by the window state.
CWnd* MakeWrapper(AfxCtl kind) {
    switch (kind) {
    case AfxCtl::Static: return new CStatic;
    case AfxCtl::Edit: return new CEdit;
    case AfxCtl::Button:
    case AfxCtl::CheckBox:
    case AfxCtl::RadioButton:
    case AfxCtl::GroupBox: return new CButton;
    case AfxCtl::ComboBox: return new CComboBox;
    case AfxCtl::ListBox: return new CListBox;
    case AfxCtl::Slider: return new CSliderCtrl;
    case AfxCtl::Progress: return new CProgressCtrl;
    case AfxCtl::ScrollBar: return new CScrollBar;
    case AfxCtl::Spin: return new CSpinButtonCtrl;
    case AfxCtl::ListCtrl: return new CListCtrl;
    case AfxCtl::TreeCtrl: return new CTreeCtrl;
    case AfxCtl::TabCtrl: return new CTabCtrl;
    default: return new CWnd;
    }
}

// Turns a class name into a control kind, ignoring case. The button class covers four kinds and
// needs the style as well: BS_AUTORADIOBUTTON gives RadioButton, an unlisted type a plain Button.
// An empty or unknown name keeps fallback, which CreateEx takes from the C++ class.
AfxCtl KindFromClass(LPCTSTR cls, DWORD style, AfxCtl fallback) {
    if (!cls || !*cls) return fallback;
    CString c(cls);
    c.MakeLower();
    if (c == "button") {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return AfxCtl::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return AfxCtl::RadioButton;
        case BS_GROUPBOX: return AfxCtl::GroupBox;
        default: return AfxCtl::Button;
        }
    }
    if (c == "edit") return AfxCtl::Edit;
    if (c == "static") return AfxCtl::Static;
    if (c == "combobox") return AfxCtl::ComboBox;
    if (c == "listbox") return AfxCtl::ListBox;
    if (c == "msctls_trackbar32") return AfxCtl::Slider;
    if (c == "msctls_progress32") return AfxCtl::Progress;
    if (c == "scrollbar") return AfxCtl::ScrollBar;
    if (c == "msctls_updown32") return AfxCtl::Spin;
    if (c == "syslistview32") return AfxCtl::ListCtrl;
    if (c == "systreeview32") return AfxCtl::TreeCtrl;
    if (c == "systabcontrol32") return AfxCtl::TabCtrl;
    return fallback;
}

// Does nothing without a backend or a handle, so callers need not test for either.
void Changed(HWND h) {
    if (g_backend && h) g_backend->OnChanged(h);
}

// Timers and message times share this clock, so both follow the manual one once it is on.
ULONGLONG Now() { return g_manualClock ? g_manualNow : GetTickCount64(); }

}  // namespace

// ---------------------------------------------------------------------------

AFX_WNDSTATE* AfxGetWndState(HWND h) {
    if (!h) return nullptr;
    auto& t = Table();
    auto it = t.states.find(h);
    return it == t.states.end() ? nullptr : it->second.get();
}
// Returns a copy, so a caller can create or destroy windows while walking it.
std::vector<HWND> AfxGetTopLevelWindows() { return Table().topLevel; }
BOOL IsWindow(HWND h) { return AfxGetWndState(h) != nullptr; }

// Keeps the alpha value and ignores the colour key, which reads back as 0. On a layered window a
// call without LWA_ALPHA succeeds and changes nothing.
BOOL SetLayeredWindowAttributes(HWND h, COLORREF, BYTE bAlpha, DWORD dwFlags) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (!st || !(st->exStyle & WS_EX_LAYERED)) return FALSE;
    if ((dwFlags & LWA_ALPHA) && st->alpha != bAlpha) {
        st->alpha = bAlpha;
        Changed(h);
    }
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND h, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (!st || !(st->exStyle & WS_EX_LAYERED)) return FALSE;
    if (pcrKey) *pcrKey = 0;
    if (pbAlpha) *pbAlpha = st->alpha;
    if (pdwFlags) *pdwFlags = LWA_ALPHA;
    return TRUE;
}

void AfxSetBackend(CWndBackend* backend) { g_backend = backend; }
CWndBackend* AfxGetBackend() { return g_backend; }

// Returns the hook installed before, so that a caller can put it back. With an empty hook
// AfxShowMessageBox goes on to the backend or the default answer.
AFX_MSGBOX_HOOK AfxSetMessageBoxHook(AFX_MSGBOX_HOOK hook) {
    auto old = std::move(MsgBoxHook());
    MsgBoxHook() = std::move(hook);
    return old;
}
static AFX_INPUT_PEEK_HOOK& InputPeekHook() {
    static AFX_INPUT_PEEK_HOOK h;
    return h;
}
AFX_INPUT_PEEK_HOOK AfxSetInputPeekHook(AFX_INPUT_PEEK_HOOK hook) {
    auto old = std::move(InputPeekHook());
    InputPeekHook() = std::move(hook);
    return old;
}
AFX_KEYSTATE_HOOK AfxSetKeyStateHook(AFX_KEYSTATE_HOOK hook) {
    auto old = std::move(KeyHook());
    KeyHook() = std::move(hook);
    return old;
}
namespace {
// The modifiers (MK_SHIFT, MK_CONTROL, AFX_MK_ALT) of the user's key event
// the framework is handing on; -1 while none is. Its handling sees Shift,
// Ctrl and Alt as they were when the key was pressed, as the platform's
// message-bound key state does: the key hook reports the keyboard of now,
// where a Ctrl let go before the program got to the key is already up.
int g_eventModifiers = -1;
// Scope guard for g_eventModifiers. It puts back the previous value and not -1, so a key delivered
// from inside another key's handler leaves the outer event's modifiers in place.
class CEventModifiers {
public:
    explicit CEventModifiers(int modifiers) : m_old(g_eventModifiers) { g_eventModifiers = modifiers; }
    ~CEventModifiers() { g_eventModifiers = m_old; }
    CEventModifiers(const CEventModifiers&) = delete;
    CEventModifiers& operator=(const CEventModifiers&) = delete;

private:
    int m_old;
};
// The modifiers of a key event, with the event's own key when it is one.
int EventModifiers(UINT message, UINT vk, UINT modifiers) {
    // A modifier's own key overrides the modifiers passed in: WM_KEYUP of VK_CONTROL with MK_SHIFT
    // | MK_CONTROL gives MK_SHIFT, and WM_KEYDOWN of VK_CONTROL with 0 gives MK_CONTROL. Other
    // keys have flag 0 and leave the set as it is.
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const UINT flag = vk == VK_SHIFT ? MK_SHIFT : vk == VK_CONTROL ? MK_CONTROL : vk == VK_MENU ? AFX_MK_ALT : 0;
    return static_cast<int>(down ? modifiers | flag : modifiers & ~flag);
}
}  // namespace
// Hides the current event's modifiers during its lifetime, so that GetKeyState reads the keyboard
// again. RunModalLoop holds one, because a dialog opened from a key handler must not see that
// key's Ctrl or Shift for as long as it stays open.
CAfxNoEventModifiers::CAfxNoEventModifiers() : m_old(g_eventModifiers) { g_eventModifiers = -1; }
CAfxNoEventModifiers::~CAfxNoEventModifiers() { g_eventModifiers = m_old; }
// Asks three sources in turn: the key event being delivered for Shift, Ctrl and Alt, then the key
// hook, then g_keys. A code outside 0 to 255 that gets as far as g_keys gives 0.
SHORT GetKeyState(int vk) {
    if (g_eventModifiers >= 0 && (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)) {
        const UINT flag = vk == VK_SHIFT ? MK_SHIFT : vk == VK_CONTROL ? MK_CONTROL : AFX_MK_ALT;
        // The event knows whether the key was down but not its toggle bit, which comes from
        // g_keys. As a SHORT, 0x8000 is negative, which is what MouseKeyFlags tests for.
        return static_cast<SHORT>(((g_eventModifiers & flag) ? 0x8000 : 0) | (g_keys[vk] & 1));
    }
    if (KeyHook()) return KeyHook()(vk);
    return vk >= 0 && vk < 256 ? g_keys[vk] : 0;
}
namespace {
// The framework's key state answers the platform's key poll
// (GetAsyncKeyState): the high bit while the key is down, bit 0 when it went
// down since the last poll. The key hook answers for itself.
SHORT AsyncKeyState(int vk) {
    if (KeyHook()) return KeyHook()(vk);
    if (vk < 0 || vk > 255) return 0;
    const SHORT state = static_cast<SHORT>((g_keys[vk] & 0x8000) | (g_pressedSincePoll[vk] ? 1 : 0));
    // Reading uses the flag up: a second poll with no press in between has bit 0 clear.
    g_pressedSincePoll[vk] = false;
    return state;
}
// The variable exists for its initialiser, which registers AsyncKeyState while the program's
// globals are set up; the comma expression then yields true.
[[maybe_unused]] const bool g_keyStateSourceSet = (MorvalenSetKeyStateSource(&AsyncKeyState), true);
}  // namespace
void MessageBeep(UINT) {
    ++g_beeps;
    if (CWndBackend* be = AfxGetBackend()) be->Bell();
}
int AfxGetBeepCount() { return g_beeps; }

void AfxPushModalDriver(AFX_MODAL_DRIVER driver) { Drivers().push_back(std::move(driver)); }
void AfxClearModalDrivers() { Drivers().clear(); }

// Answers a box with its default button when there is neither hook nor backend. MB_YESNO is row 4
// and MB_DEFBUTTON2 is column 1, which gives IDNO.
static int DefaultMessageBoxAnswer(UINT type) {
    static const int buttons[6][3] = {{IDOK, 0, 0},          {IDOK, IDCANCEL, 0},   {IDABORT, IDRETRY, IDIGNORE},
                                      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},      {IDRETRY, IDCANCEL, 0}};
    UINT t = type & MB_TYPEMASK;
    // Row 5 is the last of the table; a higher type is answered as MB_OK.
    if (t > 5) t = 0;
    UINT d = (type & MB_DEFMASK) >> 8;
    // A default button that the box does not have falls back to the first: MB_OKCANCEL with
    // MB_DEFBUTTON3 finds 0 in the table and gives IDOK.
    if (d > 2 || buttons[t][d] == 0) d = 0;
    return buttons[t][d];
}

// The answer comes from the first of three that is present: the hook, the backend's own box, the
// default button.
int AfxShowMessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type) {
    // The box stands over the owner's top-level window, or over the active one.
    CWnd* top = owner ? owner->GetTopLevelParent() : nullptr;
    if (!top) top = CWnd::GetActiveWindow();
    if (!top) top = AfxGetMainWnd();
    // Noted before the box runs, since the box may move the focus and it has to be handed back
    // afterwards.
    const HWND focusBefore = g_focus;
    int answer;
    // Lives until the function returns and so covers the return of the focus too.
    CAfxDdeModalScope modal;
    if (MsgBoxHook()) answer = MsgBoxHook()(owner, text, caption, type);
    else if (g_backend) answer = g_backend->MessageBox(owner, text, caption, type);
    else answer = DefaultMessageBoxAnswer(type);
    AfxReturnFocusAfterModal(top, focusBefore);
    return answer;
}

// ---------------------------------------------------------------------------
// Queue and timers.

UINT RegisterWindowMessage(LPCTSTR name) {
    // Numbers run upwards from 0xC000, and a name keeps its number for the run of the program. A
    // null name counts as the empty one.
    static std::map<CString, UINT> names;
    static UINT next = 0xC000;
    CString n(name ? name : "");
    auto it = names.find(n);
    if (it != names.end()) return it->second;
    names[n] = next;
    return next++;
}

// The handle is not checked here; AfxPumpMessage drops a message whose window has gone by the time
// it is taken. DDE messages for a window are first offered to the conversation code and are queued
// only if it declines them.
BOOL PostMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (h && msg >= WM_DDE_FIRST && msg <= WM_DDE_LAST && AfxDdePostToConversation(h, msg, wParam, lParam)) return TRUE;
    auto& q = Q();
    {
        std::lock_guard<std::mutex> lock(q.m);
        MSG m;
        m.hwnd = h;
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        // Time and pointer position are those of the posting, not of the moment when the message
        // is taken.
        m.time = static_cast<DWORD>(Now());
        m.pt = g_cursorPos;
        q.msgs.push_back(m);
    }
    // Notified after the lock is released, so the woken thread does not run straight into it. The
    // backend is woken as well, because with one AfxWaitForWork sleeps in WaitEvents and not on
    // cv.
    q.cv.notify_all();
    if (CWndBackend* be = g_backend) be->Wake();
    return TRUE;
}

// Quit travels as a queue entry with a null window and its code in wParam, where AfxQuitPending
// and AfxTakeQuit look for it.
void PostQuitMessage(int code) { PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(code), 0); }

// Procedure of windows with no wndProc of their own. FromHandle makes a wrapper where none is
// attached, so such windows have handlers too.
LRESULT AfxWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWnd* w = CWnd::FromHandle(h);
    if (!w) return 0;
    return w->WindowProc(msg, wParam, lParam);
}

// Calls the handler directly and returns its result; the queue is not involved. A procedure set
// through SetWindowLongPtr comes first and reaches the C++ handlers by passing the message on to
// AfxWndProc.
LRESULT SendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (st && st->wndProc) return st->wndProc(h, msg, wParam, lParam);
    return AfxWndProc(h, msg, wParam, lParam);
}

ULONGLONG AfxGetTimerClock() { return Now(); }
// The first call freezes the clock at the current tick count, so timers already running keep
// sensible due times. After that time moves by ms per call and not by itself.
void AfxAdvanceTimerClock(DWORD ms) {
    if (!g_manualClock) {
        g_manualNow = GetTickCount64();
        g_manualClock = true;
    }
    g_manualNow += ms;
}

// Setting a timer that already exists replaces its period, due time and procedure.
UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (h && !IsWindow(h)) return 0;
    if (!h) {
        // A thread timer: a procedure is needed, the id is the framework's.
        if (!proc) return 0;
        // A thread timer keeps the id it asks for only if that timer is running, which resets it.
        // Otherwise the next id is chosen, passing over 0 and ids in use.
        if (!id || !Timers().count(TimerKey{nullptr, id})) {
            do {
                id = ++g_nextThreadTimer;
            } while (!id || Timers().count(TimerKey{nullptr, id}));
        }
    }
    // Shorter periods become 10 ms, so a timer set with 0 is not due again the moment it is taken.
    if (elapse < 10) elapse = 10;
    Timers()[TimerKey{h, id}] = Timer{elapse, Now() + elapse, proc};
    // A window's timer may have the id 0; 1 is returned then, because 0 would tell the caller that
    // the call failed.
    return id ? id : 1;
}
BOOL KillTimer(HWND h, UINT_PTR id) { return Timers().erase(TimerKey{h, id}) ? TRUE : FALSE; }

// Milliseconds until the earliest timer: INFINITE without timers, 0 if one is overdue. The cap
// keeps a very long wait from being cut short by the cast or read as INFINITE.
DWORD AfxNextTimerDue() {
    if (Timers().empty()) return INFINITE;
    ULONGLONG now = Now(), best = ~0ULL;
    for (auto& [k, t] : Timers()) best = std::min(best, t.due);
    return best <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(best - now, 0x7FFFFFFF));
}

// Finds a message: posted ones first, then paint, then timers. A range of
// 0..0 takes every message; otherwise only those from first to last.
// The one window whose updates are locked (LockWindowUpdate), or null.
static HWND g_hLockedWnd = nullptr;
// A lock covers the locked window and its descendants, so the search climbs the parents. The limit
// of 64 levels ends it should the parent links form a loop.
static bool PaintLocked(HWND h) {
    for (int depth = 0; h && g_hLockedWnd && depth < 64; ++depth) {
        if (h == g_hLockedWnd) return true;
        AFX_WNDSTATE* st = AfxGetWndState(h);
        h = st ? st->parent : nullptr;
    }
    return false;
}

// Without remove a posted message stays queued and a timer stays due. WM_PAINT is not stored at
// all: it is made up as long as a visible window has an invalid rectangle, so it comes back until
// something clears that rectangle.
static bool GetNext(MSG* out, bool remove, HWND filter, UINT first = 0, UINT last = 0) {
    auto inRange = [&](UINT m) { return (first == 0 && last == 0) || (m >= first && m <= last); };
    auto& q = Q();
    {
        std::lock_guard<std::mutex> lock(q.m);
        for (auto it = q.msgs.begin(); it != q.msgs.end(); ++it) {
            if (filter && it->hwnd != filter) continue;
            if (!inRange(it->message)) continue;
            *out = *it;
            if (remove) q.msgs.erase(it);
            return true;
        }
    }
    // The map is ordered by handle, and handles rise as windows are created, so of several windows
    // to paint the oldest goes first.
    for (auto& [h, st] : Table().states) {
        if (filter && h != filter) continue;
        if (!inRange(WM_PAINT)) break;
        if (!st->invalid.IsRectEmpty() && (st->style & WS_VISIBLE) && !PaintLocked(h)) {
            *out = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(Now()), g_cursorPos};
            return true;
        }
    }
    if (!inRange(WM_TIMER)) return false;
    ULONGLONG now = Now();
    const TimerKey* best = nullptr;
    ULONGLONG bestDue = ~0ULL;
    for (auto& [k, t] : Timers()) {
        if (filter && k.h != filter) continue;
        // The timer that has been due longest goes first, so a slow timer gets its turn beside a
        // fast one.
        if (t.due <= now && t.due < bestDue) {
            best = &k;
            bestDue = t.due;
        }
    }
    if (best) {
        *out = MSG{best->h, WM_TIMER, best->id, reinterpret_cast<LPARAM>(Timers()[*best].proc), static_cast<DWORD>(now),
                   g_cursorPos};
        if (remove) {
            Timer& t = Timers()[*best];
            // The next period counts from now and not from the missed due time, so a late timer
            // does not catch up. Due at 100 with a period of 50 and taken at 320, it is next due
            // at 370.
            t.due = now + t.elapse;
        }
        return true;
    }
    return false;
}

// Accepts WH_GETMESSAGE hooks of the calling thread; a thread id of 0 is taken to mean that
// thread. Other requests fail with ERROR_INVALID_PARAMETER.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (idHook != WH_GETMESSAGE || !proc || (threadId != 0 && threadId != GetCurrentThreadId())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HHOOK h = reinterpret_cast<HHOOK>(g_nextHook++);
    MessageHooks().insert(MessageHooks().begin(), MessageHook{h, proc});
    return h;
}
BOOL UnhookWindowsHookEx(HHOOK hhk) {
    auto& hooks = MessageHooks();
    auto it = std::find_if(hooks.begin(), hooks.end(), [hhk](const MessageHook& m) { return m.handle == hhk; });
    if (it == hooks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    hooks.erase(it);
    return TRUE;
}
LRESULT CallNextHookEx(HHOOK hhk, int code, WPARAM wParam, LPARAM lParam) {
    // The hook after hhk; a hook that removed itself meanwhile ends the chain.
    auto& hooks = MessageHooks();
    auto it = std::find_if(hooks.begin(), hooks.end(), [hhk](const MessageHook& m) { return m.handle == hhk; });
    if (it == hooks.end() || ++it == hooks.end()) return 0;
    return it->proc(code, wParam, lParam);
}
// Shows a message being taken from the queue to the hooks (the message may
// come back changed).
static void RunMessageHooks(MSG* msg, UINT remove) {
    if (MessageHooks().empty() || msg->message == WM_QUIT) return;
    // Calls the newest hook alone. Older ones run only if it passes the message on with
    // CallNextHookEx.
    MessageHooks().front().proc(HC_ACTION, remove, reinterpret_cast<LPARAM>(msg));
}

// Only the exact value PM_REMOVE takes the message out. The input peek hook is asked last, and
// just for a look without removal over a given range.
BOOL PeekMessage(LPMSG msg, HWND h, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (GetNext(msg, removeMsg == PM_REMOVE, h, filterMin, filterMax)) {
        RunMessageHooks(msg, removeMsg == PM_REMOVE ? PM_REMOVE : PM_NOREMOVE);
        return TRUE;
    }
    // Input of an explicit range still with the display (a poll while the loop does not run).
    if (removeMsg != PM_REMOVE && (filterMin || filterMax) && InputPeekHook() &&
        InputPeekHook()(filterMin, filterMax, msg))
        return TRUE;
    return FALSE;
}

// Offers the message to the target, then to each parent, and last to the application; TRUE means
// it is used up. FromHandlePermanent makes no wrapper, so a window without one is passed over.
static BOOL PreTranslateChain(MSG* msg) {
    for (HWND h = msg->hwnd; h;) {
        AFX_WNDSTATE* st = AfxGetWndState(h);
        if (!st) break;
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(msg)) return TRUE;
        // The window may have gone although its handler returned FALSE. st is no longer valid
        // then, and TRUE keeps the caller from dispatching to a dead handle.
        if (!IsWindow(h)) return TRUE;
        h = st->parent;
    }
    CWinApp* app = AfxGetApp();
    return app && app->PreTranslateMessage(msg);
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg->message == WM_TIMER && msg->lParam) {
        // A timer with a procedure (a thread timer has nothing else).
        const TimerKey key{msg->hwnd, msg->wParam};
        if (!Timers().count(key)) return 0;   // killed since it was taken
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd) return 0;
    if (msg->message == WM_PAINT) {
        AFX_WNDSTATE* st = AfxGetWndState(msg->hwnd);
        // CPaintDC sets this flag, so after the message it tells whether the handler painted.
        if (st) st->painted = false;
        LRESULT r = SendMessage(msg->hwnd, WM_PAINT, 0, 0);
        // A handler that did not paint validates; one that did keeps what it
        // invalidated while it painted.
        if (st && IsWindow(msg->hwnd) && !st->painted) st->invalid.SetRectEmpty();
        return r;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Handles one message. FALSE means that nothing is left to do or that a quit is waiting; a dropped
// or pre-translated message still counts as handled.
BOOL AfxPumpMessage() {
    MSG msg;
    {
        auto& q = Q();
        std::lock_guard<std::mutex> lock(q.m);
        // A quit at the head stays in the queue, so that the loops around this one see it as well.
        if (!q.msgs.empty() && q.msgs.front().message == WM_QUIT) return FALSE;
    }
    if (!GetNext(&msg, true, nullptr)) return FALSE;
    if (msg.message == WM_QUIT) {
        // Reached when the quit was posted between the check above and GetNext. It has been taken
        // out by now and goes back for the outer loops.
        PostMessage(nullptr, WM_QUIT, msg.wParam, 0);
        return FALSE;
    }
    RunMessageHooks(&msg, PM_REMOVE);
    const bool dde = msg.message >= WM_DDE_FIRST && msg.message <= WM_DDE_LAST;
    // If the routing returns false the message ends here.
    if (dde && !msg.hwnd && !AfxDdeRouteThreadMessage(&msg)) return TRUE;
    if (msg.hwnd && !IsWindow(msg.hwnd)) return TRUE;   // its window is gone: dropped
    // DDE, keyboard and mouse messages are offered for pre-translation; other messages go straight
    // to their window.
    if (dde && PreTranslateChain(&msg)) return TRUE;
    if (msg.message >= WM_KEYDOWN && msg.message <= WM_CHAR && PreTranslateChain(&msg)) return TRUE;
    if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL && PreTranslateChain(&msg)) return TRUE;
    DispatchMessage(&msg);
    return TRUE;
}

// Returns the number of messages handled. The limit of 100000 ends the call when handlers keep
// posting new ones.
int AfxPumpAll() {
    int n = 0;
    while (n < 100000 && AfxPumpMessage()) ++n;
    return n;
}

// Finds a quit anywhere in the queue, so a modal loop can end before the messages ahead of it are
// handled. The queue is left as it is, and code may be null.
bool AfxQuitPending(int* code) {
    auto& q = Q();
    std::lock_guard<std::mutex> lock(q.m);
    for (auto& m : q.msgs)
        if (m.message == WM_QUIT) {
            if (code) *code = static_cast<int>(m.wParam);
            return true;
        }
    return false;
}
// Removes the first quit entry. The pump leaves it in place, so a loop started afterwards would
// stop at once without this call.
void AfxTakeQuit() {
    auto& q = Q();
    std::lock_guard<std::mutex> lock(q.m);
    for (auto it = q.msgs.begin(); it != q.msgs.end(); ++it)
        if (it->message == WM_QUIT) {
            q.msgs.erase(it);
            return;
        }
}
// Waits for a posted message or a due timer (headless waiting).
void AfxWaitForWork(DWORD maxMs) {
    DWORD due = AfxNextTimerDue();
    DWORD wait = std::min(due, maxMs);
    // With a backend the waiting is left to it, so that display events can end the wait too.
    if (g_backend) {
        g_backend->WaitEvents(wait);
        return;
    }
    // A manual clock does not move while the thread sleeps, so waiting for a timer would gain
    // nothing.
    if (g_manualClock) return;
    auto& q = Q();
    std::unique_lock<std::mutex> lock(q.m);
    // Tested under the lock that PostMessage takes, so a message posted just before the wait is
    // not slept through.
    if (!q.msgs.empty()) return;
    // An unlimited wait is cut to one second. The function does not say why it returned, so the
    // caller has to look for work again.
    q.cv.wait_for(lock, std::chrono::milliseconds(wait == INFINITE ? 1000 : wait));
}

// ---------------------------------------------------------------------------
// Cursors, focus, capture.

HCURSOR LoadCursor(HINSTANCE, LPCTSTR name) {
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    // A numeric resource name such as IDC_ARROW fits in 16 bits, while a pointer to a string has
    // higher bits set and gives null. Stock cursors are tagged 0x20000 and those of AfxLoadCursor
    // 0x10000; AfxCursorId strips either tag.
    if (id >> 16) return nullptr;
    return reinterpret_cast<HCURSOR>(0x20000 | id);
}
HCURSOR AfxLoadCursor(UINT nID) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x10000 | (nID & 0xFFFF))); }
UINT AfxCursorId(HCURSOR h) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(h) & 0xFFFF); }
HCURSOR SetCursor(HCURSOR h) {
    HCURSOR old = g_cursor;
    g_cursor = h;
    if (g_backend) g_backend->SetCursor(h);
    return old;
}
HCURSOR GetCursor() { return g_cursor; }
BOOL GetCursorPos(LPPOINT p) {
    if (!p) return FALSE;
    *p = g_cursorPos;
    return TRUE;
}
// Changes the recorded position only: no message is sent and the backend is not told.
BOOL SetCursorPos(int x, int y) {
    g_cursorPos = {x, y};
    return TRUE;
}

namespace {
HWND g_tracked = nullptr;
}
// Tracks one window at a time, so a new request replaces the last one. TME_CANCEL needs TME_LEAVE
// beside it and clears the tracking only if it belongs to the named window.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    if (!tme || !(tme->dwFlags & TME_LEAVE)) return FALSE;
    if (tme->dwFlags & TME_CANCEL) {
        if (g_tracked == tme->hwndTrack) g_tracked = nullptr;
        return TRUE;
    }
    if (!IsWindow(tme->hwndTrack)) return FALSE;
    g_tracked = tme->hwndTrack;
    return TRUE;
}
// Ends leave tracking when the pointer is now over another window.
static void CheckLeave(HWND over) {
    if (!g_tracked || g_tracked == over) return;
    HWND left = g_tracked;
    // Cleared before the message, so that a handler which starts tracking again is not undone.
    g_tracked = nullptr;
    if (IsWindow(left)) SendMessage(left, WM_MOUSELEAVE, 0, 0);
}

void AfxUserMouseLeave(CWnd* pWnd) {
    // Null is a window unlike any tracked one, so CheckLeave treats the pointer as gone and sends
    // WM_MOUSELEAVE.
    if (pWnd && pWnd->m_hWnd == g_tracked) CheckLeave(nullptr);
}

HWND GetCapture() { return g_capture; }
// The new owner is recorded before the old one is told, so its WM_CAPTURECHANGED handler already
// sees the change in GetCapture. Capturing the same window again sends nothing.
HWND SetCapture(HWND h) {
    HWND old = g_capture;
    g_capture = h;
    if (old && old != h) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
    return old;
}
BOOL ReleaseCapture() {
    HWND old = g_capture;
    g_capture = nullptr;
    if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}
HWND GetFocus() { return g_focus; }
// g_focus changes first, then the old window and its parent are told, then the new window and its
// parent. Handlers therefore already see the new focus, and setting the focus where it already is
// sends nothing.
HWND SetFocus(HWND h) {
    HWND old = g_focus;
    if (old == h) return old;
    g_focus = h;
    if (old && IsWindow(old)) {
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
        // Looked up only after WM_KILLFOCUS, because that handler may have destroyed the window.
        AFX_WNDSTATE* st = AfxGetWndState(old);
        CWnd* w = CWnd::FromHandle(old);
        if (st && w && st->kind == AfxCtl::Edit) w->NotifyParent(EN_KILLFOCUS);
        if (st && w && st->kind == AfxCtl::ComboBox) w->NotifyParent(CBN_KILLFOCUS);
    }
    if (h && IsWindow(h)) {
        if (g_backend) g_backend->OnFocus(h);
        SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        AFX_WNDSTATE* st = AfxGetWndState(h);
        CWnd* w = CWnd::FromHandle(h);
        if (st && w && st->kind == AfxCtl::Edit) w->NotifyParent(EN_SETFOCUS);
        if (st && w && st->kind == AfxCtl::ComboBox) w->NotifyParent(CBN_SETFOCUS);
    }
    return old;
}

// ---------------------------------------------------------------------------
// Surfaces.

static void EnsureSurface(AFX_WNDSTATE* st) {
    // The surface follows the client size and is replaced only when that changes, so drawings stay
    // in it between paint messages.
    const CSize client = AfxClientSize(st);
    // At least 1 by 1, since a DIB section cannot have a side of 0.
    CSize sz(std::max(1, static_cast<int>(client.cx)), std::max(1, static_cast<int>(client.cy)));
    if (st->surface && st->surfaceSize == sz) return;
    if (st->surface) ::DeleteObject(st->surface);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = sz.cx;
    // A negative height makes the first row in memory the top one.
    bmi.bmiHeader.biHeight = -sz.cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    st->surface = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    st->surfaceBits = bits;
    st->surfaceSize = sz;
    // A new surface starts white. The old picture is not carried over, so the window has to paint
    // again after a change of size.
    if (bits) std::fill_n(static_cast<DWORD*>(bits), static_cast<size_t>(sz.cx) * sz.cy, 0xFFFFFFFFu);
}

// The memory is lent: it lasts until the surface is replaced after a change of size or the window
// is destroyed. Each pixel takes 4 bytes, top row first, and the result is null until a surface
// has been made.
const BYTE* AfxGetSurface(HWND h, CSize* size) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (!st || !st->surface) return nullptr;
    if (size) *size = st->surfaceSize;
    return static_cast<const BYTE*>(st->surfaceBits);
}

// Opens a memory DC on the window's surface, so that drawing stays there after the DC is gone.
// Without a window state or a DC nothing is attached, and the destructor has nothing to report.
CWindowSurfaceDC::CWindowSurfaceDC(CWnd* pWnd) : m_pWnd(pWnd) {
    AFX_WNDSTATE* st = pWnd ? pWnd->State() : nullptr;
    if (!st) return;
    EnsureSurface(st);
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) return;
    oldBitmap_ = reinterpret_cast<HGDIOBJ>(::SelectObject(dc, st->surface));
    Attach(dc);
}
CWindowSurfaceDC::~CWindowSurfaceDC() {
    if (!m_hDC) return;
    // The drawing cannot have reached past the clip region.
    std::vector<RECT> changed;
    // Stays false if no clip region was set or its data cannot be read; the backend then gets null
    // in place of a list of rectangles.
    bool clipped = false;
    if (g_backend) {
        CRgn clip;
        clip.CreateRectRgn(0, 0, 0, 0);
        if (::GetClipRgn(m_hDC, clip) == 1) {
            clipped = true;
            // The first call asks for the size in bytes, the second fills the buffer, in which
            // nCount rectangles follow one another.
            const int bytes = clip.GetRegionData(nullptr, 0);
            std::vector<BYTE> data(static_cast<size_t>(std::max(bytes, 0)));
            auto* rd = reinterpret_cast<RGNDATA*>(data.data());
            if (bytes > 0 && clip.GetRegionData(rd, bytes) > 0) {
                const auto* rects = reinterpret_cast<const RECT*>(rd->Buffer);
                changed.assign(rects, rects + rd->rdh.nCount);
            } else {
                clipped = false;
            }
        }
    }
    ::SelectObject(m_hDC, reinterpret_cast<HBITMAP>(oldBitmap_));
    // The surface is already out of the DC here, so DeleteDC leaves it alone. Detaching leaves the
    // base class no handle to delete a second time.
    HDC dc = Detach();
    ::DeleteDC(dc);
    if (g_backend && m_pWnd && m_pWnd->m_hWnd) g_backend->OnSurfaceChanged(m_pWnd->m_hWnd, clipped ? &changed : nullptr);
}

// Opens the surface for one paint: takes over the invalid rectangle, erases if asked to, and clips
// the drawing to that rectangle.
CPaintDC::CPaintDC(CWnd* pWnd) : CWindowSurfaceDC(pWnd) {
    AFX_WNDSTATE* st = pWnd ? pWnd->State() : nullptr;
    if (!st || !m_hDC) return;
    m_ps.hdc = m_hDC;
    // Tells DispatchMessage and UpdateWindow that the handler did paint, so they leave a new
    // invalid rectangle alone.
    st->painted = true;
    m_ps.rcPaint = st->invalid;
    m_ps.fErase = st->erase;
    if (st->erase) pWnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_hDC), 0);
    st->erase = false;
    if (!st->invalid.IsRectEmpty()) IntersectClipRect(&st->invalid);
    // Cleared at the start of the painting and not at its end, so an Invalidate call made while
    // painting leads to another paint.
    st->invalid.SetRectEmpty();
}
CPaintDC::~CPaintDC() = default;

// ---------------------------------------------------------------------------
// Input.

static void SetKey(int vk, bool down) {
    if (vk < 0 || vk > 255) return;
    if (down) {
        g_pressedSincePoll[vk] = true;
        // Only a press from the up state flips the toggle, so auto-repeat does not. From 0 a press
        // gives 0x8001, a repeat leaves it there, and the release gives 1.
        if (!(g_keys[vk] & 0x8000)) g_keys[vk] ^= 1;   // toggle state
        g_keys[vk] = static_cast<SHORT>(g_keys[vk] | 0x8000);
    } else {
        g_keys[vk] = static_cast<SHORT>(g_keys[vk] & 1);
    }
}
void AfxUserKeyState(int vk, bool down) { SetKey(vk, down); }

static UINT MouseKeyFlags() {
    UINT f = 0;
    // Asked through GetKeyState, so the key hook and the modifiers of the event in hand have their
    // say here too.
    if (GetKeyState(VK_LBUTTON) < 0) f |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0) f |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0) f |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) f |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) f |= MK_CONTROL;
    return f;
}

// Input taken from the queue as it comes: the hooks, pre-translation, then
// the window (which the hooks may have changed, or emptied with WM_NULL).
static void DeliverInput(MSG msg) {
    msg.time = static_cast<DWORD>(Now());
    // msg is this function's own copy, so hooks can change its target or content without touching
    // the caller's.
    RunMessageHooks(&msg, PM_REMOVE);
    if (!msg.hwnd || !IsWindow(msg.hwnd)) return;
    if (PreTranslateChain(&msg)) return;
    // Pre-translation may have destroyed the window without claiming the message.
    if (!IsWindow(msg.hwnd)) return;
    SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// pt is in client coordinates of pWnd, the window under the pointer. The order is key state,
// pointer position, leave tracking, cursor, activation and then the message itself; any of the
// messages sent may destroy the target, which is why it is tested again on the way.
void AfxUserMouse(CWnd* pWnd, UINT message, CPoint pt, UINT nFlags) {
    if (!pWnd || !pWnd->m_hWnd) return;
    switch (message) {
    case WM_LBUTTONDOWN: SetKey(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: SetKey(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: SetKey(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: SetKey(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: SetKey(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: SetKey(VK_MBUTTON, false); break;
    default: break;
    }
    CPoint screen = pt;
    pWnd->ClientToScreen(&screen);
    g_cursorPos = screen;
    HWND target = pWnd->m_hWnd;
    // A window with the capture gets the message instead. The point goes through screen
    // coordinates to become relative to that window.
    if (g_capture && IsWindow(g_capture)) target = g_capture;
    CWnd* tw = CWnd::FromHandle(target);
    CPoint client = screen;
    tw->ScreenToClient(&client);
    HWND h = target;
    // Leave tracking goes by the window under the pointer, not by the one that holds the capture.
    if (message == WM_MOUSEMOVE) CheckLeave(pWnd->m_hWnd);
    if (message == WM_MOUSEMOVE && !g_capture) {
        // A result of 0 means that nobody set a cursor, so the class cursor or the arrow is used.
        // While the mouse is captured the question is not asked.
        if (!tw->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, message))) {
            AFX_WNDSTATE* st = AfxGetWndState(h);
            SetCursor(st && st->classCursor ? st->classCursor : LoadCursor(nullptr, IDC_ARROW));
        }
    }
    if (!IsWindow(h)) return;
    // A press asks the window whether it activates and whether the press goes on.
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
        HWND top = h;
        // Climbs to the first window that is no child; WM_MOUSEACTIVATE names it as the one to
        // activate.
        for (AFX_WNDSTATE* st = AfxGetWndState(top); st && (st->style & WS_CHILD) && st->parent; st = AfxGetWndState(top))
            top = st->parent;
        const LRESULT answer = tw->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(HTCLIENT, message));
        // The two EAT answers swallow the press: no button message follows, although the key state
        // set above remains.
        if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT || !IsWindow(h)) return;
    }
    MSG msg{h, message, static_cast<WPARAM>(nFlags | MouseKeyFlags()), MAKELPARAM(client.x, client.y), 0, screen};
    // The wheel's point is in screen coordinates (its message goes on to the
    // parents as it is).
    if (message == WM_MOUSEWHEEL) {
        // For the wheel nFlags is the distance turned, which belongs in the high word, while the
        // key flags take the low one.
        msg.wParam = MAKEWPARAM(MouseKeyFlags(), nFlags);
        msg.lParam = MAKELPARAM(screen.x, screen.y);
    }
    DeliverInput(msg);
}

void AfxUserKey(CWnd* pWnd, UINT message, UINT vk) {
    SetKey(static_cast<int>(vk), message == WM_KEYDOWN);
    // The key goes to the window with the focus; pWnd serves only when no live window has it.
    HWND h = g_focus && IsWindow(g_focus) ? g_focus : (pWnd ? pWnd->m_hWnd : nullptr);
    if (!h) return;
    DeliverInput(MSG{h, message, vk, 1, 0, g_cursorPos});
}

// The modifiers of an event kept as the framework's own key state too.
static void HoldModifiers(int held) {
    SetKey(VK_SHIFT, (held & MK_SHIFT) != 0);
    SetKey(VK_CONTROL, (held & MK_CONTROL) != 0);
    SetKey(VK_MENU, (held & AFX_MK_ALT) != 0);
}

// For callers that know the modifiers at the time of the event. They go into the key table as well
// as into the scope, because the scope ends with the delivery while the keys may still be held.
void AfxUserKey(CWnd* pWnd, UINT message, UINT vk, UINT modifiers) {
    const int held = EventModifiers(message, vk, modifiers);
    HoldModifiers(held);
    CEventModifiers scope(held);
    AfxUserKey(pWnd, message, vk);
}

// Offers a key to the hooks and to pre-translation before a native control handles it. TRUE means
// that the key is used up and the control must not get it.
BOOL AfxUserNativeKey(CWnd* pCtl, UINT vk) {
    if (!pCtl || !pCtl->m_hWnd || !IsWindow(pCtl->m_hWnd)) return FALSE;
    MSG msg{pCtl->m_hWnd, WM_KEYDOWN, vk, 1, static_cast<DWORD>(Now()), g_cursorPos};
    RunMessageHooks(&msg, PM_REMOVE);
    if (msg.message != WM_KEYDOWN || msg.hwnd != pCtl->m_hWnd) return TRUE;   // the hooks took it
    if (PreTranslateChain(&msg)) return TRUE;
    // A list control tells its parent of the key before the native control
    // handles it (LVN_KEYDOWN).
    if (AFX_WNDSTATE* st = pCtl->State(); st && st->kind == AfxCtl::ListCtrl) {
        pCtl->SendMessage(WM_KEYDOWN, vk, 1);
        if (!IsWindow(msg.hwnd)) return TRUE;
    }
    return FALSE;
}

BOOL AfxUserNativeKey(CWnd* pCtl, UINT vk, UINT modifiers) {
    const int held = EventModifiers(WM_KEYDOWN, vk, modifiers);
    HoldModifiers(held);
    CEventModifiers scope(held);
    return AfxUserNativeKey(pCtl, vk);
}

void AfxUserKeyPress(CWnd* pWnd, UINT vk) {
    AfxUserKey(pWnd, WM_KEYDOWN, vk);
    AfxUserKey(pWnd, WM_KEYUP, vk);
}

// The user can reach a window only if it and its ancestors, up to the first window that is no
// child, are visible and enabled. The climb stops there, so a disabled owner has no influence.
static bool CanUse(CWnd* w) {
    AFX_WNDSTATE* st = w ? w->State() : nullptr;
    if (!st) return false;
    for (AFX_WNDSTATE* s = st; s; s = AfxGetWndState(s->parent)) {
        if (!(s->style & WS_VISIBLE) || (s->style & WS_DISABLED)) return false;
        if (!(s->style & WS_CHILD)) break;
    }
    return true;
}

// Plays a click on a control. The automatic button types change their check first, then the focus
// moves, and BN_CLICKED comes last, so its handler reads the new state. Other types are only
// reported, and the program sets their check.
void AfxUserClick(CWnd* pCtl) {
    if (!CanUse(pCtl)) return;
    AFX_WNDSTATE* st = pCtl->State();
    DWORD type = st->style & BS_TYPEMASK;
    if (st->kind == AfxCtl::CheckBox) {
        // A two-state box toggles; a three-state box steps through 0, 1, 2 and back to 0.
        if (type == BS_AUTOCHECKBOX) st->ctl.check = st->ctl.check ? 0 : 1;
        else if (type == BS_AUTO3STATE) st->ctl.check = (st->ctl.check + 1) % 3;
        Changed(st->hwnd);
    } else if (st->kind == AfxCtl::RadioButton && type == BS_AUTORADIOBUTTON) {
        CWnd* parent = pCtl->GetParent();
        if (parent) {
            // The group: back to the control with WS_GROUP, forward to the next one.
            AFX_WNDSTATE* ps = parent->State();
            auto& ch = ps->children;
            auto it = std::find(ch.begin(), ch.end(), st->hwnd);
            size_t i = static_cast<size_t>(it - ch.begin());
            // With WS_GROUP on children 0 and 3, a click on child 2 walks back to 0 and the loop
            // below stops at 3, so only radio buttons among 0 to 2 are cleared.
            size_t first = i;
            while (first > 0 && !(AfxGetWndState(ch[first])->style & WS_GROUP)) --first;
            for (size_t j = first; j < ch.size(); ++j) {
                AFX_WNDSTATE* s = AfxGetWndState(ch[j]);
                if (j > first && (s->style & WS_GROUP)) break;
                if (s->kind == AfxCtl::RadioButton && s->ctl.check) {
                    s->ctl.check = 0;
                    Changed(s->hwnd);
                }
            }
        }
        // Set after the loop, which would have cleared the clicked button too.
        st->ctl.check = 1;
        Changed(st->hwnd);
    }
    SetFocus(st->hwnd);
    if (IsWindow(st->hwnd)) pCtl->NotifyParent(static_cast<UINT>(BN_CLICKED));
}

// Replaces the whole text as if the user had typed it. The parent hears EN_UPDATE and then
// EN_CHANGE from an edit, CBN_EDITCHANGE from a combo box; a read-only edit refuses.
void AfxUserSetText(CWnd* pCtl, LPCTSTR text) {
    if (!CanUse(pCtl)) return;
    AFX_WNDSTATE* st = pCtl->State();
    if (st->style & ES_READONLY && st->kind == AfxCtl::Edit) return;
    CString t(text ? text : "");
    // Typed text is cut to the limit, unlike text that the program sets with SetWindowText. A
    // limit of 0 means none.
    if (st->kind == AfxCtl::Edit && st->ctl.limitText > 0 && t.GetLength() > st->ctl.limitText) t = t.Left(st->ctl.limitText);
    st->text = t;
    Changed(st->hwnd);
    if (st->kind == AfxCtl::Edit) {
        st->ctl.modified = TRUE;
        pCtl->NotifyParent(EN_UPDATE);
        if (IsWindow(st->hwnd)) pCtl->NotifyParent(EN_CHANGE);
    } else if (st->kind == AfxCtl::ComboBox) {
        // Typed text belongs to no list item, so the selection is dropped.
        st->ctl.curSel = -1;
        pCtl->NotifyParent(CBN_EDITCHANGE);
    }
}

// Selects an item as the user would. An index of -1 clears the selection, except in a tab control,
// which refuses it. An index out of range changes nothing and sends nothing.
void AfxUserSelect(CWnd* pCtl, int index) {
    if (!CanUse(pCtl)) return;
    AFX_WNDSTATE* st = pCtl->State();
    switch (st->kind) {
    case AfxCtl::ComboBox:
        if (index < -1 || index >= static_cast<int>(st->ctl.items.size())) return;
        st->ctl.curSel = index;
        st->text = index >= 0 ? st->ctl.items[index].text : CString();
        Changed(st->hwnd);
        pCtl->NotifyParent(CBN_SELCHANGE);
        if (IsWindow(st->hwnd)) pCtl->NotifyParent(CBN_SELENDOK);
        break;
    case AfxCtl::ListBox:
        if (index < -1 || index >= static_cast<int>(st->ctl.items.size())) return;
        for (auto& it : st->ctl.items) it.selected = false;
        if (index >= 0) st->ctl.items[index].selected = true;
        st->ctl.curSel = index;
        Changed(st->hwnd);
        pCtl->NotifyParent(LBN_SELCHANGE);
        break;
    case AfxCtl::TabCtrl: {
        if (index < 0 || index >= static_cast<int>(st->ctl.items.size())) return;
        NMHDR hdr{st->hwnd, st->id, static_cast<UINT>(TCN_SELCHANGING)};
        // The question comes before curSel changes, so a handler that refuses still finds the old
        // tab selected.
        if (pCtl->NotifyParent(&hdr)) return;   // TRUE refuses the change
        st->ctl.curSel = index;
        Changed(st->hwnd);
        NMHDR hdr2{st->hwnd, st->id, static_cast<UINT>(TCN_SELCHANGE)};
        pCtl->NotifyParent(&hdr2);
        break;
    }
    case AfxCtl::ListCtrl: {
        auto* list = static_cast<CListCtrl*>(pCtl);
        int n = list->GetItemCount();
        if (index < -1 || index >= n) return;
        // The old selection is cleared before the new item is set, so the list does not pass
        // through a state with both selected.
        for (int i = 0; i < n; ++i)
            if (i != index && list->GetItemState(i, LVIS_SELECTED)) list->SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (index >= 0) list->SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        break;
    }
    case AfxCtl::TreeCtrl: break;
    default: break;
    }
}

// Moves the thumb of a slider, scroll bar or spin control as the user would. A slider changes its
// own position and then reports it; a spin control first asks for permission.
void AfxUserScroll(CWnd* pCtl, int pos) {
    if (!CanUse(pCtl)) return;
    AFX_WNDSTATE* st = pCtl->State();
    CWnd* parent = pCtl->GetParent();
    if (!parent) return;
    bool vert = (st->kind == AfxCtl::Slider && (st->style & TBS_VERT)) || (st->kind == AfxCtl::ScrollBar && (st->style & SBS_VERT));
    UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
    int lo = st->ctl.minPos, hi = st->ctl.maxPos;
    // A scroll bar stops where the last page begins: a range of 0 to 99 with a page of 10 ends at
    // 90.
    if (st->kind == AfxCtl::ScrollBar && st->ctl.pageSize > 0) hi = std::max(lo, hi - st->ctl.pageSize + 1);
    pos = std::clamp(pos, lo, std::max(lo, hi));
    HWND h = st->hwnd;
    if (st->kind == AfxCtl::Slider) {
        st->ctl.pos = pos;
        Changed(h);
        pCtl->Invalidate();   // a slider whose thumb moves paints itself again
        parent->SendMessage(msg, MAKEWPARAM(TB_THUMBTRACK, pos), reinterpret_cast<LPARAM>(h));
        if (IsWindow(h)) parent->SendMessage(msg, MAKEWPARAM(TB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(h));
        if (IsWindow(h)) parent->SendMessage(msg, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(h));
    } else if (st->kind == AfxCtl::ScrollBar) {
        // The bar's own position is not touched here; moving the thumb is left to the parent's
        // handler.
        parent->SendMessage(msg, MAKEWPARAM(SB_THUMBTRACK, pos), reinterpret_cast<LPARAM>(h));
        if (IsWindow(h)) parent->SendMessage(msg, MAKEWPARAM(SB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(h));
        if (IsWindow(h)) parent->SendMessage(msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
    } else if (st->kind == AfxCtl::Spin) {
        NMUPDOWN nm;
        nm.hdr = NMHDR{h, st->id, static_cast<UINT>(UDN_DELTAPOS)};
        nm.iPos = st->ctl.pos;
        nm.iDelta = pos - st->ctl.pos;
        // The parent is asked before anything moves. It may refuse by answering TRUE, or alter
        // nm.iDelta, which is why the new position is worked out from nm afterwards.
        if (pCtl->NotifyParent(&nm.hdr)) return;
        // The ends are put in order because a spin's range may run downwards, and clamp needs the
        // lower bound first.
        st->ctl.pos = std::clamp(st->ctl.pos + nm.iDelta, std::min(lo, hi), std::max(lo, hi));
        if (st->ctl.buddy && (st->style & UDS_SETBUDDYINT)) {
            CString t;
            t.Format("%d", st->ctl.pos);
            CWnd::FromHandle(st->ctl.buddy)->SetWindowText(t);
        }
        parent->SendMessage(msg, MAKEWPARAM(SB_THUMBPOSITION, st->ctl.pos), reinterpret_cast<LPARAM>(h));
    }
}

void AfxUserFocus(CWnd* pCtl) {
    if (CanUse(pCtl)) SetFocus(pCtl->m_hWnd);
}
void AfxUserCommand(CWnd* pWnd, UINT nID) {
    // With lParam 0 OnCommand takes this for a menu command and not for a control's notification.
    if (pWnd && pWnd->m_hWnd) pWnd->SendMessage(WM_COMMAND, nID, 0);
}
void AfxUserClose(CWnd* pWnd) {
    if (pWnd && pWnd->m_hWnd) pWnd->SendMessage(WM_CLOSE, 0, 0);
}

BOOL AfxSetClipboardText(const CString& text) {
    if (g_backend && g_backend->ClipboardSetText(text)) return TRUE;
    g_clipboard = text;
    return TRUE;
}
// The backend's clipboard is asked first and the local text serves as a fallback. FALSE means that
// neither has text, or that text is null.
BOOL AfxGetClipboardText(CString* text) {
    if (!text) return FALSE;
    if (g_backend && g_backend->ClipboardGetText(text)) return TRUE;
    *text = g_clipboard;
    return !g_clipboard.IsEmpty();
}

// ---------------------------------------------------------------------------
// CWnd.

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_CLOSE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

struct AfxWndAccess {
    static AfxCtl Kind(const CWnd* w) { return w->DefaultKind(); }
};

// The wrapper in charge takes its window with it. One displaced by Attach only removes itself from
// temps, or DestroyWindow would delete it a second time.
CWnd::~CWnd() {
    if (!m_hWnd) return;
    AFX_WNDSTATE* st = State();
    if (st && st->wrapper == this) {
        // The derived parts of the object are already gone here, so WM_DESTROY and PostNcDestroy
        // reach the handlers of CWnd and no longer those of the derived class.
        CWnd::DestroyWindow();
    } else if (st) {
        auto& t = st->temps;
        t.erase(std::remove(t.begin(), t.end(), this), t.end());
    }
    m_hWnd = nullptr;
}

// Unlike FromHandle this creates nothing. It does return a wrapper that FromHandle made earlier.
CWnd* CWnd::FromHandlePermanent(HWND h) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    return st ? st->wrapper : nullptr;
}

// Gives a CWnd for any live window. If none is attached, one of the fitting class is made and
// marked as owned by the window state; DestroyWindow deletes it, so callers must not.
CWnd* CWnd::FromHandle(HWND h) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (!st) return nullptr;
    if (st->wrapper) return st->wrapper;
    CWnd* w = MakeWrapper(st->kind);
    w->m_hWnd = h;
    st->wrapper = w;
    st->wrapperOwned = true;
    return w;
}

// Puts this object in charge of an existing window. It fails for a dead handle or if the object
// already has a window. A displaced wrapper that the framework made is parked in temps, while one
// owned by the program is simply no longer registered.
BOOL CWnd::Attach(HWND h) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (!st || m_hWnd) return FALSE;
    if (st->wrapper && st->wrapper != this) {
        // The old wrapper stays valid (callers may hold it) until the window goes.
        if (st->wrapperOwned) st->temps.push_back(st->wrapper);
    }
    st->wrapper = this;
    st->wrapperOwned = false;
    m_hWnd = h;
    // Called once handle and state point at each other, so an override can already use the window.
    PreSubclassWindow();
    return TRUE;
}

// Takes the object off the window, which lives on. With no parked wrapper to return to, the next
// FromHandle call makes a new one.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    AFX_WNDSTATE* st = State();
    if (st && st->wrapper == this) {
        st->wrapper = nullptr;
        if (!st->temps.empty()) {   // the framework's own wrapper takes over again
            st->wrapper = st->temps.back();
            st->temps.pop_back();
            st->wrapperOwned = true;
        }
    }
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    CWnd* item = pParent ? pParent->GetDlgItem(static_cast<int>(nID)) : nullptr;
    return item ? Attach(item->m_hWnd) : FALSE;
}

BOOL CWnd::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT nID, CCreateContext* ctx) {
    return CreateEx(0, cls, name, style | WS_CHILD, rect, parent, nID, ctx);
}

// Builds the state from the CREATESTRUCT as PreCreateWindow left it, so an override can change
// styles, place, text and parent. Window class and id are still taken from the arguments.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT nID,
                    LPVOID param) {
    if (m_hWnd) return FALSE;
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = name;
    cs.dwExStyle = exStyle;
    if (!PreCreateWindow(cs)) return FALSE;
    auto& t = Table();
    auto st = std::make_unique<AFX_WNDSTATE>();
    HWND h = reinterpret_cast<HWND>(t.next += 16);
    st->hwnd = h;
    st->style = static_cast<DWORD>(cs.style);
    st->exStyle = cs.dwExStyle;
    st->kind = KindFromClass(cls, st->style, AfxWndAccess::Kind(this));
    if (cls) st->className = cls;
    st->text = cs.lpszName ? cs.lpszName : "";
    st->rect = CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy);
    st->id = (st->style & WS_CHILD) ? nID : 0;
    // The same field means two things: a child's parent, which contains it, or the owner of any
    // other window, which does not. GetParent falls back on the owner.
    if (st->style & WS_CHILD) {
        st->parent = cs.hwndParent;
    } else {
        st->owner = cs.hwndParent;
    }
    st->wrapper = this;
    if (st->kind == AfxCtl::Progress) st->ctl.maxPos = 100;
    if (st->kind == AfxCtl::Spin) {
        st->ctl.minPos = 100;   // the spin's default range runs downwards
        st->ctl.maxPos = 0;
    }
    if (st->kind == AfxCtl::Edit) st->ctl.limitText = 30000;
    m_hWnd = h;
    // Moving the unique_ptr into the table does not move the object, so raw stays good after the
    // next line.
    AFX_WNDSTATE* raw = st.get();
    t.states[h] = std::move(st);
    if (raw->parent) {
        if (AFX_WNDSTATE* ps = AfxGetWndState(raw->parent)) ps->children.push_back(h);
    } else {
        t.topLevel.push_back(h);
    }
    // Comes before WM_CREATE, so the backend hears of this window before any children that its
    // handler creates.
    if (g_backend) g_backend->OnCreate(h);
    // The window is in the table by now, so the handler can use it fully. A result of -1 refuses
    // the creation and takes everything down again.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The handler may also have destroyed the window without returning -1; raw would be invalid
    // then.
    if (!IsWindow()) return FALSE;
    const CSize client = AfxClientSize(raw);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
    if (raw->style & WS_VISIBLE) Invalidate();
    return TRUE;
}

// Takes a window down in a fixed order: WM_DESTROY while everything still exists, then the
// children, then whatever refers to the handle, then the state, and last the wrappers.
BOOL CWnd::DestroyWindow() {
    AFX_WNDSTATE* st = State();
    if (!st) return FALSE;
    // Ends a call made from the window's own WM_DESTROY handling, which would otherwise start the
    // teardown again.
    if (st->destroying) return TRUE;
    st->destroying = true;
    HWND h = m_hWnd;
    SendMessage(WM_DESTROY);
    // Children go first (newest first); their wrappers are detached.
    while (true) {
        // Looked up again in each round, because destroying a child runs handlers that may destroy
        // further windows.
        st = AfxGetWndState(h);
        if (!st || st->children.empty()) break;
        HWND c = st->children.back();
        CWnd* cw = FromHandle(c);
        if (cw) cw->DestroyWindow();
        st = AfxGetWndState(h);
        // A child normally takes itself off the list. One that is already being destroyed returns
        // early without doing so and is dropped here, or the loop would not end.
        if (st && !st->children.empty() && st->children.back() == c) st->children.pop_back();
    }
    st = AfxGetWndState(h);
    if (!st) return TRUE;
    // Otherwise the window's timers would go on falling due for a handle that no longer exists.
    for (auto it = Timers().begin(); it != Timers().end();) it = it->first.h == h ? Timers().erase(it) : std::next(it);
    if (g_capture == h) g_capture = nullptr;
    if (g_focus == h) g_focus = nullptr;
    if (g_active == h) g_active = nullptr;
    auto& t = Table();
    if (AFX_WNDSTATE* ps = AfxGetWndState(st->parent)) {
        auto& ch = ps->children;
        ch.erase(std::remove(ch.begin(), ch.end(), h), ch.end());
    }
    t.topLevel.erase(std::remove(t.topLevel.begin(), t.topLevel.end(), h), t.topLevel.end());
    // Windows owned by this one stay open and merely lose their owner.
    for (auto& [oh, os] : t.states)
        if (os->owner == h) os->owner = nullptr;
    if (g_backend) g_backend->OnDestroy(h);
    if (st->surface) ::DeleteObject(st->surface);
    CWnd* wrapper = st->wrapper;
    bool owned = st->wrapperOwned;
    std::vector<CWnd*> temps = std::move(st->temps);
    // keep holds the state until the function returns, so st can still be read. From the next line
    // on IsWindow answers no for this handle.
    std::unique_ptr<AFX_WNDSTATE> keep = std::move(t.states[h]);
    t.states.erase(h);
    for (CWnd* w : temps) {
        // With a null handle the destructor returns at once instead of looking for the window.
        w->m_hWnd = nullptr;
        delete w;
    }
    if (wrapper) {
        wrapper->m_hWnd = nullptr;
        // A wrapper made by the framework is deleted. One of the program's own is told through
        // PostNcDestroy, where it may delete itself, so nothing touches it afterwards.
        if (owned) delete wrapper;
        else wrapper->PostNcDestroy();
    }
    return TRUE;
}

// Routes like the global SendMessage, but handles the message with this object even if another
// wrapper is the registered one.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return 0;
    AFX_WNDSTATE* st = State();
    if (st && st->wndProc) return st->wndProc(m_hWnd, message, wParam, lParam);
    return WindowProc(message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return FALSE;
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// DefWindowProc runs only when OnWndMsg returns FALSE, so a handler in the message map that also
// wants the default action has to call it itself.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
    return r;
}

// Commands and notifications go to OnCommand and OnNotify and skip the message map even when
// unhandled. WM_INITDIALOG goes to OnInitDialog if the object is a CDialog, and other messages are
// looked up in the map.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        if (OnNotify(wParam, lParam, &r)) {
            *pResult = r;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_INITDIALOG) {
        CDialog* dlg = dynamic_cast<CDialog*>(this);
        if (dlg) {
            *pResult = dlg->OnInitDialog();
            return TRUE;
        }
    }
    AFX_CALL call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    if (DispatchMapMessage(call)) {
        *pResult = call.result;
        return TRUE;
    }
    // Comes after the map, so a handler there takes precedence over passing the drawing back to
    // the control.
    if (message == WM_DRAWITEM) {
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    if (message == WM_MEASUREITEM) {
        OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    return FALSE;
}

// Hands the drawing back to the control, whose class may draw itself. No wrapper is made for a
// control without one, since it would have no drawing code to offer.
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
    if (!dis) return;
    CWnd* ctl = CWnd::FromHandlePermanent(dis->hwndItem);
    LRESULT r = 0;
    if (ctl) ctl->OnChildNotify(WM_DRAWITEM, static_cast<WPARAM>(dis->CtlID), reinterpret_cast<LPARAM>(dis), &r);
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT mis) {
    if (!mis) return;
    HWND h = nullptr;
    // The structure carries an id but no handle, so the control is looked up among the children.
    GetDlgItem(nIDCtl, &h);
    CWnd* ctl = CWnd::FromHandlePermanent(h);
    LRESULT r = 0;
    if (ctl) ctl->OnChildNotify(WM_MEASUREITEM, static_cast<WPARAM>(nIDCtl), reinterpret_cast<LPARAM>(mis), &r);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // A right click that nobody handled becomes WM_CONTEXTMENU, which carries its point in screen
    // coordinates.
    case WM_RBUTTONUP: {
        CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        ClientToScreen(&p);
        SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_SETCURSOR:
    case WM_MOUSEWHEEL:
        // Passed on unchanged, so it climbs from parent to parent until one handles it or the
        // first window that is no child is reached.
        if ((GetStyle() & WS_CHILD) && GetParent()) return GetParent()->SendMessage(message, wParam, lParam);
        return 0;
    case WM_MOUSEACTIVATE:
        if ((GetStyle() & WS_CHILD) && GetParent())
            if (LRESULT r = GetParent()->SendMessage(message, wParam, lParam)) return r;
        // Reached for a window that is no child, or when the parent answered 0.
        return MA_ACTIVATE;
    case WM_GETTEXT: {
        CString s;
        GetWindowText(s);
        auto* buf = reinterpret_cast<LPTSTR>(lParam);
        if (!buf || wParam == 0) return 0;
        // Leaves room for the terminator: a buffer of 5 gets 4 characters of Hello, and the result
        // is 4.
        size_t n = std::min<size_t>(wParam - 1, static_cast<size_t>(s.GetLength()));
        memcpy(buf, s.GetString(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT:
        SetWindowText(reinterpret_cast<LPCTSTR>(lParam));
        return TRUE;
    case WM_KEYDOWN:
        // A list control tells its parent of every key pressed in it.
        if (AFX_WNDSTATE* st = State(); st && st->kind == AfxCtl::ListCtrl) {
            NMLVKEYDOWN nm;
            nm.hdr.code = static_cast<UINT>(LVN_KEYDOWN);
            nm.wVKey = static_cast<WORD>(wParam);
            NotifyParent(&nm.hdr);
        }
        return 0;
    default: return 0;
    }
}

// Splits a command into id and code and sends it through OnCmdMsg. Without a control handle in
// lParam it came from a menu, a toolbar or an accelerator.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    if (lParam == 0) {
        // A key of an accelerator table (high word 1) stands for a command
        // that the user cannot see greyed: it runs only while its update
        // handler leaves it enabled.
        if (nCode == 1) {
            CCmdUIState state;
            state.m_nID = nID;
            OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
            if (!state.m_bEnabled) return TRUE;
        }
        nCode = CN_COMMAND;   // menus, accelerators, ribbon
    }
    // A control's notification keeps its own code. BN_CLICKED and CN_COMMAND are both 0, so a
    // button and a menu item with the same id reach the same handler.
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr) return FALSE;
    AFX_NOTIFY notify{pResult, hdr};
    // The notification code goes into the low word and WM_NOTIFY into the high one, so the maps
    // can tell a notification from a command code of the same number.
    return OnCmdMsg(static_cast<UINT>(hdr->idFrom), MAKELONG(static_cast<WORD>(hdr->code), WM_NOTIFY), &notify, nullptr);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Reports to the parent alone, not to an owner, so a window without a parent notifies nobody.
void CWnd::NotifyParent(UINT nCode) {
    AFX_WNDSTATE* st = State();
    if (!st || !st->parent) return;
    ::SendMessage(st->parent, WM_COMMAND, MAKEWPARAM(st->id, nCode), reinterpret_cast<LPARAM>(m_hWnd));
}
LRESULT CWnd::NotifyParent(NMHDR* hdr) {
    AFX_WNDSTATE* st = State();
    if (!st || !st->parent) return 0;
    // Sender and id are filled in here, so callers need only set the code.
    hdr->hwndFrom = m_hWnd;
    hdr->idFrom = st->id;
    return ::SendMessage(st->parent, WM_NOTIFY, st->id, reinterpret_cast<LPARAM>(hdr));
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
    AFX_WNDSTATE* st = State();
    if (!st) return;
    // Works on a copy, because handlers may add or remove children; each handle is tested before
    // use.
    std::vector<HWND> ch = st->children;
    for (HWND c : ch) {
        if (!::IsWindow(c)) continue;
        ::SendMessage(c, message, wParam, lParam);
        if (bDeep && ::IsWindow(c)) FromHandle(c)->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

int CWnd::GetDlgCtrlID() const {
    AFX_WNDSTATE* st = State();
    return st ? static_cast<int>(st->id) : 0;
}
int CWnd::SetDlgCtrlID(int nID) {
    AFX_WNDSTATE* st = State();
    if (!st) return 0;
    int old = static_cast<int>(st->id);
    st->id = static_cast<UINT>(nID);
    return old;
}
// Falls back on the owner, so a walk over GetParent, as in GetParentFrame, leads from a popup to
// the frame that owns it.
CWnd* CWnd::GetParent() const {
    AFX_WNDSTATE* st = State();
    if (!st) return nullptr;
    return FromHandle(st->parent ? st->parent : st->owner);
}
CWnd* CWnd::SetParent(CWnd* pNew) {
    AFX_WNDSTATE* st = State();
    if (!st) return nullptr;
    CWnd* old = GetParent();
    if (AFX_WNDSTATE* ps = AfxGetWndState(st->parent)) {
        auto& ch = ps->children;
        ch.erase(std::remove(ch.begin(), ch.end(), m_hWnd), ch.end());
    }
    st->parent = pNew ? pNew->m_hWnd : nullptr;
    // Joins at the end of the list, which ChildWindowFromPoint searches first.
    if (AFX_WNDSTATE* ps = AfxGetWndState(st->parent)) ps->children.push_back(m_hWnd);
    Changed(m_hWnd);
    return old;
}
// Prefers the owner to the parent, the reverse of GetParent.
CWnd* CWnd::GetOwner() const {
    AFX_WNDSTATE* st = State();
    return st ? FromHandle(st->owner ? st->owner : st->parent) : nullptr;
}
void CWnd::SetOwner(CWnd* pOwner) {
    if (AFX_WNDSTATE* st = State()) st->owner = pOwner ? pOwner->m_hWnd : nullptr;
}
// Climbs through child windows only, so a popup is its own top-level parent even if it has an
// owner.
CWnd* CWnd::GetTopLevelParent() const {
    AFX_WNDSTATE* st = State();
    if (!st) return nullptr;
    while (st->parent && (st->style & WS_CHILD)) st = AfxGetWndState(st->parent);
    return FromHandle(st->hwnd);
}
CFrameWnd* CWnd::GetParentFrame() const {
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(p)) return f;
    return nullptr;
}
// Gives the outermost frame of the chain, starting from this window if it is a frame itself.
CFrameWnd* CWnd::GetTopLevelFrame() const {
    CFrameWnd* f = dynamic_cast<CFrameWnd*>(const_cast<CWnd*>(this));
    if (!f) f = GetParentFrame();
    while (f && f->GetParentFrame()) f = f->GetParentFrame();
    return f;
}
// Looks at direct children only and in list order, so of two controls with the same id the first
// is found.
CWnd* CWnd::GetDlgItem(int nID) const {
    AFX_WNDSTATE* st = State();
    if (!st) return nullptr;
    for (HWND c : st->children) {
        AFX_WNDSTATE* cs = AfxGetWndState(c);
        if (cs && static_cast<int>(cs->id) == nID) return FromHandle(c);
    }
    return nullptr;
}
void CWnd::GetDlgItem(int nID, HWND* phWnd) const {
    CWnd* w = GetDlgItem(nID);
    *phWnd = w ? w->m_hWnd : nullptr;
}
CWnd* CWnd::GetWindow(UINT nCmd) const {
    AFX_WNDSTATE* st = State();
    if (!st) return nullptr;
    if (nCmd == GW_CHILD) return st->children.empty() ? nullptr : FromHandle(st->children.front());
    if (nCmd == GW_OWNER) return FromHandle(st->owner);
    AFX_WNDSTATE* ps = AfxGetWndState(st->parent);
    // Siblings are the children of the same parent, or the list of top-level windows for a window
    // without one.
    const std::vector<HWND>& sib = ps ? ps->children : Table().topLevel;
    auto it = std::find(sib.begin(), sib.end(), m_hWnd);
    if (it == sib.end()) return nullptr;
    switch (nCmd) {
    case GW_HWNDFIRST: return FromHandle(sib.front());
    case GW_HWNDLAST: return FromHandle(sib.back());
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : FromHandle(*(it + 1));
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : FromHandle(*(it - 1));
    default: return nullptr;
    }
}
CWnd* CWnd::GetNextDlgGroupItem(CWnd* pCtl, BOOL bPrevious) const {
    AFX_WNDSTATE* st = State();
    if (!st || !pCtl) return nullptr;
    auto& ch = st->children;
    auto it = std::find(ch.begin(), ch.end(), pCtl->m_hWnd);
    if (it == ch.end()) return nullptr;
    size_t i = static_cast<size_t>(it - ch.begin());
    size_t first = i;
    while (first > 0 && !(AfxGetWndState(ch[first])->style & WS_GROUP)) --first;
    size_t last = i + 1;
    while (last < ch.size() && !(AfxGetWndState(ch[last])->style & WS_GROUP)) ++last;
    size_t n = last - first;
    // Steps round inside the group; adding n first keeps the unsigned sum from going below 0. With
    // first 2 and n 3, going back from 2 gives (0 + 3 - 1) % 3 + 2 = 4, and going forward from 4
    // gives (2 + 1) % 3 + 2 = 2.
    size_t j = bPrevious ? (i - first + n - 1) % n + first : (i - first + 1) % n + first;
    return FromHandle(ch[j]);
}
// Counts descendants at any depth, but not the window itself.
BOOL CWnd::IsChild(const CWnd* pWnd) const {
    if (!pWnd) return FALSE;
    for (AFX_WNDSTATE* st = pWnd->State(); st && st->parent; st = AfxGetWndState(st->parent))
        if (st->parent == m_hWnd) return TRUE;
    return FALSE;
}
CWnd* CWnd::GetActiveWindow() { return FromHandle(g_active); }
// Activates the top-level parent of this window. g_active changes before either message is sent,
// and the old window hears of it before the new one.
CWnd* CWnd::SetActiveWindow() {
    CWnd* old = FromHandle(g_active);
    HWND top = GetTopLevelParent() ? GetTopLevelParent()->m_hWnd : m_hWnd;
    if (g_active != top) {
        HWND prev = g_active;
        g_active = top;
        if (prev && ::IsWindow(prev)) ::SendMessage(prev, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
        ::SendMessage(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(prev));
    }
    return old;
}
CWnd* CWnd::GetFocus() { return FromHandle(g_focus); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(g_capture); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetDesktopWindow() { return nullptr; }
// Takes the most recently created top-level window under the point and goes down from child to
// child. ChildWindowFromPoint returns the window itself when no child is there, which ends the
// descent.
CWnd* CWnd::WindowFromPoint(POINT pt) {
    auto& top = Table().topLevel;
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        AFX_WNDSTATE* st = AfxGetWndState(*it);
        if (!st || !(st->style & WS_VISIBLE) || !st->rect.PtInRect(pt)) continue;
        CWnd* w = FromHandle(*it);
        for (;;) {
            CPoint c = pt;
            w->ScreenToClient(&c);
            CWnd* child = w->ChildWindowFromPoint(c);
            if (!child || child == w) break;
            w = child;
        }
        return w;
    }
    return nullptr;
}
CWnd* CWnd::ChildWindowFromPoint(POINT pt) const {
    AFX_WNDSTATE* st = State();
    if (!st) return nullptr;
    for (auto it = st->children.rbegin(); it != st->children.rend(); ++it) {
        AFX_WNDSTATE* cs = AfxGetWndState(*it);
        // Later children lie on top and are tested first. Group boxes are passed over, since they
        // surround other controls and would hide them from the search.
        if (cs && (cs->style & WS_VISIBLE) && cs->rect.PtInRect(pt) && cs->kind != AfxCtl::GroupBox) return FromHandle(*it);
    }
    return const_cast<CWnd*>(this);
}

void CWnd::SetWindowText(LPCTSTR s) {
    AFX_WNDSTATE* st = State();
    if (!st) return;
    CString t(s ? s : "");
    // Setting the same text sends nothing, so an EN_CHANGE handler that writes the text again does
    // not go round for ever.
    if (st->text == t) return;
    st->text = t;
    Changed(m_hWnd);
    if (st->kind == AfxCtl::Edit) {
        // Text from the program does not count as an edit by the user; AfxUserSetText sets this
        // flag instead.
        st->ctl.modified = FALSE;
        NotifyParent(EN_UPDATE);
        if (::IsWindow(st->hwnd)) NotifyParent(EN_CHANGE);
    } else {
        Invalidate();
    }
}
int CWnd::GetWindowText(LPTSTR buf, int n) const {
    CString s;
    GetWindowText(s);
    if (!buf || n <= 0) return 0;
    int k = std::min(n - 1, s.GetLength());
    memcpy(buf, s.GetString(), static_cast<size_t>(k));
    buf[k] = 0;
    return k;
}
void CWnd::GetWindowText(CString& r) const {
    AFX_WNDSTATE* st = State();
    r = st ? st->text : CString();
}
int CWnd::GetWindowTextLength() const {
    AFX_WNDSTATE* st = State();
    return st ? st->text.GetLength() : 0;
}
void CWnd::SetDlgItemText(int nID, LPCTSTR s) {
    if (CWnd* w = GetDlgItem(nID)) w->SetWindowText(s);
}
int CWnd::GetDlgItemText(int nID, CString& r) const {
    r.Empty();
    if (CWnd* w = GetDlgItem(nID)) w->GetWindowText(r);
    return r.GetLength();
}
void CWnd::SetDlgItemInt(int nID, UINT v, BOOL bSigned) {
    CString s;
    if (bSigned) s.Format("%d", static_cast<int>(v));
    else s.Format("%u", v);
    SetDlgItemText(nID, s);
}
UINT CWnd::GetDlgItemInt(int nID, BOOL* ok, BOOL bSigned) const {
    CString s;
    GetDlgItemText(nID, s);
    s.Trim();
    char* end = nullptr;
    // strtoll and strtoull report overflow through errno and do not clear it themselves.
    errno = 0;
    long long v = bSigned ? strtoll(s, &end, 10) : static_cast<long long>(strtoull(s, &end, 10));
    // The whole trimmed text has to be a number in range: 12a stops at the letter and fails. In
    // the unsigned case -1 is read as the highest value, turns into -1 in the cast and fails the
    // test for v >= 0.
    bool good = !s.IsEmpty() && end && *end == 0 && errno == 0 &&
                (bSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= static_cast<long long>(UINT32_MAX)));
    if (ok) *ok = good;
    return good ? static_cast<UINT>(v) : 0;
}
// Only buttons take a check: an id of another control (a radio range may
// span one) is left alone, as a button message to it would be.
void CWnd::CheckDlgButton(int nID, UINT nCheck) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(nID))) b->SetCheck(static_cast<int>(nCheck));
}
UINT CWnd::IsDlgButtonChecked(int nID) const {
    auto* b = dynamic_cast<CButton*>(GetDlgItem(nID));
    return b ? static_cast<UINT>(b->GetCheck()) : 0;
}
// Clears the buttons of the range except check; a check outside the range clears them all.
void CWnd::CheckRadioButton(int first, int last, int check) {
    for (int id = first; id <= last; ++id) CheckDlgButton(id, id == check ? 1 : 0);
}
int CWnd::GetCheckedRadioButton(int first, int last) const {
    for (int id = first; id <= last; ++id)
        if (IsDlgButtonChecked(id)) return id;
    return 0;
}
void CWnd::SetFont(CFont* pFont, BOOL) {
    if (AFX_WNDSTATE* st = State()) {
        st->font = pFont ? static_cast<HFONT>(*pFont) : nullptr;
        Changed(m_hWnd);
    }
}
CFont* CWnd::GetFont() const {
    AFX_WNDSTATE* st = State();
    if (!st || !st->font) return nullptr;
    // One non-owning wrapper per font handle, kept for the program's run.
    static auto* wrappers = new std::map<HFONT, std::unique_ptr<CFont>>;   // never freed: fonts outlive windows
    auto& w = (*wrappers)[st->font];
    if (!w) {
        w = std::make_unique<CFont>();
        w->Attach(reinterpret_cast<HGDIOBJ>(st->font));
    }
    return w.get();
}

// rect is relative to the parent's client area for a child and in screen coordinates for other
// windows, so only a child's has to be shifted.
void CWnd::GetWindowRect(LPRECT r) const {
    AFX_WNDSTATE* st = State();
    if (!st) {
        *r = RECT{};
        return;
    }
    CRect rc = st->rect;
    if (st->parent && (st->style & WS_CHILD)) {
        CPoint o(0, 0);
        FromHandle(st->parent)->ClientToScreen(&o);
        rc.OffsetRect(o);
    }
    *r = rc;
}
void CWnd::GetClientRect(LPRECT r) const {
    AFX_WNDSTATE* st = State();
    // A missing state gives a size of 0 by 0, so r is filled in either case.
    const CSize client = AfxClientSize(st);
    *r = RECT{0, 0, client.cx, client.cy};
}
// Adds up the positions from this window to the first one that is no child. A child at (10, 20) in
// a window at (100, 50) maps (1, 1) to (111, 71).
void CWnd::ClientToScreen(LPPOINT p) const {
    for (AFX_WNDSTATE* st = State(); st; st = (st->style & WS_CHILD) ? AfxGetWndState(st->parent) : nullptr) {
        p->x += st->rect.left;
        p->y += st->rect.top;
    }
}
void CWnd::ClientToScreen(LPRECT r) const {
    // A RECT is laid out as two points, left with top and right with bottom, so each pair is
    // converted as one.
    ClientToScreen(reinterpret_cast<LPPOINT>(&r->left));
    ClientToScreen(reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::ScreenToClient(LPPOINT p) const {
    CPoint o(0, 0);
    ClientToScreen(&o);
    p->x -= o.x;
    p->y -= o.y;
}
void CWnd::ScreenToClient(LPRECT r) const {
    ScreenToClient(reinterpret_cast<LPPOINT>(&r->left));
    ScreenToClient(reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::MapWindowPoints(CWnd* to, LPPOINT p, UINT n) const {
    for (UINT i = 0; i < n; ++i) {
        ClientToScreen(&p[i]);
        // Without a target window the points stay in screen coordinates.
        if (to) to->ScreenToClient(&p[i]);
    }
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT r) const { MapWindowPoints(to, reinterpret_cast<LPPOINT>(r), 2); }
// Negative sizes count as 0, and an unchanged rectangle sends nothing. WM_MOVE follows any change,
// WM_SIZE only a change of size, and it carries the client size without the scroll bars.
void CWnd::MoveWindow(int x, int y, int w, int h, BOOL bRepaint) {
    AFX_WNDSTATE* st = State();
    if (!st) return;
    CRect nr(x, y, x + std::max(0, w), y + std::max(0, h));
    if (nr == st->rect) return;
    bool sized = nr.Size() != st->rect.Size();
    st->rect = nr;
    Changed(m_hWnd);
    SendMessage(WM_MOVE, 0, MAKELPARAM(x, y));
    if (sized && ::IsWindow(st->hwnd)) {
        const CSize client = AfxClientSize(st);
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
    }
    if (bRepaint && ::IsWindow(st->hwnd)) Invalidate();
}
void CWnd::MoveWindow(LPCRECT r, BOOL bRepaint) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint); }
// Works out the new rectangle and leaves the rest to MoveWindow. The window given first is
// ignored, so the stacking order does not change.
BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT nFlags) {
    AFX_WNDSTATE* st = State();
    if (!st) return FALSE;
    CRect r = st->rect;
    // The move comes first, because the new size is measured from the new corner.
    if (!(nFlags & SWP_NOMOVE)) r.MoveToXY(x, y);
    if (!(nFlags & SWP_NOSIZE)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    MoveWindow(r.left, r.top, r.Width(), r.Height());
    if (nFlags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
    if (nFlags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return TRUE;
}
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    AFX_WNDSTATE* st = State();
    if (!st) return;
    // Stands in for the screen when there is no owner to centre on.
    CRect area(0, 0, 1280, 1024);
    CWnd* owner = pAlternateOwner ? pAlternateOwner : ((st->style & WS_CHILD) ? GetParent() : GetOwner());
    if (owner && owner->m_hWnd) {
        owner->GetWindowRect(&area);
    }
    CRect me;
    GetWindowRect(&me);
    // A window 400 wide without an owner gets x = (1280 - 400) / 2 = 440.
    int x = area.left + (area.Width() - me.Width()) / 2;
    int y = area.top + (area.Height() - me.Height()) / 2;
    // So far the corner is in screen coordinates, while MoveWindow expects a child's position
    // relative to its parent.
    if (st->style & WS_CHILD) {
        CPoint p(x, y);
        GetParent()->ScreenToClient(&p);
        x = p.x;
        y = p.y;
    }
    MoveWindow(x, y, me.Width(), me.Height());
}

DWORD CWnd::GetStyle() const {
    AFX_WNDSTATE* st = State();
    return st ? st->style : 0;
}
DWORD CWnd::GetExStyle() const {
    AFX_WNDSTATE* st = State();
    return st ? st->exStyle : 0;
}
// A bit named in both sets ends up set, because add is applied last. FALSE means that the style
// was already as wanted, and nothing is reported then.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    AFX_WNDSTATE* st = State();
    if (!st) return FALSE;
    DWORD n = (st->style & ~remove) | add;
    if (n == st->style) return FALSE;
    st->style = n;
    Changed(m_hWnd);
    return TRUE;
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    AFX_WNDSTATE* st = State();
    if (!st) return FALSE;
    DWORD n = (st->exStyle & ~remove) | add;
    if (n == st->exStyle) return FALSE;
    st->exStyle = n;
    Changed(m_hWnd);
    return TRUE;
}
// Returns whether the window was visible before, not whether the call worked.
BOOL CWnd::ShowWindow(int nCmdShow) {
    AFX_WNDSTATE* st = State();
    if (!st) return FALSE;
    BOOL was = (st->style & WS_VISIBLE) != 0;
    bool show = nCmdShow != SW_HIDE;
    if (show == static_cast<bool>(was)) {
        // A visible window asked to maximise keeps its state here, but the backend is told all the
        // same.
        if (nCmdShow == SW_SHOWMAXIMIZED) Changed(m_hWnd);
        return was;
    }
    if (show) st->style |= WS_VISIBLE;
    else st->style &= ~WS_VISIBLE;
    Changed(m_hWnd);
    SendMessage(WM_SHOWWINDOW, show, 0);
    if (show && ::IsWindow(st->hwnd)) Invalidate();
    // A hidden window, or a child of one, cannot keep the focus. It is dropped directly, without
    // WM_KILLFOCUS.
    if (!show && g_focus && (g_focus == m_hWnd || IsChild(FromHandle(g_focus)))) g_focus = nullptr;
    return was;
}
// A child is visible only if its ancestors up to the first window that is no child are visible
// too.
BOOL CWnd::IsWindowVisible() const {
    for (AFX_WNDSTATE* st = State(); st; st = (st->style & WS_CHILD) ? AfxGetWndState(st->parent) : nullptr)
        if (!(st->style & WS_VISIBLE)) return FALSE;
    return State() != nullptr;
}
BOOL CWnd::EnableWindow(BOOL bEnable) {
    AFX_WNDSTATE* st = State();
    if (!st) return FALSE;
    BOOL wasDisabled = (st->style & WS_DISABLED) != 0;
    if (bEnable) st->style &= ~WS_DISABLED;
    else st->style |= WS_DISABLED;
    // True only for a real change: disabling an enabled window compares 0 with 1, disabling it
    // again 1 with 1. Without a change no WM_ENABLE is sent.
    if (wasDisabled != !bEnable) {
        Changed(m_hWnd);
        SendMessage(WM_ENABLE, bEnable, 0);
        if (!bEnable && g_focus == m_hWnd) g_focus = nullptr;
    }
    return wasDisabled;
}
BOOL CWnd::IsWindowEnabled() const {
    AFX_WNDSTATE* st = State();
    return st && !(st->style & WS_DISABLED);
}
BOOL CWnd::IsZoomed() const { return FALSE; }

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }
// Adds a part to the invalid area, which is a single rectangle: (0, 0, 10, 10) and (50, 50, 60,
// 60) together become (0, 0, 60, 60). A null r stands for the whole client area.
void CWnd::InvalidateRect(LPCRECT r, BOOL bErase) {
    AFX_WNDSTATE* st = State();
    if (!st) return;
    const CSize size = AfxClientSize(st);
    CRect client(0, 0, size.cx, size.cy);
    CRect add = r ? CRect(*r) : client;
    add.IntersectRect(add, client);
    // A part outside the client area needs no painting. A window whose client area is itself empty
    // goes on, however.
    if (add.IsRectEmpty() && !client.IsRectEmpty()) return;
    if (st->invalid.IsRectEmpty()) st->invalid = add;
    else st->invalid.UnionRect(st->invalid, add);
    // Gives a window with an empty client area one pixel to paint, so that it still gets its
    // WM_PAINT.
    if (st->invalid.IsRectEmpty()) st->invalid = CRect(0, 0, 1, 1);
    if (bErase) st->erase = true;
    if (g_backend) g_backend->OnInvalidate(m_hWnd);
}
void CWnd::ValidateRect(LPCRECT r) {
    AFX_WNDSTATE* st = State();
    if (!st) return;
    if (!r) st->invalid.SetRectEmpty();
    else {
        CRect v(*r);
        // The invalid area cannot be cut into pieces, so it is cleared only if v covers all of it;
        // a partial cover leaves it as it was.
        if (v.left <= st->invalid.left && v.top <= st->invalid.top && v.right >= st->invalid.right &&
            v.bottom >= st->invalid.bottom)
            st->invalid.SetRectEmpty();
    }
}
BOOL CWnd::LockWindowUpdate() {
    // One window at a time can be locked. A lock left behind by a window that is gone does not
    // stand in the way.
    if (!::IsWindow(m_hWnd) || (g_hLockedWnd && g_hLockedWnd != m_hWnd && ::IsWindow(g_hLockedWnd))) return FALSE;
    g_hLockedWnd = m_hWnd;
    return TRUE;
}
void CWnd::UnlockWindowUpdate() {
    if (g_hLockedWnd != m_hWnd) return;
    g_hLockedWnd = nullptr;
    // Paints were held back for the window and its descendants, so all of them are marked for
    // painting again.
    if (::IsWindow(m_hWnd)) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}
BOOL CWnd::IsWindowUpdateLocked() const { return m_hWnd && PaintLocked(m_hWnd); }
// Paints at once instead of waiting until the queue has no posted messages. A window with nothing
// invalid, or under a lock, is left alone.
void CWnd::UpdateWindow() {
    AFX_WNDSTATE* st = State();
    if (st && !st->invalid.IsRectEmpty() && !PaintLocked(m_hWnd)) {
        // As a dispatched paint: a handler that painted keeps what it
        // invalidated while it painted (a view's first paint asks for a
        // second one that way).
        st->painted = false;
        SendMessage(WM_PAINT);
        if ((st = State()) && !st->painted) st->invalid.SetRectEmpty();
    }
}
// Children get a null rectangle and so are invalidated whole, whatever r says. The region argument
// is ignored.
BOOL CWnd::RedrawWindow(LPCRECT r, CRgn*, UINT flags) {
    if (flags & RDW_INVALIDATE) InvalidateRect(r, (flags & RDW_ERASE) != 0);
    if (flags & RDW_ALLCHILDREN)
        if (AFX_WNDSTATE* st = State())
            for (HWND c : std::vector<HWND>(st->children))
                if (::IsWindow(c)) FromHandle(c)->RedrawWindow(nullptr, nullptr, flags);
    if (flags & RDW_UPDATENOW) UpdateWindow();
    return TRUE;
}
BOOL CWnd::GetUpdateRect(LPRECT r, BOOL) {
    AFX_WNDSTATE* st = State();
    if (!st) return FALSE;
    if (r) *r = st->invalid;
    return !st->invalid.IsRectEmpty();
}
// The DC is made here and deleted by ReleaseDC, so each GetDC call needs its ReleaseDC.
CDC* CWnd::GetDC() { return new CClientDC(this); }
int CWnd::ReleaseDC(CDC* pDC) {
    delete pDC;
    return 1;
}
// Moves no pixels; the whole client area is painted again in its new position.
void CWnd::ScrollWindow(int, int, LPCRECT, LPCRECT) { Invalidate(); }

// The window's own bars. A bar whose range leaves nothing to scroll is hidden
// by SetScrollInfo and SetScrollRange, or only disabled with
// SIF_DISABLENOSCROLL; one that can scroll again is shown and enabled.
namespace {
// One of a window's two bars seen through references into its state, so the same code serves both
// and writes go straight through. A Bar must not be used once the window is gone.
struct Bar {
    int &pos, &min, &max, &page;
    UINT& off;
    bool& tracking;
    int& track;
    DWORD style;
};
Bar BarOf(AFX_WNDSTATE* st, int nBar) {
    if (nBar == SB_HORZ)
        return {st->hScrollPos, st->hScrollMin, st->hScrollMax, st->hScrollPage, st->hScrollOff, st->hScrollTracking, st->hScrollTrack,
                WS_HSCROLL};
    return {st->vScrollPos, st->vScrollMin, st->vScrollMax, st->vScrollPage, st->vScrollOff, st->vScrollTracking, st->vScrollTrack,
            WS_VSCROLL};
}
// A thumb as long as the range or longer leaves nothing to scroll.
bool CanScroll(const Bar& b) { return b.min < b.max - std::max(b.page - 1, 0); }
// Shows or hides bars; a client area that changes size hears of it.
void ShowBars(CWnd* w, AFX_WNDSTATE* st, DWORD bits, bool show) {
    const DWORD n = show ? (st->style | bits) : (st->style & ~bits);
    if (n == st->style) return;
    // Measured before and after, because only a window with standard bars loses client area to
    // them; for others the size stays the same and no WM_SIZE is sent.
    const CSize before = AfxClientSize(st);
    st->style = n;
    Changed(w->m_hWnd);
    const CSize after = AfxClientSize(st);
    if (after != before && ::IsWindow(st->hwnd)) {
        w->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.cx, after.cy));
        if (::IsWindow(st->hwnd)) w->Invalidate();
    }
}
// After a change of range or page: hide, disable or show the bar.
void FollowRange(CWnd* w, AFX_WNDSTATE* st, int nBar, bool disableNoScroll) {
    Bar b = BarOf(st, nBar);
    // A range of 0 to 99 with a page of 100 leaves 0 < 0, so nothing can scroll; with a page of 10
    // the last position is 90 and the bar is shown.
    if (CanScroll(b)) {
        b.off = ESB_ENABLE_BOTH;
        ShowBars(w, st, b.style, true);
    } else if (disableNoScroll) {
        // Kept in its place, greyed.
        b.off = ESB_DISABLE_BOTH;
        ShowBars(w, st, b.style, true);
    } else {
        ShowBars(w, st, b.style, false);
    }
}
}  // namespace

bool AfxHasStandardBars(const AFX_WNDSTATE* st) {
    // Native controls (lists, edits, combo boxes) draw their own bars.
    return st && st->kind == AfxCtl::Custom && (st->style & WS_CHILD);
}
// The window's size less its visible standard bars. A child of 300 by 200 with a vertical bar 16
// wide gives 284 by 200. Results do not go below 0, and a null state gives 0 by 0.
CSize AfxClientSize(const AFX_WNDSTATE* st) {
    if (!st) return CSize(0, 0);
    int w = st->rect.Width(), h = st->rect.Height();
    if (AfxHasStandardBars(st)) {
        if (st->style & WS_VSCROLL) w -= GetSystemMetrics(SM_CXVSCROLL);
        if (st->style & WS_HSCROLL) h -= GetSystemMetrics(SM_CYHSCROLL);
    }
    return CSize(std::max(0, w), std::max(0, h));
}
// Knows the two bar sizes only. Without a backend they are 0, so headless windows lose no client
// area to their bars.
int GetSystemMetrics(int nIndex) {
    if (nIndex != SM_CXVSCROLL && nIndex != SM_CYHSCROLL) return 0;
    return g_backend ? std::max(0, g_backend->ScrollBarSize()) : 0;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL) {
    AFX_WNDSTATE* st = State();
    if (!st) return 0;
    // SB_CTL says that the window is itself a scroll bar control. The cast relies on that, so the
    // caller must pass SB_CTL for a CScrollBar only.
    if (nBar == SB_CTL) return static_cast<CScrollBar*>(this)->SetScrollPos(nPos);
    Bar b = BarOf(st, nBar);
    int old = b.pos;
    b.pos = std::clamp(nPos, b.min, std::max(b.min, b.max));
    Changed(m_hWnd);
    return old;
}
int CWnd::GetScrollPos(int nBar) const {
    AFX_WNDSTATE* st = State();
    if (!st) return 0;
    if (nBar == SB_CTL) return st->ctl.pos;
    return nBar == SB_HORZ ? st->hScrollPos : st->vScrollPos;
}
void CWnd::SetScrollRange(int nBar, int nMin, int nMax, BOOL) {
    AFX_WNDSTATE* st = State();
    if (!st) return;
    if (nBar == SB_CTL) {
        static_cast<CScrollBar*>(this)->SetScrollRange(nMin, nMax);
        return;
    }
    Bar b = BarOf(st, nBar);
    b.min = nMin;
    b.max = nMax;
    FollowRange(this, st, nBar, false);
    // FollowRange may send WM_SIZE, whose handler can destroy the window.
    if (::IsWindow(m_hWnd)) Changed(m_hWnd);
}
void CWnd::GetScrollRange(int nBar, LPINT lo, LPINT hi) const {
    AFX_WNDSTATE* st = State();
    *lo = st ? (nBar == SB_HORZ ? st->hScrollMin : st->vScrollMin) : 0;
    *hi = st ? (nBar == SB_HORZ ? st->hScrollMax : st->vScrollMax) : 0;
}
// Changes only the fields named in fMask. A new range or page also decides whether the bar is
// shown, hidden or greyed, while a new position alone does not.
BOOL CWnd::SetScrollInfo(int nBar, SCROLLINFO* si, BOOL) {
    AFX_WNDSTATE* st = State();
    if (!st || !si) return FALSE;
    if (nBar == SB_CTL) return static_cast<CScrollBar*>(this)->SetScrollInfo(si);
    Bar b = BarOf(st, nBar);
    if (si->fMask & SIF_RANGE) {
        b.min = si->nMin;
        b.max = si->nMax;
    }
    // nPage is unsigned; the cap keeps a huge value from turning negative as an int.
    if (si->fMask & SIF_PAGE) b.page = static_cast<int>(std::min<UINT>(si->nPage, INT_MAX));
    if (si->fMask & SIF_POS) b.pos = si->nPos;
    if (si->fMask & (SIF_RANGE | SIF_PAGE)) FollowRange(this, st, nBar, (si->fMask & SIF_DISABLENOSCROLL) != 0);
    if (::IsWindow(m_hWnd)) Changed(m_hWnd);
    return TRUE;
}
BOOL CWnd::GetScrollInfo(int nBar, SCROLLINFO* si, UINT) const {
    AFX_WNDSTATE* st = State();
    if (!st || !si) return FALSE;
    if (nBar == SB_CTL) return static_cast<const CScrollBar*>(this)->GetScrollInfo(si);
    Bar b = BarOf(st, nBar);
    si->nMin = b.min;
    si->nMax = b.max;
    si->nPage = static_cast<UINT>(b.page);
    si->nPos = b.pos;
    // During a drag this is the thumb's full position, which the scroll message itself can carry
    // only in 16 bits.
    si->nTrackPos = b.tracking ? b.track : b.pos;
    return TRUE;
}
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow) {
    if (nBar == SB_CTL) {
        ShowWindow(bShow ? SW_SHOW : SW_HIDE);
        return;
    }
    AFX_WNDSTATE* st = State();
    if (!st) return;
    // Any value other than SB_HORZ and SB_VERT stands for both bars at this point.
    DWORD bits = nBar == SB_HORZ ? WS_HSCROLL : nBar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
    ShowBars(this, st, bits, bShow != FALSE);
}
BOOL CWnd::EnableScrollBar(int nSBFlags, UINT nArrowFlags) {
    AFX_WNDSTATE* st = State();
    if (!st || nSBFlags == SB_CTL) return FALSE;
    bool changed = false;
    for (int bar : {SB_HORZ, SB_VERT}) {
        if (nSBFlags != bar && nSBFlags != SB_BOTH) continue;
        // A reference into the state, so the assignment below changes the window and not a copy.
        UINT& off = BarOf(st, bar).off;
        changed |= off != (nArrowFlags & ESB_DISABLE_BOTH);
        off = nArrowFlags & ESB_DISABLE_BOTH;
    }
    if (changed) Changed(m_hWnd);
    return changed;
}
BOOL CWnd::GetScrollBarInfo(LONG idObject, PSCROLLBARINFO psbi) const {
    AFX_WNDSTATE* st = State();
    if (!st || !psbi || (idObject != OBJID_HSCROLL && idObject != OBJID_VSCROLL)) return FALSE;
    const int bar = idObject == OBJID_HSCROLL ? SB_HORZ : SB_VERT;
    Bar b = BarOf(st, bar);
    const bool shown = AfxHasStandardBars(st) && (st->style & b.style);
    *psbi = SCROLLBARINFO{};
    psbi->cbSize = sizeof *psbi;
    if (shown) {
        // Beside the client area: the vertical bar at its right, the horizontal one below it.
        const CSize client = AfxClientSize(st);
        CRect r = bar == SB_VERT ? CRect(client.cx, 0, client.cx + GetSystemMetrics(SM_CXVSCROLL), client.cy)
                                 : CRect(0, client.cy, client.cx, client.cy + GetSystemMetrics(SM_CYHSCROLL));
        ClientToScreen(&r);
        psbi->rcScrollBar = r;
    }
    // The first entry describes the bar as a whole. A bar that is not shown is reported as
    // invisible and keeps the empty rectangle from above.
    psbi->rgstate[0] = (shown ? 0 : STATE_SYSTEM_INVISIBLE) | (b.off == ESB_DISABLE_BOTH ? STATE_SYSTEM_UNAVAILABLE : 0);
    return TRUE;
}

// Plays a user's action on one of the window's own bars. The position is not changed here; the
// window's scroll handler has to set it.
void AfxUserScrollBar(CWnd* pWnd, int nBar, UINT nCode, int nTrackPos) {
    if (!CanUse(pWnd) || (nBar != SB_HORZ && nBar != SB_VERT)) return;
    AFX_WNDSTATE* st = pWnd->State();
    Bar b = BarOf(st, nBar);
    if (!AfxHasStandardBars(st) || !(st->style & b.style) || b.off == ESB_DISABLE_BOTH) return;
    // Each arrow can be disabled by itself, and a click on a disabled one sends nothing.
    if ((nCode == SB_LINEUP && (b.off & ESB_DISABLE_LTUP)) || (nCode == SB_LINEDOWN && (b.off & ESB_DISABLE_RTDN))) return;
    const bool thumb = nCode == SB_THUMBTRACK || nCode == SB_THUMBPOSITION;
    if (thumb) {
        // The thumb stops where the last page begins: with a range of 0 to 199 and a page of 50, a
        // request for 180 is held at 150.
        b.track = std::clamp(nTrackPos, b.min, std::max(b.min, b.max - std::max(b.page - 1, 0)));
        b.tracking = true;
    }
    const HWND h = pWnd->m_hWnd;
    // The message has 16 bits for the position, so 70000 arrives as 4464. A handler that needs
    // more reads nTrackPos from GetScrollInfo, which works while tracking is set.
    pWnd->SendMessage(nBar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(nCode, thumb ? LOWORD(b.track) : 0), 0);
    // The handler may have destroyed the window, and b refers into its state, so the state is
    // looked up again before the flag is cleared.
    if (AFX_WNDSTATE* now = thumb ? AfxGetWndState(h) : nullptr) BarOf(now, nBar).tracking = false;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT nType) {
    CString cap(caption ? caption : "");
    // A null caption is replaced by the application's name, while an empty one stays empty.
    if (!caption) {
        CWinApp* app = AfxGetApp();
        cap = app ? app->m_strAppName : CString();
    }
    return AfxShowMessageBox(this, CString(text ? text : ""), cap, nType);
}

// Runs the update handlers for the child controls through a CCmdUI that acts on the control
// itself. The children are copied first, and each is tested again, because a handler may destroy
// some.
void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    AFX_WNDSTATE* st = State();
    if (!st) return;
    for (HWND c : std::vector<HWND>(st->children)) {
        AFX_WNDSTATE* cs = AfxGetWndState(c);
        if (!cs || cs->id == 0 || cs->id == 0xFFFF) continue;
        struct ControlUI : CCmdUI {
            void Enable(BOOL on) override {
                m_pOther->EnableWindow(on);
                m_bEnableChanged = TRUE;
            }
            void SetCheck(int n) override {
                if (auto* b = dynamic_cast<CButton*>(m_pOther)) b->SetCheck(n);
            }
            void SetText(LPCTSTR t) override { m_pOther->SetWindowText(t); }
        } ui;
        ui.m_nID = cs->id;
        ui.m_pOther = FromHandle(c);
        // Only plain buttons are disabled for want of a command handler; an edit or a check box
        // without one can still be of use.
        bool isCommand = cs->kind == AfxCtl::Button;
        ui.DoUpdate(pTarget, bDisableIfNoHndler && isCommand);
    }
}

void CWnd::OnClose() { DestroyWindow(); }
// The CPaintDC does all the default painting: its constructor erases the background if asked to
// and clears the invalid rectangle.
void CWnd::OnPaint() { CPaintDC dc(this); }
// Fills the client area with the button face colour for a dialog and with white for any other
// window.
BOOL CWnd::OnEraseBkgnd(CDC* pDC) {
    if (!pDC) return FALSE;
    CRect r;
    GetClientRect(&r);
    bool dialog = dynamic_cast<CDialog*>(this) != nullptr;
    pDC->FillSolidRect(&r, dialog ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255));
    return TRUE;
}
int CWnd::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
    return static_cast<int>(CWnd::DefWindowProc(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(pDesktopWnd ? pDesktopWnd->m_hWnd : nullptr),
                                                MAKELPARAM(nHitTest, message)));
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    // The parent has the first say over the cursor of its children. FALSE lets AfxUserMouse fall
    // back on the class cursor or the arrow.
    if ((GetStyle() & WS_CHILD) && GetParent() && GetParent()->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), 0))
        return TRUE;
    return FALSE;
}

// Runs DoDataExchange in the direction given. A CUserException thrown on the way ends the exchange
// and becomes FALSE; it was allocated with new, so it is released through Delete.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

// Handles messages until EndModalLoop is called, the window goes or a quit is pending. Whenever
// the queue is empty it sends WM_KICKIDLE and then lets the driver act, or else the backend wait;
// with neither it ends with IDCANCEL.
int CWnd::RunModalLoop(DWORD) {
    CAfxNoEventModifiers noEvent;
    CAfxDdeModalScope modal;
    m_bInModal = TRUE;
    // Remains the result if the window is destroyed without a call to EndModalLoop.
    m_nModalResult = -1;
    HWND h = m_hWnd;
    AFX_MODAL_DRIVER driver;
    if (!Drivers().empty()) {
        // Each modal loop uses up one driver. It is taken before the loop starts, so a dialog
        // opened from this one gets the next in line.
        driver = std::move(Drivers().front());
        Drivers().pop_front();
    }
    if (g_backend) g_backend->OnModalStart(h);
    while (m_bInModal && ::IsWindow(h)) {
        // The quit stays in the queue, so the loops further out end as well.
        if (AfxQuitPending(nullptr)) {
            EndModalLoop(IDCANCEL);
            break;
        }
        if (AfxPumpMessage()) continue;
        if (!m_bInModal) break;
        // The handler may end the loop or destroy the window, so both are tested again right
        // after.
        SendMessage(WM_KICKIDLE, 0, 0);
        if (!m_bInModal || !::IsWindow(h)) break;
        if (driver) {
            // A driver that returns false is done. The loop then goes on with the backend, or ends
            // when there is none.
            if (!driver(this)) driver = nullptr;
            continue;
        }
        if (g_backend) {
            // Waits 50 ms at most, so that the conditions of the loop are looked at regularly. If
            // the backend returns false, the dialog is cancelled.
            if (!g_backend->WaitEvents(std::min<DWORD>(AfxNextTimerDue(), 50))) EndModalLoop(IDCANCEL);
            continue;
        }
        EndModalLoop(IDCANCEL);   // headless and nobody acts: the user closed it
    }
    if (g_backend && ::IsWindow(h)) g_backend->OnModalEnd(h);
    m_bInModal = FALSE;
    return m_nModalResult;
}
// Only notes the result and clears the flag. The loop ends when control returns to it, so the
// window still exists after this call.
void CWnd::EndModalLoop(int nResult) {
    m_nModalResult = nResult;
    m_bInModal = FALSE;
}

