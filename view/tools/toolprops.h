// The tool properties sheet and its seven pages: the raster pen (width and
// colour, with a pick mode that takes the colour of any screen pixel), the
// eraser width, the snap aperture, read-only facts about the raster
// selection, the layer, line width and line type of the selected entities,
// the corner radius of the selected polylines and the string and font of one
// selected text.
//
// Each page takes a bit from the sheet when it is first shown; the sheet
// repaints the views once, after every shown page has applied, with the
// union of the world rectangles the pages changed.
#pragma once

#include <vector>

#include "afxcmn.h"
#include "afxdlgs.h"
#include "platform/uikit/uikit.h"

class CEntityText;
class CQentXPDoc;
class CQentXPView;
class CTRaster;
class CRButtProperties;

// The sheet's flags.
enum : int {
    kToolPagePen = 1,
    kToolPageEraser = 2,
    kToolPageAperture = 4,
    kToolPageNoPolyline = 8,
    kToolPageNoRegionText = 16,   // no region, entity, corner or text page
};

// The control ids of the pages' templates.
enum : UINT {
    kIdcWidth = 1016, kIdcWidthSpin = 1024, kIdcWidthSize = 1026, kIdcSwatch = 1266, kIdcChoose = 3,
    kIdcAperture = 1041, kIdcApertureSpin = 1040, kIdcPreview = 1039, kIdcConnect = 1159,
    kIdcRegionTree = 1110,
    kIdcText = 1148, kIdcFontName = 1146, kIdcFontSize = 1147,
    kIdcEntityLayer = 1150, kIdcEntityWidth = 1151, kIdcEntityLinetype = 1152,
    kIdcCornerRadius = 1153,
};

// The text the text page edits: the single selected entity when it is a
// text, else its selected or hot attribute label; null when there is none.
CEntityText* FindToolPageText(CQentXPDoc* doc);

// The size text of a width in pixels at dpi: millimetres ("%.2lf mm") when
// the program unit is "mm", else inches ("%.4lf inch").
CString FormatPixelWidth(int pixels, int dpi);

// The capture of a screen colour picker: the framework's and the hold of the
// pointer outside the program's windows; and its release.
void TakePickCapture(CWnd* window);
void DropPickCapture(CWnd* window);
// Asks for WM_MOUSELEAVE when the pointer leaves the window.
void TrackMouseLeave(CWnd* window);
// A mouse move of a capturing picker (client point): over its own screen
// rectangle the capture goes until the pointer leaves it again; elsewhere the
// pick cursor shows.
void FollowPickPointer(CWnd* window, const CRect& own, CPoint client, UINT cursor);
// The picker's leave message with the pointer outside its own rectangle
// captures again.
void ResumePickOnLeave(CWnd* window, const CRect& own, const MSG* msg);
// The colour of the screen pixel becomes the raster's pen colour, unless the
// point lies in the picker's own rectangle; TRUE when the pen changed.
BOOL PickPenColour(CTRaster* raster, const CRect& own, CPoint screen);

class CRButtPropertiesPixel : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CRButtPropertiesPixel)
public:
    enum { IDD = 111 };
    explicit CRButtPropertiesPixel(CRButtProperties* sheet);

    UINT m_nPageBit = 0;
    CRButtProperties* m_pSheet;
    CTRaster* m_pRaster = nullptr;
    CSpinButtonCtrl m_spin;
    CString m_strSize;
    int m_nWidth = 0;
    BOOL m_bInit = TRUE;
    BYTE m_bPick = 0;
    CStatic m_swatch;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // A press at the screen point in pick mode: outside the sheet's window
    // the pixel there becomes the raster's pen colour. TRUE when it changed.
    BOOL PickAt(CPoint screen);

protected:
    afx_msg void OnWidthUpdate();
    afx_msg void OnChooseColor();
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CRButtPropertiesErase : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CRButtPropertiesErase)
public:
    enum { IDD = 112 };
    explicit CRButtPropertiesErase(CRButtProperties* sheet);

    CRButtProperties* m_pSheet;
    UINT m_nPageBit = 0;
    CTRaster* m_pRaster = nullptr;
    CSpinButtonCtrl m_spin;
    CString m_strSize;
    int m_nWidth = 0;
    BOOL m_bInit = TRUE;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;

protected:
    afx_msg void OnWidthUpdate();
    DECLARE_MESSAGE_MAP()
};

class CRButtPropertiesApperture : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CRButtPropertiesApperture)
public:
    enum { IDD = 113 };
    explicit CRButtPropertiesApperture(CRButtProperties* sheet);

    CRButtProperties* m_pSheet;
    UINT m_nPageBit = 0;
    CRect m_rcBase;
    CSpinButtonCtrl m_spin;
    CStatic m_preview;
    int m_nAperture = 0;
    BOOL m_bConnect = FALSE;
    BOOL m_bInit = TRUE;
    CButton m_connect;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;

protected:
    afx_msg void OnApertureUpdate();
    afx_msg void OnConnect();
    void PlacePreview();
    DECLARE_MESSAGE_MAP()
};

class CRButtPropertiesRegion : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CRButtPropertiesRegion)
public:
    enum { IDD = 215 };
    explicit CRButtPropertiesRegion(CRButtProperties* sheet);

    UINT m_nPageBit = 0;
    CRButtProperties* m_pSheet;
    CTreeCtrl m_tree;
    CImageList m_images;

    BOOL OnInitDialog() override;
    BOOL OnApply() override;
};

class CRButtPropertiesText : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CRButtPropertiesText)
public:
    enum { IDD = 224 };
    CRButtPropertiesText(CRButtProperties* sheet, CEntityText* target);

    UINT m_nPageBit = 0;
    CRButtProperties* m_pSheet;
    CEdit m_edit;
    CString m_strText, m_strFont, m_strSize;
    LOGFONT m_lf{};
    int m_nHeight = 0;   // points
    CFont m_font;
    CEntityText* m_pTarget;   // not owned

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;

protected:
    void ShowFont();
    afx_msg void OnChooseFont();
    afx_msg void OnTextChange();
    DECLARE_MESSAGE_MAP()
};

// The layer, line width and line type of the selected entities: each combo
// shows the common value or "* Different *", which changes nothing. The line
// rows (width and type) are left out when every member is a text.
class CRButtPropertiesEntity : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CRButtPropertiesEntity)
public:
    enum { IDD = 225 };
    CRButtPropertiesEntity(CRButtProperties* sheet, BOOL lineRows);

    UINT m_nPageBit = 0;
    CRButtProperties* m_pSheet;
    BOOL m_bLineRows;
    CComboBox m_layer, m_width, m_linetype;
    // The combos' selections (DDX) and what they were when the page opened.
    int m_nLayerItem = -1, m_nWidthItem = -1, m_nLinetypeItem = -1;
    int m_nLayerStart = -1, m_nWidthStart = -1, m_nLinetypeStart = -1;
    // Each combo's leading "* Different *" item (TRUE when it has one).
    BOOL m_bLayerMixed = FALSE, m_bWidthMixed = FALSE, m_bLinetypeMixed = FALSE;
    std::vector<int> m_aLayers;   // the layer number of each layer item

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;

protected:
    afx_msg void OnChange();
    DECLARE_MESSAGE_MAP()
};

// The radius of the rounded corners of the selected polylines, in
// millimetres, at every vertex where two straight segments meet; 0 makes the
// corners sharp. Empty while the corners' radii differ: the corners keep them.
class CRButtPropertiesCorner : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CRButtPropertiesCorner)
public:
    enum { IDD = 226 };
    static constexpr double kMaxRadius = 1000.0;   // mm
    explicit CRButtPropertiesCorner(CRButtProperties* sheet);

    UINT m_nPageBit = 0;
    CRButtProperties* m_pSheet;
    CString m_strRadius;
    double m_dRadius = 0;   // mm
    BOOL m_bCommon = FALSE;   // the corners had one radius when the page opened

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;

protected:
    afx_msg void OnRadiusChange();
    DECLARE_MESSAGE_MAP()
};

// TRUE when the document's selection holds a polyline with a vertex where
// two straight segments meet: a corner that a radius rounds.
BOOL HasRoundableCorner(CQentXPDoc* doc);

class CRButtProperties : public CBCGPPropertySheet {
    DECLARE_DYNAMIC(CRButtProperties)
public:
    CRButtProperties(CQentXPView* view, int flags, CWnd* parent = nullptr);
    ~CRButtProperties() override;

    // Doubles the page-bit counter, adds it to the expected mask, returns it.
    UINT NextPageBit();
    // A page applied (with the world rectangle it changed, or null): after
    // the last expected page the views repaint the changed rectangle once.
    void PageApplied(UINT bit, const RECT* world);
    // The pages' raster (the opener sets it before DoModal).
    void SetRaster(CTRaster* raster);

    CQentXPView* m_pView;
    CQentXPDoc* m_pDoc;
    int m_nFlags;
    UINT m_nPageBitCounter = 1;
    UINT m_nExpected = 0, m_nApplied = 0;
    CRect m_rcChanged;

    CRButtPropertiesRegion* m_pRegion = nullptr;
    CRButtPropertiesPixel* m_pPixel = nullptr;
    CRButtPropertiesErase* m_pErase = nullptr;
    CRButtPropertiesApperture* m_pAperture = nullptr;
    CRButtPropertiesEntity* m_pEntity = nullptr;
    CRButtPropertiesCorner* m_pCorner = nullptr;
    CRButtPropertiesText* m_pText = nullptr;
    // The bitmap of each added page's navigation icon, in page order.
    std::vector<UINT> m_aIconIds;
    static constexpr int kNavigationWidth = 100;
    static constexpr int kPageIconSize = 32;

protected:
    void AddPageWithIcon(CPropertyPage* page, UINT bitmapId);
    BOOL OnInitDialog() override;
    // Pick mode of the pen page: the capture goes back to the page when the
    // cursor leaves the sheet.
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// The sheet for the view with the page flags, run modally; IDCANCEL without
// opening when it would have no page.
INT_PTR RunToolProperties(CQentXPView* view, int flags);
