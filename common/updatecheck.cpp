/*
 * Asks an https site whether a newer release exists and turns the answer into a message and, where
 * permitted, a download link. Run drives the exchange: it checks the site, connects, sends the
 * bytes from BuildRequest and hands the reply to ReadAnswer, which fills the result members.
 * Requests and replies share one layout, two leading bytes followed by XML text. The link is kept
 * only if its authority equals that of the site.
 */
#include "common/updatecheck.h"

#include <cstdlib>
#include <cstring>

#include "common/comclient.h"
#include "common/tregvalue.h"
#include "common/txml.h"

namespace {

constexpr int kMajor = 7, kMinor = 0, kBuildMajor = 17317, kBuildMinor = 1;

// "host[:port]" of an http(s) URL in lower case; empty when it has none or
// carries user information.
CString Authority(const CString& url, bool* pHttps) {
    // Lower-casing first makes both the scheme test and the later host comparison independent of
    // case.
    CString lower = url;
    lower.MakeLower();
    int start;
    if (lower.Left(8) == "https://") {
        start = 8;
        if (pHttps) *pHttps = true;
    } else if (lower.Left(7) == "http://") {
        start = 7;
        if (pHttps) *pHttps = false;
    } else {
        return CString();
    }
    CString rest = lower.Mid(start);
    int end = rest.FindOneOf("/?#");
    CString auth = end >= 0 ? rest.Left(end) : rest;
    // With user information the text before '@' could be mistaken for the host, so such a URL
    // yields an empty result, which callers treat as unusable.
    if (auth.IsEmpty() || auth.Find('@') >= 0 || auth.FindOneOf(" \t\r\n\\") >= 0) return CString();
    return auth;
}

int IntAttrib(const CTXml& xml, LPCTSTR name) {
    CString v = xml.GetAttrib(name);
    // A missing attribute and one without leading digits both read as 0.
    return v.IsEmpty() ? 0 : static_cast<int>(std::strtol(v, nullptr, 10));
}

}  // namespace

const char CUpdateCheck::kDefaultHost[] = "update.morvalen.invalid";

CString CUpdateCheck::DefaultSite() {
    CTRegValue host(HKEY_CURRENT_USER, "Software\\Qentara\\Morvalen 7", "UpdateHost", kDefaultHost);
    return "https://" + host.m_strValue + "/ChkVer/ChkVer.dll";
}

CUpdateCheck::CUpdateCheck(int nProductCode, int nLanguageCode, LPCTSTR pszSite)
    : m_nProductCode(nProductCode), m_nLanguageCode(nLanguageCode),
      m_strSite(pszSite && *pszSite ? CString(pszSite) : DefaultSite()) {}

std::vector<BYTE> CUpdateCheck::BuildRequest(int nYear, int nMonth, int nDay) const {
    CTXml xml;
    xml.AddElem("product");
    xml.SetAttrib("code", m_nProductCode);
    xml.SetAttrib("lang", m_nLanguageCode);
    xml.SetAttrib("majv", kMajor);
    xml.SetAttrib("minv", kMinor);
    xml.SetAttrib("majbv", kBuildMajor);
    xml.SetAttrib("minbv", kBuildMinor);
    xml.SetAttrib("year", nYear);
    xml.SetAttrib("month", nMonth);
    xml.SetAttrib("day", nDay);
    CString doc = xml.GetDoc();
    // Two bytes for the type plus the text without its terminating NUL: a 100-character document
    // gives 102 bytes. The type is copied in the machine's own byte order.
    std::vector<BYTE> out(2 + static_cast<size_t>(doc.GetLength()));
    short type = static_cast<short>(kRequestType);
    std::memcpy(out.data(), &type, 2);
    std::memcpy(out.data() + 2, doc.GetString(), static_cast<size_t>(doc.GetLength()));
    return out;
}

BOOL CUpdateCheck::IsAllowedLink(const CString& strLink) const {
    bool siteHttps = false, linkHttps = false;
    CString site = Authority(m_strSite, &siteHttps);
    CString link = Authority(strLink, &linkHttps);
    return !site.IsEmpty() && linkHttps && site == link ? TRUE : FALSE;
}

void CUpdateCheck::ReadAnswer(const BYTE* pData, int nLength) {
    // Clearing everything first keeps values of an earlier answer from surviving a reply that does
    // not parse.
    m_bShowLink = FALSE;
    m_strLink.Empty();
    m_bNewRelease = m_bError = FALSE;
    m_nMajor = m_nMinor = m_nBuildMajor = m_nBuildMinor = 0;
    CString link;
    CTXml xml;
    // The answer is parsed as text only, never taken as a file name.
    if (pData && nLength > 2 && xml.SetDoc(CString(reinterpret_cast<const char*>(pData) + 2, nLength - 2)) &&
        xml.FindElem("productinfo")) {
        m_bNewRelease = IntAttrib(xml, "newrel") != 0;
        m_bError = IntAttrib(xml, "error") != 0;
        m_nMajor = IntAttrib(xml, "majv");
        m_nMinor = IntAttrib(xml, "minv");
        m_nBuildMajor = IntAttrib(xml, "majbv");
        m_nBuildMinor = IntAttrib(xml, "minbv");
        link = xml.GetAttrib("link");
    }
    if (m_bError) {
        // In an error answer the "link" attribute supplies the message text and is never offered
        // as a link. An error takes precedence over a new release.
        m_strMessage = link;
    } else if (m_bNewRelease) {
        m_strMessage.Format("There is a new version, %d.%d (Build:%d.%d),\r\n and you can download it here:", m_nMajor,
                            m_nMinor, m_nBuildMajor, m_nBuildMinor);
        if (IsAllowedLink(link)) {
            m_strLink = link;
            m_bShowLink = TRUE;
        }
    } else {
        m_strMessage = "You already have the latest version.";
    }
}

BOOL CUpdateCheck::Run(const std::function<void(const CString&)>& fnShow) {
    auto show = [&](const CString& text) {
        m_strMessage = text;
        if (fnShow) fnShow(text);
    };
    m_bShowLink = FALSE;
    m_strLink.Empty();
    show("Connecting to Server...");
    bool https = false;
    // Tested before the client is created, so no request is sent to a site that is not https.
    if (Authority(m_strSite, &https).IsEmpty() || !https) {
        show("No connection with server.");
        return FALSE;
    }
    CString config;
    config.Format("<CTCom type=\"Http\" site=\"%s\"/>",
                  CTXml::EscapeText(m_strSite, CTXml::ES_QUOTES).GetString());
    static const GUID zero{};
    CTComClient client(config, kTimeoutMs, TRUE, &zero, 0, "", FALSE, TRUE);
    if (!client.IsConnected()) {
        show("No connection with server.");
        return FALSE;
    }
    show("Server connected, checking version...");
    std::vector<BYTE> request = BuildRequest(kYear, kMonth, kDay);
    // Holds the request size going in and is read as the reply length afterwards.
    int n = static_cast<int>(request.size());
    BYTE* reply = nullptr;
    if (!client.Request(request.data(), n, &reply)) {
        delete[] reply;
        show("Can't send product info to server.");
        return FALSE;
    }
    ReadAnswer(reply, n);
    delete[] reply;
    // ReadAnswer only stores its text, so it is passed to the callback here. TRUE means the
    // exchange completed, even when the answer reports an error.
    show(m_strMessage);
    return TRUE;
}
