// CDManAd (template 509, "Manual adjustment"): the modeless window of a
// manual comparison. It takes the original and the revision from the pending
// package of the adjustment document, renders both into pictures of that
// document (the original red, the revision blue, above it), and keeps the
// alignment window (a 50 mm square on the pictures' centre). The manual
// adjustment tool (44) moves the revision's picture; "Compare" renders both
// drawings over the pictures' area with the revision moved as its picture
// was, aligns them within 25 pixels and opens the comparison. "Compare",
// "Cancel" and closing end it, and the adjustment document closes with it.
// Before each use of the two drawings it checks that both are still open.
#pragma once

#include "common/dialogs/dlgcolor.h"
#include "view/tools/fixmantool.h"

class CEntityWmf;
class CQentXPDoc;
class CQentXPView;

class CDManAd : public CProgramDialog, public IManualAdjustment {
    DECLARE_DYNAMIC(CDManAd)
public:
    enum { IDD = 509, IDC_TOOL = 3, IDC_ORIGINAL = 1293, IDC_REVISION = 1294 };
    static constexpr int kAlignSearch = 25;       // pixels
    static constexpr int kAlignHalfSide = 250000;  // world units
    static constexpr int kCompareMargin = 10000;   // world units around the pictures
    static constexpr DWORD kRevisionFlags = 0xB0;

    // The window for the view of an adjustment document whose pending package
    // names the two drawings (the package is taken and deleted); null when
    // there is none or a drawing cannot be rendered (the reason was shown).
    static CDManAd* Open(CQentXPView* view);
    ~CDManAd() override;

    CEntity* GetRevisionEntity() override;
    CRect GetSquare() override { return m_rcAlign; }
    void SetSquare(const CRect& square) override { m_rcAlign = square; }

    // The steps of the buttons (tests call them too).
    void OnToolButton();
    // FALSE when nothing was compared (a drawing closed or failed to render).
    BOOL Compare();

    CQentXPView* m_pView = nullptr;
    CQentXPDoc* m_pOriginal = nullptr;
    CQentXPDoc* m_pRevision = nullptr;
    CEntityWmf* m_pOriginalPicture = nullptr;   // entities of the adjustment document
    CEntityWmf* m_pRevisionPicture = nullptr;
    CPoint m_ptRevisionAt;                       // the revision's placement when it was placed
    CRect m_rcAlign;                             // world
    int m_nWidest = 0, m_nHighest = 0;           // world

protected:
    explicit CDManAd(CQentXPView* view);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    afx_msg void OnClose();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    BOOL Place();
    // FALSE (and the window ends with the message) when a drawing was closed.
    BOOL DrawingsOpen();
    CRect Placement(CEntityWmf* picture) const;
    BOOL m_bDocumentGoing = FALSE;   // the adjustment document deletes the window
    BOOL m_bEnded = FALSE;
};

AFX_DLGTEMPLATE ManAdTemplate();
