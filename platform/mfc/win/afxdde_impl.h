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
