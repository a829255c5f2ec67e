// The layer property sheet: the markup layers of the vector database (create,
// rename, recolour, delete, show, hide, choose the current layer), the layers
// of a DWG drawing or the levels of a DGN drawing (on and off, with
// descriptions from a ".lst" file), and the markup user groups (shown or
// hidden). The sheet works on one document through ILayerSheetHost, which the
// document and view implement; the CAD drawing's layers are reached through
// ICadLayerCursor. Page templates are data registered in the resource table
// (the sheet registers them when missing).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/uikit/uikit.h"

class CQZVdb;
class CTRaster;

// A cursor over the layers of a DWG drawing or the levels of a DGN drawing, in
// table order.
class ICadLayerCursor {
public:
    virtual ~ICadLayerCursor() = default;
    virtual CString GetName() const = 0;
    virtual COLORREF GetColor() const = 0;
    // Neither off nor frozen.
    virtual BOOL IsVisible() const = 0;
    virtual void SetVisible(BOOL visible) = 0;
    // FALSE at the end.
    virtual BOOL Next() = 0;
};

// Layer names with their descriptions, as a ".lst" file gives them.
using CLayerDescriptions = std::map<CString, CString>;

// The document, its view and the dialogs of other parts of the program, as
// the layer sheet needs them.
class ILayerSheetHost {
public:
    virtual ~ILayerSheetHost() = default;
    // 1 vector, 2 raster, 3 DWG, 4 HP-GL/2, 5 WMF, 6 PDF, 7 DGN.
    virtual int GetDocKind() const = 0;
    virtual CQZVdb* GetVdb() = 0;
    // The first layer (DWG) or level (DGN) of the document's drawing; null when
    // there is none.
    virtual std::unique_ptr<ICadLayerCursor> FirstCadLayer() { return nullptr; }
    // The current layout (DWG) or model (DGN) in world units.
    virtual CRect GetCadLayoutRect() { return CRect(); }
    // Drops the cached views of all layouts with recomputation and reactivates
    // the current layout or model.
    virtual void ResetCadViews() {}
    // The document's raster (null when it has none).
    virtual CTRaster* GetRaster() { return nullptr; }
    // The view's current tool number; SetViewTool makes another current.
    virtual int GetViewTool() { return 0; }
    virtual void SetViewTool(int tool) {}
    virtual void UpdateAllViews() {}
    // Resets the main frame's summary of the selection.
    virtual void ResetSelectionInfo() {}
    // The layer edit dialog on a name and colour; TRUE for OK.
    virtual BOOL EditLayer(CString& name, COLORREF& color) { return FALSE; }
    // The layer description editor on the descriptions; it has closed on return.
    virtual void EditLayerDescriptions(CLayerDescriptions& descriptions) {}
};

// Parses the text of a ".lst" file into descriptions: empty lines and lines
// beginning with ';' are skipped, so are lines without '|'; the text before
// the first '|' is the name, the text after it up to the next '|' (if any)
// the description. Line ends may be LF or CR LF.
void ParseLayerDescriptions(const char* data, size_t size, CLayerDescriptions& out);
// Reads a ".lst" file; FALSE (out empty) when it cannot be read or is larger
// than kMaxLayerDescriptionFile bytes.
constexpr size_t kMaxLayerDescriptionFile = 16u << 20;
BOOL ReadLayerDescriptionFile(const CString& path, CLayerDescriptions& out);

class CLayerProperty;

// Ids shared by the pages.
enum {
    IDC_LAYER_LIST = 1011,
    IDC_LAYER_SHOWALL = 1060,
    IDC_LAYER_HIDEALL = 1061,
};

// State images of the list items: 1 hidden, 2 shown; on the markup page 3
// hidden and current, 4 shown and current.
enum { kLayerHidden = 1, kLayerShown = 2, kLayerHiddenCurrent = 3, kLayerShownCurrent = 4 };

// Shared list handling of the three pages.
class CLayerPageBase : public CBCGPPropertyPage {
public:
    CLayerPageBase(UINT nIDTemplate, CLayerProperty* pSheet);
    CListCtrl m_list;
    CLayerProperty* m_pOwner;
    UINT m_nBit = 0;
    CImageList m_small, m_state;

    int GetState(int item) const;
    void SetState(int item, int state);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // A 16 x 16 swatch of the colour added to the small image list; its index.
    int AddColorIcon(COLORREF color);
    // The state images of pages 2 and 3: hidden, shown (bitmap 223).
    void MakeOnOffStates();
    afx_msg void OnShowAll();
    afx_msg void OnHideAll();
    // Shows or hides every item (page 1 keeps the current marker).
    virtual void SetAll(BOOL shown);
    DECLARE_MESSAGE_MAP()
};

class CLayerPropertyPage1 : public CLayerPageBase {
public:
    enum { IDD = 108 };
    enum { IDC_CREATE = 1055, IDC_EDIT = 1056, IDC_DELETE = 1057 };
    enum { IDS_LAYER_NOT_EMPTY = 17861, IDS_LAYER_NAME = 17863 };
    struct Record {
        int number;  // -1 for a layer made in the sheet
        COLORREF color;
    };
    explicit CLayerPropertyPage1(CLayerProperty* pSheet);

    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    // Rebuilds the database's layer table from the list.
    void ApplyLayers();
    Record* GetRecord(int item) const;
    // The item carrying the current-layer marker, -1 none.
    int GetCurrentItem() const;

    afx_msg void OnCreate();
    afx_msg void OnEdit();
    afx_msg void OnDelete();

protected:
    void SetAll(BOOL shown) override;
    afx_msg void OnListClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    int AddItem(const CString& name, int number, COLORREF color, int state);
    std::vector<std::unique_ptr<Record>> m_records;
    DECLARE_MESSAGE_MAP()
};

class CLayerPropertyPage2 : public CLayerPageBase {
public:
    enum { IDD = 109 };
    enum { IDC_READIN = 1253, IDC_EDITDESC = 5 };
    enum { IDS_LST_FILTER = 6, IDS_LAYER_NAME = 17863, IDS_LAYER_DESCRIPTION = 17883 };
    explicit CLayerPropertyPage2(CLayerProperty* pSheet);

    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    // Reads the descriptions of a ".lst" file and applies them to the list.
    void ReadLayerDescriptions(const CString& path);
    // Applies the descriptions: "+" at their start switches the layer on,
    // "-" off; the rest becomes the description column.
    void ApplyDescriptions();

    CLayerDescriptions m_descriptions;
    // The ".lst" file read last in this run of the program.
    static CString s_strLastFile;

protected:
    afx_msg void OnListClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnReadIn();
    afx_msg void OnEditDescriptions();
    DECLARE_MESSAGE_MAP()
};

class CLayerPropertyPage3 : public CLayerPageBase {
public:
    enum { IDD = 1550 };
    enum { IDS_GROUP_NAME = 17884 };
    explicit CLayerPropertyPage3(CLayerProperty* pSheet);

    BOOL OnInitDialog() override;
    BOOL OnApply() override;

protected:
    afx_msg void OnListClick(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};

class CLayerProperty : public CBCGPPropertySheet {
public:
    enum { IDS_CAPTION = 107, IDB_PAGE_ICONS = 516 };
    // pHost (not null) is kept, not owned; it must outlive the sheet.
    CLayerProperty(ILayerSheetHost* pHost, CWnd* pParent = nullptr);
    ~CLayerProperty() override;

    static void RegisterTemplates();

    // The bit of a page that starts: 2, then 4, then 8.
    UINT RegisterPage();
    // A page has applied its changes; once every page that registered has,
    // the extent is recomputed, the views redrawn and the selection summary reset.
    void OnPageApplied(UINT bit);
    BOOL OnInitDialog() override;

    ILayerSheetHost* m_pHost;
    std::unique_ptr<CLayerPropertyPage1> m_pPage1;
    std::unique_ptr<CLayerPropertyPage2> m_pPage2;  // DWG and DGN documents
    std::unique_ptr<CLayerPropertyPage3> m_pPage3;  // databases with users
    UINT m_nRegistered = 0;
    UINT m_nApplied = 0;
    UINT m_nNextBit = 2;
    int m_nRefreshes = 0;   // times the document was refreshed after an Apply
};
