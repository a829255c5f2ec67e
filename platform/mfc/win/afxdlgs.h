// Dialogs: CDialog (modal and modeless, made from templates of the resource
// table), dialog data exchange and validation, property sheets and pages, and
// the common dialogs (file, folder, colour, font).
#pragma once

#include <functional>

#include "afxcmn.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Makes the window and its controls from the template, sends
    // WM_INITDIALOG (OnInitDialog) and runs the modal loop.
    virtual INT_PTR DoModal();
    // Modeless: the window stays until DestroyWindow.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const AFX_DLGTEMPLATE& tpl, CWnd* pParentWnd = nullptr);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int nResult);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID) { m_nDefID = nID; }
    DWORD GetDefID() const { return m_nDefID; }
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    const AFX_DLGTEMPLATE* GetTemplate() const { return m_pTemplate; }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) { return nullptr; }

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CString m_lpszTemplateName;
    CWnd* m_pParentWnd = nullptr;
    const AFX_DLGTEMPLATE* m_pTemplate = nullptr;
    AFX_DLGTEMPLATE m_template;   // a copy for CreateIndirect
    UINT m_nDefID = IDOK;
    BOOL m_bModeless = FALSE;

protected:
    BOOL CreateFromTemplate(const AFX_DLGTEMPLATE& tpl, CWnd* pParentWnd, BOOL bModal);
    // Creates one control of the template (hook for dialog classes with own control kinds).
    virtual CWnd* CreateControl(const AFX_DLGITEM& item);
    LRESULT HandleInitDialog(WPARAM, LPARAM);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()
};

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Moves the focus to the last prepared control and throws CUserException.
    [[noreturn]] void Fail();
    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value);
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal);
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minVal, float maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* pDX, CString const& value, int nChars);
void DDV_MinMaxSlider(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);

// The framework's texts of data exchange failures.
#define AFX_IDP_PARSE_INT "Please enter an integer."
#define AFX_IDP_PARSE_REAL "Please enter a number."
#define AFX_IDP_PARSE_INT_RANGE "Please enter an integer between %s and %s."
#define AFX_IDP_PARSE_REAL_RANGE "Please enter a number between %s and %s."
#define AFX_IDP_PARSE_STRING_SIZE "Please enter no more than %s characters."
#define AFX_IDP_PARSE_UINT "Please enter a positive integer."

// ---------------------------------------------------------------------------

#define PSH_NOAPPLYNOW 0x0080
#define PSH_HASHELP 0x0200
#define PSH_PROPTITLE 0x0001
#define ID_APPLY_NOW 0x3021
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage() = default;
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    ~CPropertyPage() override = default;

    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return m_bChanged; }
    virtual BOOL OnApply();       // calls OnOK; the page is then unmodified
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();  // UpdateData(TRUE)
    void OnOK() override {}
    void OnCancel() override {}
    virtual void OnReset() {}
    virtual BOOL OnQueryCancel() { return TRUE; }
    CString GetCaption() const { return m_strCaption; }
    CPropertySheet* GetSheet() const { return m_pSheet; }

    CString m_strCaption;
    CPropertySheet* m_pSheet = nullptr;
    BOOL m_bChanged = FALSE;
    BOOL m_bFirstSetActive = TRUE;
    struct {
        DWORD dwFlags = 0;
        LPCTSTR pszTitle = nullptr;
    } m_psp;
};

// The navigation pane of a sheet laid out with one: a column of buttons, one
// per page from the top (the page's icon from the sheet's image list above
// the page's title). A click on a button activates its page.
class CPropertySheetNavPane : public CWnd {
public:
    static constexpr UINT kPaneId = 0x3022;   // beside the tab row (0x3020) and Apply (ID_APPLY_NOW)
    static constexpr UINT kFirstButtonId = 0x3100;
    static constexpr int kButtonHeight = 64;
    CPropertySheet* m_pSheet = nullptr;
    CImageList* m_pImages = nullptr;   // the page icons in page order (may be null)
    // The button of page n (null when there is none).
    CButton* GetButton(int nPage) const;
    // One button per page of the sheet, again.
    void RebuildButtons();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet() = default;
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    int GetActiveIndex() const { return m_nActive; }
    CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }
    void SetTitle(LPCTSTR lpszText, UINT nStyle = 0) { m_strCaption = lpszText; }
    CTabCtrl* GetTabControl() { return &m_tab; }
    // Lays the sheet out with a navigation pane nWidth pixels wide at the left
    // instead of the tab row (0: the tab row); pImages holds the page icons.
    // Takes effect when the sheet is created.
    void SetNavigationPane(int nWidth, CImageList* pImages);
    // The navigation pane while the sheet shows one, else null.
    CPropertySheetNavPane* GetNavigationPane() { return m_nav.m_hWnd ? &m_nav : nullptr; }
    virtual INT_PTR DoModal();
    BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = (DWORD)-1, DWORD dwExStyle = 0);
    virtual BOOL OnInitDialog();
    // The sheet's buttons as the user presses them.
    BOOL PressApply();   // every created, modified page: OnKillActive then OnApply
    void PressOK();      // Apply, then end with IDOK
    void PressCancel();  // end with IDCANCEL (pages' OnReset)
    BOOL IsApplyEnabled() const;
    void EndDialog(int nEndID);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CString m_strCaption;
    CWnd* m_pParentWnd = nullptr;
    std::vector<CPropertyPage*> m_pages;
    int m_nActive = 0;
    CTabCtrl m_tab;
    int m_nNavWidth = 0;
    CImageList* m_pNavImages = nullptr;
    CPropertySheetNavPane m_nav;
    CRect m_rcPage;   // where the pages go, in client coordinates
    struct {
        DWORD dwFlags = 0;
        UINT nStartPage = 0;
    } m_psh;
    BOOL m_bModeless = FALSE;

protected:
    BOOL CreatePage(int nPage);
    LRESULT OnTabChanged();
    afx_msg void OnTabSelChange(NMHDR*, LRESULT*);
    afx_msg void OnOKButton();
    afx_msg void OnCancelButton();
    afx_msg void OnApplyButton();
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------------------
// Common dialogs. DoModal hands the dialog to the common-dialog hook
// (platform/mfc/win/winhooks.h: the display shows a native dialog; tests fill
// in the answer); without a hook they are cancelled.

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000
#define CC_RGBINIT 0x1
#define CC_FULLOPEN 0x2
#define CF_SCREENFONTS 0x1
#define CF_EFFECTS 0x100
#define CF_INITTOLOGFONTSTRUCT 0x40

class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd) { m_pParentWnd = pParentWnd; }
};

struct AFX_FILTER {
    CString name;      // "Layer description file (*.lst)"
    CString patterns;  // "*.lst" (several separated by ';')
};
// "name|patterns|name|patterns||" into its pairs; a malformed rest is ignored.
std::vector<AFX_FILTER> AfxParseFileFilter(LPCTSTR lpszFilter);

class CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // An extra check box below the file list (id, label); its state after the dialog.
    void AddCheckButton(DWORD dwIDCtl, LPCTSTR lpszLabel, BOOL bChecked);
    BOOL GetCheckButtonState(DWORD dwIDCtl, BOOL& bChecked) const;
    // Preview: called with the file under the cursor while the dialog is open.
    virtual void OnFileNameChange() {}
    virtual void OnFolderChange() {}
    virtual BOOL OnFileNameOK() { return FALSE; }   // TRUE refuses the name
    // The user chose another file type: m_ofn.nFilterIndex is the new one.
    // The display (or a test) keeps m_strNameField, the text of the dialog's
    // name field, in step before and after this call (save dialogs only).
    virtual void OnTypeChange() {}
    CString m_strNameField;
    // The display (or a test) reports the file under the cursor here.
    void SetCurrentFile(LPCTSTR path);
    CString GetCurrentFile() const { return m_strCurrent; }
    // A preview pane beside the file list, as an explorer-style child template
    // adds one: a check box (m_nPaneCheckId, m_strPaneCheck, m_bPaneChecked)
    // and an area of m_sizePane pixels that the dialog paints. The display
    // shows it in the native chooser when the size is not empty and sends the
    // pane's messages to OnPaneMessage: WM_INITDIALOG when it made the pane,
    // WM_COMMAND (BN_CLICKED of the box; m_bPaneChecked is already the new
    // state) and WM_PAINT (wParam: a device context of the area's size, its
    // origin the area's top left). InvalidatePane asks the display to paint
    // the area again (m_fnPaneRepaint, set while the pane is shown); it counts
    // the requests in m_nPaneInvalidations.
    virtual LRESULT OnPaneMessage(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
    void InvalidatePane();
    DWORD m_nPaneCheckId = 0;
    CString m_strPaneCheck;
    BOOL m_bPaneChecked = FALSE;
    CSize m_sizePane;
    std::function<void()> m_fnPaneRepaint;
    int m_nPaneInvalidations = 0;

    BOOL m_bOpenFileDialog;
    struct {
        DWORD Flags = 0;
        DWORD nFilterIndex = 1;   // 1-based
        CString strInitialDir;
        CString strTitle;
        CString strDefExt;
    } m_ofn;
    std::vector<AFX_FILTER> m_filters;
    CString m_strFileName;             // initial name, then the chosen path
    std::vector<CString> m_selected;   // chosen paths (several with OFN_ALLOWMULTISELECT)
    struct CheckButton {
        DWORD id;
        CString label;
        BOOL checked;
    };
    std::vector<CheckButton> m_checks;
    CString m_strCurrent;
};

class CFolderPickerDialog : public CFileDialog {
    DECLARE_DYNAMIC(CFolderPickerDialog)
public:
    explicit CFolderPickerDialog(LPCTSTR lpszFolder = nullptr, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr, DWORD dwSize = 0);
};

struct CHOOSECOLOR {
    DWORD Flags = 0;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;
};
class CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF clr) { m_cc.rgbResult = clr; }
    CHOOSECOLOR m_cc;
    static COLORREF c_CustColors[16];
};

struct CHOOSEFONT {
    DWORD Flags = 0;
    LOGFONT* lpLogFont = nullptr;
    int iPointSize = 0;   // tenths of a point
    COLORREF rgbColors = 0;
};
class CFontDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    void GetCurrentFont(LPLOGFONT lplf) const { *lplf = m_lf; }
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    int GetSize() const { return m_cf.iPointSize; }
    COLORREF GetColor() const { return m_cf.rgbColors; }
    BOOL IsBold() const { return m_lf.lfWeight >= 700; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }
    CHOOSEFONT m_cf;
    LOGFONT m_lf{};
};
