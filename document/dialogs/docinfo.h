// Two read-only, resizable dialogs about the current document:
// CDFontXref shows which font and referenced files a CAD drawing asked for
// and which files stood in for them; CDProperties shows the facts of the
// document (its file, entities, raster, CAD drawing) in a tree.
#pragma once

#include <utility>
#include <vector>

#include "afxcmn.h"
#include "document/dialogs/easysize.h"

class CQentXPDoc;

// Requested file and the file used in its place, in the host's order.
using CMappingRows = std::vector<std::pair<CString, CString>>;

class CDFontXref : public CResizableDialog {
    DECLARE_DYNAMIC(CDFontXref)
public:
    enum { IDD = 354, IDC_FONTS = 3, IDC_XREFS = 1234, IDC_FONT_LABEL = 1305, IDC_XREF_LABEL = 1306 };
    CDFontXref(const CMappingRows& fonts, const CMappingRows& xrefs, CWnd* pParent = nullptr);

    static CLayoutRow* Layout();
    static AFX_DLGTEMPLATE Template();

protected:
    CLayoutRow* LayoutTable() override { return Layout(); }
    LPCTSTR LayoutKeyName() const override { return "CDFontXref"; }
    BOOL OnInitDialog() override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
    // Column 0 takes 30 % of the list, column 1 70 % less 3 pixels.
    void SetColumnWidths();

    CMappingRows m_fonts, m_xrefs;
    CListCtrl m_fontList, m_xrefList;
};

// What the properties show of the DWG or DGN drawing behind a document.
struct CCadFacts {
    CString title; // "DWG properties" or "DGN properties"
    CString path;  // the drawing's file
    CString version;
    double unitsWidth = 0, unitsHeight = 0; // drawing units
    CRect rect;                             // world units
};

// One line of the properties tree: its depth below the root, text and image.
struct CPropertyLine {
    int depth;
    CString text;
    int image;
};

// The lines of the tree for the document (cad: the drawing behind a kind 3 or
// 7 document, or null). Lengths come in the program's unit ("mm" or
// inches), the list separator is the locale's.
std::vector<CPropertyLine> DescribeDocument(CQentXPDoc* doc, const CCadFacts* cad, const CString& programUnit);

class CDProperties : public CResizableDialog {
    DECLARE_DYNAMIC(CDProperties)
public:
    enum { IDD = 214, IDB_IMAGES = 213, IDC_TREE = 1110 };
    explicit CDProperties(CWnd* pParent = nullptr);

    static CLayoutRow* Layout();
    static AFX_DLGTEMPLATE Template();

    CQentXPDoc* m_pDoc = nullptr;
    const CCadFacts* m_pCad = nullptr;
    CString m_strUnit = "mm";

protected:
    CLayoutRow* LayoutTable() override { return Layout(); }
    LPCTSTR LayoutKeyName() const override { return "CDProperties"; }
    BOOL OnInitDialog() override;

    CTreeCtrl m_tree;
    CImageList m_images;
};
