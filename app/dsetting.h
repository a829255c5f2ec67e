// The dialog "Settings" (template 211): a group of the program settings (the
// default unit, what opening a file shows, how DWG, DXF and DWF drawings look,
// the font folder, hovering and fast printing). OK stores the values, saves
// the section "ProgramDefault" at once and, when the drawing display changed,
// applies it to every open document; Cancel changes nothing.
#pragma once

#include <vector>

#include "common/dialogs/dlgcolor.h"

class CDefault;

// One open document as the settings dialog re-applies the display to it.
class ISettingsDocument {
public:
    virtual ~ISettingsDocument() = default;
    virtual int GetKind() const = 0;                       // 2 raster, 3 DWG/DXF/DWF, 7 DGN
    virtual void SetRasterFastPrint(BOOL bFast) {}         // the raster's copy of "Print_Fast"
    virtual BOOL IsDrawingOpen() const { return FALSE; }   // a DWG or DGN drawing is open
    // The drawing host's display switches; each regenerates the drawing.
    virtual void SetWhiteBackground(BOOL bWhite) {}
    virtual void SetBlackAndWhite(BOOL bOn) {}
    virtual void LoadPenTable(LPCTSTR pszSection) {}       // the pen widths from the profile section
    virtual void ShowLineWeights(BOOL bOn) {}
    virtual void UpdateAllViews() {}
};

// The open documents in the order of the application's first document
// template; a null entry ends the list.
class ISettingsDocuments {
public:
    virtual ~ISettingsDocuments() = default;
    virtual std::vector<ISettingsDocument*> GetOpenDocuments() = 0;
};

// The framework's folder dialog starting at the folder; a picked folder is
// written back with '/' appended unless it ends in one, and gives TRUE. A
// cancelled pick, or one without a path, leaves the folder and gives FALSE.
BOOL CFolderBrowse(LPCTSTR pszTitle, CString& strFolder);

class CDSetting : public CProgramDialog {
    DECLARE_DYNAMIC(CDSetting)
public:
    enum { IDD = 211 };
    // The settings edited and saved; the open documents (null: none).
    CDSetting(CDefault& settings, ISettingsDocuments* pDocuments, CWnd* pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnFontFolderSwitch();
    afx_msg void OnBrowseFont();
    void EnableFontFolder();
    DECLARE_MESSAGE_MAP()

    CDefault& m_settings;
    ISettingsDocuments* m_pDocuments;
    int m_nDefUnit = 0;
    int m_nShowLVQ = 0, m_nAskForXref = 0, m_nAskForSHX = 0, m_nShowOnlyPlotLayers = 0, m_nHpglbw = 0;
    int m_nDarkDWG = 0, m_nBwDWG = 0, m_nThickLinesDWG = 0, m_nUseSHXLib = 0;
    int m_nAutoMark = 0, m_nObjectInfo = 0, m_nPrintFast = 0, m_nUseLVQLib = 0;
    CString m_strSHXLib, m_strLvqLib;
};

AFX_DLGTEMPLATE SettingsTemplate();
