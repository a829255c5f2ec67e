/*
 * Turns one CTCom XML element into fixed-size fields and writes configuration text back to its
 * file. Load puts the address, logging, timeout and network settings back to defaults before it
 * reads the attributes, so text without a usable transport leaves an invalid configuration, not
 * the previous one. String values pass through CopyField, which keeps them terminated and within
 * their fields. Save touches the file alone; the parsed fields and GetText follow with the next
 * Load.
 */
#include "common/comconfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/sysutil.h"
#include "common/txml.h"
#include "platform/winapi/atomicfile.h"
#include "winapi.h"

void CTComConfig::CopyField(char* pDst, size_t nSize, LPCTSTR pszSrc) {
    if (!pDst || nSize == 0) return;
    size_t n = pszSrc ? std::strlen(pszSrc) : 0;
    if (n > nSize - 1) {
        // pszSrc[n] is the first byte left out. If it continues a character, n moves back to that
        // character's lead byte, which is dropped too: with nSize 8 and a two-byte character at
        // offsets 6 and 7, n goes from 7 to 6.
        n = nSize - 1;
        // Back up to the start of a UTF-8 sequence.
        while (n > 0 && (static_cast<unsigned char>(pszSrc[n]) & 0xC0) == 0x80) --n;
    }
    if (n) std::memcpy(pDst, pszSrc, n);
    pDst[n] = 0;
}

CTComConfig::CTComConfig(LPCTSTR pszPath) {
    CoCreateGuid(&m_guid);
    m_nCreatorThread = GetCurrentThreadId();
    if (pszPath && *pszPath) {
        CopyField(m_szFilePath, sizeof m_szFilePath, pszPath);
        Load("");
    }
}

BOOL CTComConfig::Save(LPCTSTR pszText) {
    if (!m_szFilePath[0]) return FALSE;
    const char* text = pszText ? pszText : "";
    return morvalen::winapi::WriteFileAtomic(m_szFilePath, text, std::strlen(text)).Ok() ? TRUE : FALSE;
}

CString CTComConfig::GetText() const { return CString(m_szText); }

BOOL CTComConfig::Load(LPCTSTR pszText) {
    CString strSource = pszText ? pszText : "";
    if (strSource.IsEmpty()) {
        if (!m_szFilePath[0]) return FALSE;
        strSource = m_szFilePath;
    }
    // m_nTransport is not reset here: an unknown type keeps the earlier value, so it means
    // something only while m_bValid is TRUE.
    m_bValid = FALSE;
    m_szAddress[0] = m_szPort[0] = m_szPipeName[0] = 0;
    char temp[MAX_PATH + 1] = {};
    GetTempPath(sizeof temp, temp);
    CopyField(m_szLogFolder, sizeof m_szLogFolder, temp);
    m_nLogLevel = 1;
    m_nTimeout = 90000;
    m_szNetwork1[0] = m_szNetwork2[0] = m_szNetwork3[0] = 0;

    CTXml xml(strSource);
    if (xml.FindElem("CTCom")) {
        CString type = xml.GetAttrib("type");
        if (type == "IP") {
            m_nTransport = TransportTcp;
            CString port = xml.GetAttrib("port");
            // Text that is no number gives 0 and is refused, as is "65536". "65537" passes
            // (remainder 1) and is stored as written.
            if (!port.IsEmpty() && std::strtoul(port, nullptr, 10) % 65536 != 0) {
                CopyField(m_szPort, sizeof m_szPort, port);
                m_bValid = TRUE;
                CString address = xml.GetAttrib("address");
                CopyField(m_szAddress, sizeof m_szAddress, address.IsEmpty() ? "localhost" : address.GetString());
            }
        } else if (type == "Http") {
            m_nTransport = TransportHttp;
            CString site = xml.GetAttrib("site");
            if (!site.IsEmpty()) {
                CopyField(m_szAddress, sizeof m_szAddress, site);
                m_bValid = TRUE;
            }
        } else if (type == "Pipe") {
            m_nTransport = TransportPipe;
            m_bValid = TRUE;
            CString machine = xml.GetAttrib("machine");
            CString name = xml.GetAttrib("name");
            CopyField(m_szAddress, sizeof m_szAddress, machine.IsEmpty() ? "." : machine.GetString());
            CopyField(m_szPipeName, sizeof m_szPipeName, name.IsEmpty() ? "CTComServer" : name.GetString());
        }
        CString logdir = xml.GetAttrib("logdir");
        if (!logdir.IsEmpty()) {
            TCHAR last = logdir[logdir.GetLength() - 1];
            if (last != '/' && last != '\\') logdir += '/';
            if (logdir[0] == '.') logdir = GetModuleFolderFile(logdir);
            CopyField(m_szLogFolder, sizeof m_szLogFolder, logdir);
        }
        CString level = xml.GetAttrib("loglevel");
        if (!level.IsEmpty()) m_nLogLevel = static_cast<int>(std::strtol(level, nullptr, 10));
        CString timeout = xml.GetAttrib("timeout");
        if (!timeout.IsEmpty()) m_nTimeout = static_cast<int>(std::strtol(timeout, nullptr, 10));
        CString network = xml.GetAttrib("network");
        // "a#b#c" fills the three fields in order and "a#b" the first two, but a plain "a" goes to
        // the third. Text that starts with '#' is ignored, and a third '#' stays in the last
        // field.
        if (!network.IsEmpty() && network.Find('#') != 0) {
            int first = network.Find('#');
            if (first < 0) {
                CopyField(m_szNetwork3, sizeof m_szNetwork3, network);
            } else {
                int second = network.Find('#', first + 1);
                CopyField(m_szNetwork1, sizeof m_szNetwork1, network.Left(first));
                if (second < 0) {
                    CopyField(m_szNetwork2, sizeof m_szNetwork2, network.Mid(first + 1));
                } else {
                    CopyField(m_szNetwork2, sizeof m_szNetwork2, network.Mid(first + 1, second - first - 1));
                    CopyField(m_szNetwork3, sizeof m_szNetwork3, network.Mid(second + 1));
                }
            }
        }
    }
    // Stored even when the result is invalid. Parsing is done by now, so cutting a long document
    // to 4095 bytes affects GetText only.
    CopyField(m_szText, sizeof m_szText, xml.GetDoc());
    return m_bValid;
}
