// Accelerator tables and their translation in the message pump.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "afxwin.h"

// Keeps accelerator tables as heap objects whose addresses are the handles, and turns matching key
// messages into WM_COMMAND. A table is entered in a locked set when created and taken out when
// destroyed, and the copy and translate calls first look the handle up there. A frame window owns
// one table: it replaces it when another is loaded, and offers keyboard messages to it before its
// base class sees them.
struct HACCEL__ {
    std::vector<ACCEL> entries;
};

namespace {

// The live tables: a handle that is not one of them is refused rather than read.
std::mutex& TablesLock() {
    static std::mutex m;
    return m;
}
std::set<HACCEL>& Tables() {
    static std::set<HACCEL> t;
    return t;
}
bool Live(HACCEL h) {
    std::lock_guard<std::mutex> lock(TablesLock());
    return h && Tables().count(h) != 0;
}

bool Down(int vk) { return ::GetKeyState(vk) < 0; }

bool Matches(const ACCEL& a, const MSG& msg) {
    const bool alt = msg.message == WM_SYSKEYDOWN || Down(VK_MENU);
    if (a.fVirt & FVIRTKEY) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
        if (msg.wParam != a.key) return false;
        // Modifiers must agree exactly: a Ctrl+S entry does not match while Shift is held as well.
        return ((a.fVirt & FCONTROL) != 0) == Down(VK_CONTROL) && ((a.fVirt & FSHIFT) != 0) == Down(VK_SHIFT) &&
               ((a.fVirt & FALT) != 0) == alt;
    }
    // A character: the typed character itself, Shift and Ctrl already in it.
    if (msg.message != WM_CHAR) return false;
    return msg.wParam == a.key && ((a.fVirt & FALT) != 0) == alt;
}

}  // namespace

HACCEL CreateAcceleratorTable(const ACCEL* pEntries, int nCount) {
    if (!pEntries || nCount <= 0) return nullptr;
    auto* h = new HACCEL__{std::vector<ACCEL>(pEntries, pEntries + nCount)};
    std::lock_guard<std::mutex> lock(TablesLock());
    Tables().insert(h);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
    {
        std::lock_guard<std::mutex> lock(TablesLock());
        if (!hAccel || Tables().erase(hAccel) == 0) return FALSE;
    }
    delete hAccel;
    return TRUE;
}

HACCEL AfxLoadAccelerators(UINT nID) {
    const std::vector<ACCEL>* entries = AfxGetResources().GetAccelerators(nID);
    if (!entries || entries->empty()) return nullptr;
    return CreateAcceleratorTable(entries->data(), static_cast<int>(entries->size()));
}

int CopyAcceleratorTable(HACCEL hAccel, ACCEL* pOut, int nMax) {
    if (!Live(hAccel)) return 0;
    const int n = static_cast<int>(hAccel->entries.size());
    if (!pOut) return n;
    // A negative nMax copies nothing, and a null pOut above asks for the count.
    const int copied = std::clamp(nMax, 0, n);
    std::copy_n(hAccel->entries.begin(), copied, pOut);
    return copied;
}

int TranslateAccelerator(HWND hWnd, HACCEL hAccel, LPMSG pMsg) {
    if (!pMsg || !hWnd || !::IsWindow(hWnd) || !Live(hAccel)) return FALSE;
    for (const ACCEL& a : hAccel->entries) {
        if (!Matches(a, *pMsg)) continue;
        // The first matching entry settles the message; for a disabled window it is left unhandled
        // and later entries are not tried.
        if (!CWnd::FromHandle(hWnd)->IsWindowEnabled()) return FALSE;
        ::SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return TRUE;
    }
    return FALSE;
}

BOOL CFrameWnd::LoadAccelTable(UINT nIDResource) {
    HACCEL table = AfxLoadAccelerators(nIDResource);
    if (!table) return FALSE;
    // The old table goes only once the new one has loaded, so a failed load keeps the old keys.
    if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
    m_hAccelTable = table;
    return TRUE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // The range WM_KEYDOWN to WM_SYSKEYDOWN also takes in WM_CHAR, which character entries need.
    if (pMsg && m_hAccelTable && m_hWnd && pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSKEYDOWN &&
        ::TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg))
        return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}
