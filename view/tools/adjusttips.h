// The tips of the adjustment tools over the view: one tooltip window of the
// UI kit that shows the text of the tool under the mouse. A tool is a
// rectangle of the owner's client area (the handles of the arms) or a child
// window (an edit box); a balloon has one tool, the whole owner, and shows a
// title above its text.
#pragma once

#include <memory>
#include <vector>

#include "afxwin.h"

class CBCGPToolTipCtrl;

// The icon of a balloon's title.
constexpr UINT kTipIconInfo = 1;

class CAdjustTips {
public:
    CAdjustTips();
    ~CAdjustTips();
    CAdjustTips(const CAdjustTips&) = delete;
    CAdjustTips& operator=(const CAdjustTips&) = delete;

    // The tooltip window, always shown (TTS_ALWAYSTIP), a balloon with
    // balloon; maximum width 32767, pop-down after 30000 ms.
    BOOL Create(CWnd* owner, BOOL balloon);
    // A rectangle tool (client coordinates of the owner; empty until placed).
    void AddTool(UINT id, const CString& text);
    void SetToolRect(UINT id, const CRect& rect);
    // A window tool: the tip shows while the mouse is over the window.
    void AddWindowTool(CWnd* window, const CString& text);

    // The balloon's title and text; a shown balloon is redrawn with them.
    void SetTitle(UINT icon, const CString& title);
    void SetText(const CString& text);
    const CString& GetText() const { return m_strText; }

    // An inactive tip shows nothing (TTM_ACTIVATE); Pop hides it (TTM_POP).
    void Activate(BOOL active);
    BOOL IsActive() const { return m_bActive; }
    void Pop();
    BOOL IsShown() const;
    // A mouse move over the owner or a window tool (TTM_RELAYEVENT).
    void Relay(const MSG* msg);

    CBCGPToolTipCtrl* GetCtrl() const { return m_pCtrl.get(); }
    // The text of the tool under the client point of the owner, or null.
    const CString* ToolTextAt(CPoint client) const;

private:
    struct Tool {
        UINT id = 0;
        HWND window = nullptr;
        CRect rect;
        CString text;
    };
    void Show(const CString& label, const CString& description, CPoint screen);

    std::unique_ptr<CBCGPToolTipCtrl> m_pCtrl;
    CWnd* m_pOwner = nullptr;
    BOOL m_bBalloon = FALSE;
    BOOL m_bActive = TRUE;
    std::vector<Tool> m_tools;
    CString m_strTitle, m_strText;
};
