// Between the message queue (afxwnd.cpp) and the DDE endpoint (afxdde.cpp).
#pragma once

#include "afxwin.h"

// A message posted to a DDE conversation's window (the client of a command)
// goes to the endpoint instead of the queue; false when the window is not a
// conversation.
bool AfxDdePostToConversation(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The endpoint's messages are posted without a window; on the UI thread they
// are given their window here. True when the message goes on to that window
// (pMsg->hwnd set), false when it was taken care of.
bool AfxDdeRouteThreadMessage(MSG* pMsg);
// Stops the application's endpoint (its destructor).
void AfxDdeShutdown(CWinApp* pApp);

// A modal dialog is up for the life of the object: the framework's own modal
// loops, the native common dialogs and message boxes. Meanwhile every command
// is answered "busy" as it arrives, and those still waiting in the queue when
// the first dialog comes up are answered "busy" and dropped: a native dialog
// does not run the queue, and none of them may run once it has closed.
class CAfxDdeModalScope {
public:
    CAfxDdeModalScope();
    ~CAfxDdeModalScope();
    CAfxDdeModalScope(const CAfxDdeModalScope&) = delete;
    CAfxDdeModalScope& operator=(const CAfxDdeModalScope&) = delete;
};
