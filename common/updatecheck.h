// The online update check: asks the version-check service whether a newer
// release exists. This is the logic and the texts of the update dialog; the
// dialog itself shows the texts that Run reports and the link when offered.
//
// Request: int16 35794, then an XML document with one element "product"
// (code, lang, majv, minv, majbv, minbv, year, month, day). Answer: a 2-byte
// type, then XML with "productinfo" (newrel, error, majv, minv, majbv, minbv,
// link).
//
// The check runs over HTTPS with certificate checks, sends no user name and
// no machine identity, and offers a download link only when the link is an
// https address on the host of the configured site.
#pragma once

#include <functional>
#include <vector>

#include "afxstr.h"
#include "wintypes.h"

class CUpdateCheck {
public:
    static constexpr int kRequestType = 35794;
    static constexpr int kTimeoutMs = 10000;

    // pszSite: the service URL; empty: DefaultSite().
    CUpdateCheck(int nProductCode = 404, int nLanguageCode = 1, LPCTSTR pszSite = nullptr);

    // Runs the check. fnShow receives each text as it is to be shown
    // ("Connecting to Server...", "Server connected, checking version...",
    // then the result). TRUE when an answer was read.
    BOOL Run(const std::function<void(const CString&)>& fnShow = nullptr);

    // The request payload for a reference date (0, 0, 0: none).
    std::vector<BYTE> BuildRequest(int nYear, int nMonth, int nDay) const;
    // Reads an answer payload into the result fields. An answer without
    // "productinfo" counts as one without a newer release.
    void ReadAnswer(const BYTE* pData, int nLength);
    // TRUE for an https link on the host (and port) of the site.
    BOOL IsAllowedLink(const CString& strLink) const;

    // "https://<update host>/ChkVer/ChkVer.dll"; the host is the value
    // "UpdateHost" under HKEY_CURRENT_USER "Software\Qentara\Morvalen 7",
    // default kDefaultHost.
    static CString DefaultSite();
    static const char kDefaultHost[];

    // The reference date of this release.
    static constexpr int kYear = 2026, kMonth = 12, kDay = 16;

    int m_nProductCode;
    int m_nLanguageCode;
    CString m_strSite;
    // Results.
    CString m_strMessage;   // the text of the dialog
    CString m_strLink;      // the download link (caption and address), when offered
    BOOL m_bShowLink = FALSE;
    BOOL m_bNewRelease = FALSE;
    BOOL m_bError = FALSE;
    int m_nMajor = 0, m_nMinor = 0, m_nBuildMajor = 0, m_nBuildMinor = 0;
};
