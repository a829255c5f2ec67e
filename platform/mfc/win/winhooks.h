// The hooks through which the user's side of the framework is answered: by
// tests, and by the display when one is attached. Only code that sets a hook
// needs this header.
#pragma once

#include <functional>

#include "afxwin.h"

class CCommonDialog;

// One message-box hook answers every AfxMessageBox and CWnd::MessageBox (tests
// answer here, the display shows a real box).
using AFX_MSGBOX_HOOK = std::function<int(CWnd* pOwner, const CString& text, const CString& caption, UINT nType)>;
AFX_MSGBOX_HOOK AfxSetMessageBoxHook(AFX_MSGBOX_HOOK hook);

// One key hook answers GetKeyState/GetAsyncKeyState (tests press keys, the
// display reports the real keyboard); without it the state comes from the key
// and mouse messages the framework has seen.
using AFX_KEYSTATE_HOOK = std::function<SHORT(int nVirtKey)>;
AFX_KEYSTATE_HOOK AfxSetKeyStateHook(AFX_KEYSTATE_HOOK hook);

// A modal loop asks the driver what the user does while the loop has nothing
// to do. The driver returns false when it has nothing more to do; a modal
// dialog still open then ends with IDCANCEL (headless) or waits for the
// display's events (when a display is attached).
using AFX_MODAL_DRIVER = std::function<bool(CWnd* pModal)>;
void AfxPushModalDriver(AFX_MODAL_DRIVER driver);   // used by the next modal loop, then dropped
void AfxClearModalDrivers();

// Chooses a command of a popup menu shown at a screen point (0: none).
using AFX_POPUP_HOOK = std::function<UINT(const CMenu& menu, CPoint screenPt, CWnd* pWnd)>;
AFX_POPUP_HOOK AfxSetPopupMenuHook(AFX_POPUP_HOOK hook);

// Input the display holds that the framework has not been given yet:
// PeekMessage with an explicit range and without PM_REMOVE asks it when its
// own queue has no message of the range; true (and the message's kind in msg)
// when one of the range waits there. Nothing is taken out.
using AFX_INPUT_PEEK_HOOK = std::function<bool(UINT first, UINT last, MSG* msg)>;
AFX_INPUT_PEEK_HOOK AfxSetInputPeekHook(AFX_INPUT_PEEK_HOOK hook);
// Answers DoModal of the common dialogs of afxdlgs.h (file, colour, font, ...).
using AFX_COMMONDLG_HOOK = std::function<INT_PTR(CCommonDialog* pDialog)>;
AFX_COMMONDLG_HOOK AfxSetCommonDialogHook(AFX_COMMONDLG_HOOK hook);

// The small (16 x 16) or large (32 x 32) icon the desktop shows for a file's
// type (SHGetFileInfo); the caller owns it. The display answers from the
// file's MIME type and the icon theme; without it there is none.
using AFX_FILEICON_HOOK = std::function<HICON(const CString& path, int size)>;
AFX_FILEICON_HOOK AfxSetFileIconHook(AFX_FILEICON_HOOK hook);
