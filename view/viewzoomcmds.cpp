// The view's zoom and pan commands.
#include <algorithm>

#include "vector/tgraph.h"
#include "view/qentxpview.h"
#include "view/tools/navtools.h"

// Pushes the current visible rectangle on a linked stack that OnZoomOut pops, so call it before
// changing m_rcVisible.
void CQentXPView::PushZoomHistory() {
    auto* node = new CZoomNode;
    node->rect = m_rcVisible;
    node->next = m_pZoomHistory;
    m_pZoomHistory = node;
}

long long CQentXPView::GetLargestVisibleSize() {
    const CRect ext = m_rcDocExtent.IsRectEmpty() ? GetDocumentExtent(TRUE) : m_rcDocExtent;
    // The 1 keeps an empty extent from giving a limit of zero.
    return std::min<long long>(kMaxVisibleSize,
                               kMaxZoomOut * std::max<long long>({ext.Width(), ext.Height(), 1}));
}

void CQentXPView::OnZoomOut() {
    CWaitCursor wait;
    m_pTool->HideFeedback(this);
    if (m_pTool->GetToolId() == kToolEditPaste) SetTool(kToolPlain);
    // A saved rectangle is restored as it stands, without the size limit applied below.
    if (CZoomNode* top = m_pZoomHistory) {
        m_rcVisible = top->rect;
        m_pZoomHistory = top->next;
        delete top;
    } else {
        // Each side moves out by a tenth: width 1000 gives dx 100 and a new width of 1200. A width
        // under 10 gives dx 0 and stays.
        const long long dx = m_rcVisible.Width() / 10, dy = m_rcVisible.Height() / 10;
        const long long largest = GetLargestVisibleSize();
        // Zoomed out as far as it goes: the rectangle stays.
        if (m_rcVisible.Width() + 2 * dx <= largest && m_rcVisible.Height() + 2 * dy <= largest)
            m_rcVisible.InflateRect(static_cast<int>(dx), static_cast<int>(dy));
    }
    UpdateScrollBars(FALSE);
    RedrawNow();
    m_pTool->ShowFeedback(this);
}

// When already panning, this goes back to the tool in m_nPrevTool.
void CQentXPView::OnPan() { SetTool(m_pTool->GetToolId() == kToolPan ? m_nPrevTool : kToolPan); }
