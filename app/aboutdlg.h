// The About dialog (dialog 100) on a white ground: the product picture
// (bitmap 625), the version "7.0  (Build:17317.1)", the product name and the
// copyright of the program's version block, two web and two e-mail links,
// and OK. It fades in over 1000 ms when it opens and out over 1000 ms on OK.
// A right double click on the spot (426, 78)-(446, 100) of the picture
// starts the credits (CMatrixCtrl) in the picture's place; another right
// double click anywhere ends them, and starts them anew when it is again on
// the spot.
#pragma once

#include <memory>

#include "app/dupdate.h"
#include "common/dialogs/dlgcolor.h"

class CMatrixCtrl;

// Registers the dialog's pictures 625 and 626 from a folder ("<id>.png"),
// keeping those the table has already.
void RegisterAboutBitmaps(const CString& folder);

// The product picture: draws bitmap 625 at its own size.
class CAboutPicture : public CStatic {
public:
    CBitmap m_bitmap;
    CSize m_size;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CBgColorDialog {
public:
    enum { IDD = 100 };
    enum {
        IDC_CREDITS = 1262,
        IDC_PICTURE = 1304,
        IDC_VERSION = 1305,
        IDC_PRODUCT = 1306,
        IDC_COPYRIGHT = 1307,
        IDC_LINK_WEB = 1308,
        IDC_LINK_WEB2 = 1309,
        IDC_LINK_MAIL = 1310,
        IDC_LINK_MAIL2 = 1311,
    };
    static constexpr UINT kPictureId = 625;
    static constexpr UINT kFadeTimer = 1;
    static constexpr UINT kFadeMs = 1000, kFadeStepMs = 50;
    static constexpr int kFadeSteps = kFadeMs / kFadeStepMs;
    // The spot of the picture whose right double click starts the credits.
    static constexpr RECT kCreditsSpot = {426, 78, 446, 100};
    static constexpr const char* kCreditsText =
            "Morvalen 7,Scanned drawings: raster and vector in one,Vectorisation and text recognition,"
            "Made by Qentara,Thank you for using Morvalen";

    explicit CAboutDlg(CWnd* pParent = nullptr);
    ~CAboutDlg() override;

    static AFX_DLGTEMPLATE Template();
    static void RegisterTemplate();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The credits running now, or null.
    CMatrixCtrl* GetCredits() const { return m_pCredits.get(); }
    // The opacity now (0..255) and whether the dialog is fading out.
    BYTE GetOpacity() const { return m_nOpacity; }
    BOOL IsFadingOut() const { return m_nFadeDir < 0; }

    CAboutPicture m_picture;
    CDUpdateLinkButton m_links[4];

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    // The credits control before it subclasses its static (tests seed it).
    virtual std::unique_ptr<CMatrixCtrl> CreateCredits();
    void StartCredits();
    void EndCredits();
    CSize PictureSize() const;
    void LayOut();
    void SetOpacity(int nStep);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnLinkClicked(UINT nID);
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CMatrixCtrl> m_pCredits;
    int m_nFadeStep = 0;
    int m_nFadeDir = 0; // 1 fading in, -1 fading out, 0 still
    BYTE m_nOpacity = 255;
};
