// CDStartvec: the modal "Start vectorization" dialog (template 191), the last
// step before raster lines become vector entities. The user picks the
// vectorisation set from the profile's sets or adjusts it in the trace
// settings sheet, chooses whether only the selected area is traced, and, for
// a colour raster, which palette colours are traced, each onto a layer of its
// own; the preview shows the pixels of the colour selected in the list.
//
// Results: the caller's set (loaded or replaced while the dialog runs),
// m_nOnlySelected, and m_colors, filled on "Start" from the checked colours:
// layer name ("Color nr:%d") to palette index. An empty map traces the whole
// raster in one run.
#pragma once

#include "afxcmn.h"
#include "afxcoll.h"
#include "platform/uikit/uikit.h"

class CRaster;
class CRgn;
class CVSettings;

// What the dialog and the vectorise road work on: a document's raster, its
// vectorisation set and its selection region (null without one).
struct CVectorizeSource {
    CRaster* raster = nullptr;
    CVSettings* settings = nullptr;
    CRgn* selection = nullptr;
};

class CDStartvec;

// The preview area (static 1095): paints the dialog's preview in itself, so
// that it shows on every backend, also where a dialog's own painting does not.
class CStartvecPreview : public CStatic {
public:
    CDStartvec* m_pOwner = nullptr;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CDStartvec : public CBCGPDialog {
    DECLARE_DYNAMIC(CDStartvec)
public:
    enum { IDD = 191 };
    enum {
        IDC_SET = 1203, IDC_ADJUST = 1257, IDC_ONLY_SELECTED = 1088, IDC_COLOR_GROUP = 1089, IDC_COLORS = 1011,
        IDC_PREVIEW = 1095
    };
    CDStartvec(const CVectorizeSource& source, CWnd* parent = nullptr);

    // The checked colours after "Start": layer name to palette index.
    CMapStringToPtr m_colors;
    int m_nOnlySelected = 0;

    CListCtrl m_list;
    CImageList m_stateImages;  // bitmap 223: unchecked, checked
    CImageList m_colorImages;  // one swatch per list item
    CString m_strSetName;
    int m_nColorMode = 0;   // 1 when the raster has more than 1 bit per pixel
    int m_nColorCount = 0;
    int m_nSelected = -1;   // list item previewed, -1 for none

    // The colour part from the raster (colour mode), or emptied.
    void RefreshColors();
    // The list from the histogram of the raster's palette indices: most used
    // first, white left out, every item checked.
    void FillColorList();
    // A swatch of the colour in the small image list; its index.
    int AddColorImage(COLORREF color);
    // The preview rectangle: the client area of the static 1095.
    CRect PreviewRect();
    // The border and, with a selected item, its colour alone of the source box.
    void PaintPreview(CDC* dc);
    // Where the source box is painted inside the preview rectangle (its
    // aspect kept), and the box of the raster shown there.
    void PreviewLayout(CRect* dst, CRect* src);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnAdjust();
    afx_msg void OnSelchangeSet();
    afx_msg void OnListClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnListItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

    void FillSetNames();
    // Makes a list item the previewed one and repaints.
    void Preview(int item);

    CStartvecPreview m_preview;
    CVectorizeSource m_source;
    BOOL m_bInitializing = TRUE;
};

AFX_DLGTEMPLATE StartvecTemplate();
