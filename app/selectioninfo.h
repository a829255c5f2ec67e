// The ribbon's context tab "Objects": the summary of the attributes that the
// selected objects of the active document share, its refresh ten times a
// second (the frame's timer 4003) and the tab's commands, which change the
// selected objects' attributes as one undo step each.
#pragma once

#include "afxwin.h"
#include "wintypes.h"

class CEntitySet;
class CMainFrame;
class CQentXPDoc;
class CQZVdb;

// The attributes common to the selected objects (the objects tab shows them).
// Reset gives the values of a summary that is not computed.
struct CSelectionInfo {
    // The document the summary was computed for; null: the next refresh recomputes.
    CDocument* pDoc = nullptr;
    // Common layer; 0xFFFF: members on different layers.
    WORD nLayer = 0xFFFF;
    // Common line colour (a member following its layer counts with its
    // layer's colour); the button-shadow colour when they differ.
    COLORREF clrColor = RGB(0, 0, 255); // 0xFF0000 as COLORREF
    // 1 when no member's colour follows its layer.
    BYTE bOwnColor = 0;
    // 1 when every member is filled (fill mode -1 or a pattern).
    BYTE bFilled = 0;
    COLORREF clrFillColor = RGB(0, 0, 255);
    // -3 not fillable, -2 not filled, -1 solid, 0..5 a pattern; -1 when different.
    int nFillMode = -3;
    // 1/10 mm, 0 one pixel; -1 different.
    int nLineWidth = 0;
    // 0 continuous, n the database's line type n; -1 different.
    int nLineType = -1;
    BOOL bTransparent = FALSE; // FALSE when different
    BOOL bFrame = TRUE;        // FALSE when different
    // 1 when a member is a polyline marked as an area.
    BYTE bArea = 0;

    void Reset() { *this = CSelectionInfo(); }
    // Resets, then summarises the set's members in set order: eleven
    // questions, each answered by the first member and closed by the first
    // member that differs (the area and own-colour questions by the first
    // member that settles them); the walk stops once every question is
    // closed. clrDifferent stands for colours the members do not share.
    // Returns how many members were looked at.
    int Compute(CQZVdb& vdb, CEntitySet& set, COLORREF clrDifferent);
};

// The colour the objects tab shows for colours the members do not share: the
// button-shadow grey of the UI kit's colour scheme.
COLORREF DifferentColor();

// The tab's behaviour on the main frame: the refresh of the frame's timer
// 4003, the commands 33134 to 33213 with their update handlers, and the
// re-activation counter lowered by left-button presses. The frame offers it
// every command before its own routing. The summary, the counter and the
// shown flag are the frame's members.
class CObjectsTab : public CCmdTarget {
public:
    static constexpr UINT kAreaCommand = 33153;
    static constexpr UINT kDifferentString = 33168;
    // The combo holds the marker, "1 pixel" and 50 widths.
    static constexpr int kWidthItemsWithMarker = 52;

    explicit CObjectsTab(CMainFrame& frame) : m_frame(frame) {}

    // One tick of the refresh: hides the tab without a selection to show,
    // else shows it, re-activates it when it was the active tab a click ago
    // or when the selection of another document comes, and fills it from a
    // fresh summary. Nothing while the tab shows the summary's document.
    void Refresh();
    // A left-button press anywhere in the program: the counter goes down by
    // one while the tab is not shown.
    void OnLeftButtonPress();

    // What the commands act on: the active document of the active frame, its
    // vector database and selection; all null when one of them is missing.
    struct CTarget {
        CQentXPDoc* pDoc = nullptr;
        CQZVdb* pVdb = nullptr;
        CEntitySet* pSet = nullptr;
        explicit operator bool() const { return pSet != nullptr; }
    };
    CTarget GetTarget() const;

protected:
    void OnLayer();
    void OnOwnColor();
    void OnSelectColor();
    void OnFill();
    void OnFillColor();
    void OnFillPattern();
    void OnPatternItem(UINT nID);
    void OnTransparent();
    void OnContour();
    void OnContourWidth();
    void OnLinetype();
    // The line-type editor on the active document's database.
    void OnEditLinetypes();
    void OnArea();
    void OnNewEntities();
    void OnUpdateCommand(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    // TRUE while the ribbon holds a visible "Area" button of the tab.
    BOOL TabShown() const;
    void Hide();
    void FillControls(CQZVdb& vdb);
    // The fill colour and pattern buttons follow the summary's fill.
    void ShowFill();
    // An undo group record, the change (given the target), a second record,
    // then every view of the document repaints the set's bounds grown by 4.
    template <class Change>
    void Bracketed(Change change);
    // The same for a change the selection set passes on to every member.
    template <class Change>
    void BracketedSet(Change change) {
        Bracketed([&change](const CTarget& t) { change(*t.pSet); });
    }
    template <class Element>
    Element* Find(UINT nID) const;

    CMainFrame& m_frame;
};
