// CVSettingsDlg: the modal "Trace settings" sheet that edits one vectorisation
// parameter set on three pages: "Settings" (choose, save, delete and restore
// sets; trace method, line thickness, kind of entities), "Adjustments" (the
// tolerances) and "Layer separation" (the layer rules).
//
// The sheet works on a set of its own (m_pSettings, created with the sheet):
// the caller copies its set in before showing the sheet and copies it back on
// IDOK. Pages read the set when they become active and write it when they are
// left; OK makes the active page leave. The profile changes of page 1's Save,
// Delete and Restore happen at once and stay after Cancel.
#pragma once

#include "common/dialogs/buddyslider.h"
#include "platform/uikit/uikit.h"

class CVSettings;

// The colour handling the three pages share: the program's dialog background.
class CVSettingsPage : public CBCGPPropertyPage {
    DECLARE_DYNAMIC(CVSettingsPage)
public:
    CVSettingsPage(UINT nIDTemplate, CVSettings** ppSettings) : CBCGPPropertyPage(nIDTemplate), m_ppSettings(ppSettings) {}
    CVSettings& Set() const { return **m_ppSettings; }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

    CVSettings** m_ppSettings;
};

// Page 1 "Settings" (template 104).
class CVSettingsDlg1 : public CVSettingsPage {
    DECLARE_DYNAMIC(CVSettingsDlg1)
public:
    enum { IDD = 104 };
    enum {
        IDC_NAME = 12000, IDC_DELETE = 12001, IDC_SAVE = 12002, IDC_OUTLINE = 12003, IDC_CENTERLINE = 12004,
        IDC_WIDTH_LABEL = 12005, IDC_WIDTH_VALUE = 12006, IDC_WIDTH = 1071, IDC_LINES = 12008, IDC_POLYLINES = 12009,
        IDC_BEZIERS = 12010, IDC_RESTORE = 3
    };
    explicit CVSettingsDlg1(CVSettings** ppSettings);

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    CString m_strName;   // the combo text
    int m_nMethod = 0;   // 0 Outline, 1 Centerline
    int m_nKind = 0;     // polarcbez: 0, 1, 2
    int m_nWidth = 0;    // slider 1071

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSelchangeName();
    afx_msg void OnOutline();
    afx_msg void OnCenterline();
    afx_msg void OnSave();
    afx_msg void OnDelete();
    afx_msg void OnRestore();
    DECLARE_MESSAGE_MAP()

    // The combo list: the names of all listed sets, each once.
    void FillNames();
    // The controls from the working set.
    void Refresh();
    void EnableWidth(BOOL enable);
    // The combo text is the program's own set: message 17858, TRUE.
    BOOL RefuseDefault();

    CBuddySlider m_width;
};

// Page 2 "Adjustments" (template 105): six buddy sliders.
class CVSettingsDlg2 : public CVSettingsPage {
    DECLARE_DYNAMIC(CVSettingsDlg2)
public:
    enum { IDD = 105 };
    enum {
        IDC_DETAILS = 1072, IDC_NOIS = 1073, IDC_MAXRADIE = 1074, IDC_COMPDIST = 1075, IDC_ANGDIFF = 1076,
        IDC_MINLINK = 1077
    };
    static constexpr int kSliders = 6;
    explicit CVSettingsDlg2(CVSettings** ppSettings);

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    int m_nPos[kSliders] = {};  // details, nois, maxradie, compdist, angdiff, minlink
    CBuddySlider m_sliders[kSliders];

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void LoadFromSet();
    // After slider 1074 painted: its top position reads ">" and the value.
    static void MarkTopRadius(void* pPage);
};

// Page 3 "Layer separation" (template 106): the layer rules.
class CVSettingsDlg3 : public CVSettingsPage {
    DECLARE_DYNAMIC(CVSettingsDlg3)
public:
    enum { IDD = 106 };
    enum { IDC_LAYSEP = 1078, IDC_LIST = 1079, IDC_DELETE = 12038, IDC_EDIT = 12036, IDC_NEW = 12037 };
    explicit CVSettingsDlg3(CVSettings** ppSettings);

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    int m_bLaysep = 0;
    CImageList m_images;  // one 16 x 16 colour swatch per row
    CListCtrl m_list;

    // The list again from the set: rules by ascending upto, top row selected.
    void FillList();
    // Enters the rule of oldName under newName with the values. A newName held
    // by another rule is refused (FALSE, beep): the rule keeps its name but
    // takes the values.
    BOOL RenameRule(const CString& oldName, const CString& newName, int upto, int width, int color);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnLaysep();
    afx_msg void OnNew();
    afx_msg void OnEdit();
    afx_msg void OnDeleteRule();
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

    void EnableRules();
    int Selected() const;
    CString RowName(int row) const;
};

class CVSettingsDlg : public CBCGPPropertySheet {
    DECLARE_DYNAMIC(CVSettingsDlg)
public:
    static constexpr UINT IDS_CAPTION = 17834;  // "Trace settings"
    static constexpr UINT IDB_PAGES = 517;

    explicit CVSettingsDlg(CWnd* parent = nullptr);
    ~CVSettingsDlg() override;
    CVSettingsDlg(const CVSettingsDlg&) = delete;
    CVSettingsDlg& operator=(const CVSettingsDlg&) = delete;

    int GetNavigationWidth() const { return m_nNavigationWidth; }

    // The working set; callers copy with CVSettings::operator=.
    CVSettings* m_pSettings = nullptr;
    CVSettingsDlg1 m_page1;
    CVSettingsDlg2 m_page2;
    CVSettingsDlg3 m_page3;

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int m_nNavigationWidth = 100;
};

// The page templates (registered by the pages' constructors).
AFX_DLGTEMPLATE VSettingsPage1Template();
AFX_DLGTEMPLATE VSettingsPage2Template();
AFX_DLGTEMPLATE VSettingsPage3Template();

// A 16 x 16 swatch of a colour: filled, ORed with bitmap 196 and ANDed with
// bitmap 195, bitmap 196 its transparency mask; appended to the image list.
// Returns its index, -1 when it could not be made.
int AddColorSwatch(CImageList& images, COLORREF color);
// Where the bitmaps 195, 196, 223 and 517 are (PNG files named by id).
void RegisterVectorizeBitmaps(const CString& folder);
