/*
 * Drives one tooltip control by hand from the mouse moves passed to Relay, which picks the text
 * and shows or hides the tip. Create must succeed before anything can appear; tools and texts are
 * kept here and may be set earlier. Balloon mode ignores the tool list and uses the stored title
 * and text.
 */
#include "view/tools/adjusttips.h"

#include "platform/uikit/uikit.h"

// Defined here because the header only declares the control's class, while unique_ptr needs the
// complete type to delete it.
CAdjustTips::CAdjustTips() = default;

CAdjustTips::~CAdjustTips() {
    if (m_pCtrl && m_pCtrl->m_hWnd) m_pCtrl->DestroyWindow();
}

BOOL CAdjustTips::Create(CWnd* owner, BOOL balloon) {
    if (!owner || !owner->m_hWnd) return FALSE;
    m_pOwner = owner;
    m_bBalloon = balloon;
    m_pCtrl = std::make_unique<CBCGPToolTipCtrl>();
    // Owned by the top-level window, as tips are: the tip outlives the view's
    // window until the tool lets it go.
    CWnd* top = owner->GetTopLevelParent();
    if (!m_pCtrl->Create(top ? top : owner, TTS_ALWAYSTIP | (balloon ? TTS_BALLOON : 0))) {
        // Dropping the control after a failure lets the null tests in the other methods turn them
        // into no-ops.
        m_pCtrl.reset();
        return FALSE;
    }
    CBCGPToolTipParams params;
    params.m_bBalloonTooltip = balloon;
    m_pCtrl->SetParams(&params);
    m_pCtrl->SetMaxTipWidth(32767);
    m_pCtrl->SetDelayTime(TTDT_AUTOPOP, 30000);
    if (balloon) m_pCtrl->SetDelayTime(TTDT_INITIAL, 1000);
    return TRUE;
}

void CAdjustTips::AddTool(UINT id, const CString& text) {
    Tool t;
    t.id = id;
    t.text = text;
    m_tools.push_back(t);
}

void CAdjustTips::SetToolRect(UINT id, const CRect& rect) {
    // Window tools keep id 0, so they are skipped explicitly lest a rectangle tool with id 0 place
    // them too.
    for (Tool& t : m_tools)
        if (!t.window && t.id == id) t.rect = rect;
}

void CAdjustTips::AddWindowTool(CWnd* window, const CString& text) {
    if (!window || !window->m_hWnd) return;
    Tool t;
    t.window = window->m_hWnd;
    t.text = text;
    m_tools.push_back(t);
}

void CAdjustTips::SetTitle(UINT icon, const CString& title) {
    m_strTitle = title;
    if (m_pCtrl) m_pCtrl->SetTitle(icon, title);
}

void CAdjustTips::SetText(const CString& text) {
    m_strText = text;
    // A hidden balloon needs no redraw, as Relay reads the stored text when it next shows it.
    if (!m_pCtrl || !IsShown()) return;
    CRect r;
    m_pCtrl->GetWindowRect(&r);
    Show(m_strTitle, m_strText, CPoint(r.left, r.top - 20));
}

void CAdjustTips::Activate(BOOL active) {
    m_bActive = active;
    if (!active) Pop();
}

void CAdjustTips::Pop() {
    if (m_pCtrl && m_pCtrl->m_hWnd) m_pCtrl->Hide();
}

BOOL CAdjustTips::IsShown() const { return m_pCtrl && m_pCtrl->m_hWnd && m_pCtrl->IsWindowVisible(); }

const CString* CAdjustTips::ToolTextAt(CPoint client) const {
    // Where rectangles overlap, the tool added first wins. The returned pointer refers into
    // m_tools and holds only until a tool is added.
    for (const Tool& t : m_tools)
        if (!t.window && !t.rect.IsRectEmpty() && t.rect.PtInRect(client)) return &t.text;
    return nullptr;
}

void CAdjustTips::Show(const CString& label, const CString& description, CPoint screen) {
    // Does not test m_pCtrl; SetText and Relay do so before they call.
    m_pCtrl->SetWindowText(label);
    m_pCtrl->SetDescription(description);
    m_pCtrl->Popup(screen);
}

void CAdjustTips::Relay(const MSG* msg) {
    if (!m_pCtrl || !m_pOwner || !msg || msg->message != WM_MOUSEMOVE || !m_bActive) return;
    const CPoint screen(msg->pt.x, msg->pt.y);
    if (m_bBalloon) {
        // A balloon already up is left alone, so it stays where it appeared instead of following
        // the mouse.
        if (msg->hwnd == m_pOwner->m_hWnd && !IsShown()) Show(m_strTitle, m_strText, screen);
        return;
    }
    for (const Tool& t : m_tools) {
        if (t.window && t.window == msg->hwnd) {
            Show(t.text, CString(), screen);
            return;
        }
    }
    if (msg->hwnd != m_pOwner->m_hWnd) return;
    CPoint client = screen;
    m_pOwner->ScreenToClient(&client);
    if (const CString* text = ToolTextAt(client))
        Show(*text, CString(), screen);
    else
        Pop();
}
