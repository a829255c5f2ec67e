// The update dialog: asks the version-check service whether a newer release
// exists (CUpdateCheck), shows each step's text in its edit box as it
// happens, and offers the download link as a button when the answer has one.
// The dialog's template (id CDUpdate::IDD) is data registered in the resource
// table; the dialog is closed by the user.
#pragma once

#include <functional>

#include "platform/uikit/uikit.h"
#include "common/updatecheck.h"

#ifndef ES_CENTER
#define ES_CENTER 0x1L
#endif

// A push button that stands for a web address: its caption is shown, its
// address is opened by the dialog that owns it. An address without a scheme
// gets the URL prefix.
class CDUpdateLinkButton : public CButton {
public:
    void SetURL(LPCTSTR lpszURL) { m_strURL = lpszURL ? lpszURL : ""; }
    void SetURLPrefix(LPCTSTR lpszPrefix) { m_strPrefix = lpszPrefix ? lpszPrefix : ""; }
    // The address to open: the URL, with the prefix when it has no scheme.
    CString GetURL() const;
    // Fits the button to its caption in the dialog's font, keeping its
    // horizontal centre and its top.
    void SizeToContent();

    CString m_strURL;
    CString m_strPrefix;
};

class CDUpdate : public CBCGPDialog {
public:
    enum { IDD = 1555 };
    enum { IDC_UPDATE_MESSAGE = 1311, IDC_UPDATE_LINK = 1312, IDC_UPDATE_SPACER = 1313 };

    // pszSite: the version-check service (empty: CUpdateCheck::DefaultSite()).
    explicit CDUpdate(int nProductCode = 404, int nLanguageCode = 1, CWnd* pParent = nullptr,
                      LPCTSTR pszSite = nullptr);

    // The dialog template; RegisterTemplate adds it to AfxGetResources()
    // (the constructor does so when it is missing).
    static AFX_DLGTEMPLATE Template();
    static void RegisterTemplate();

    // Opens a download address for the user. The default starts "xdg-open"
    // with the address as its one argument (no shell). Returns the previous hook.
    using OpenLinkHook = std::function<BOOL(const CString& url)>;
    static OpenLinkHook SetOpenLinkHook(OpenLinkHook hook);
    static BOOL OpenInBrowser(const CString& url);
    // Opens an address through the hook when one is set, else OpenInBrowser
    // (the program's other link buttons open theirs the same way).
    static BOOL OpenLink(const CString& url);

    BOOL OnInitDialog() override;

    CString m_strMessage;          // the text of the edit box
    CDUpdateLinkButton m_btnLink;  // the download link, hidden until offered
    int m_nLanguageCode;
    int m_nProductCode;
    CUpdateCheck m_check;          // the check and its last result

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Runs the check, reporting each text through fnShow (overridden by tests).
    virtual BOOL RunCheck(CUpdateCheck& check, const std::function<void(const CString&)>& fnShow);
    // Puts a text into the edit box and draws it at once.
    void ShowText(const CString& text);
    afx_msg void OnLinkClicked();
    DECLARE_MESSAGE_MAP()
};
