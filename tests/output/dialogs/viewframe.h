// A view of a document in a frame of its own, for the tests of the dialogs
// the view opens.
#pragma once

#include "afxwin.h"
#include "document/qentxpdoc.h"
#include "view/qentxpview.h"

// The view, null when none could be made; the caller destroys the frame.
inline CQentXPView* ViewOf(CQentXPDoc& doc, CFrameWnd*& frame) {
    frame = new CFrameWnd;
    if (!frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400))) return nullptr;
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
    ctx.m_pCurrentDoc = &doc;
    return dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
}
