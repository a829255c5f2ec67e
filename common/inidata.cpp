#include "common/inidata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "afx.h"

namespace {

constexpr size_t kStrictNameLimit = 128;
constexpr size_t kTolerantNameLimit = 1024;
constexpr size_t kValueLimit = 32768;
constexpr UINT kMemFileGrowth = 10000;

CString Decode(const std::string& t, size_t from, size_t to, bool ansi) {
    if (ansi) return CString::FromAnsi(t.data() + from, to - from);
    return CString(std::string(t, from, to - from));
}

std::string Encode(const CString& s, bool ansi) { return ansi ? s.ToAnsi() : s.str(); }

bool IsBlank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

bool ReadWholeFile(const char* path, std::string& out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT_MAX) {
        close(fd);
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > INT_MAX) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

}  // namespace

CIniData::CIniData(LPCTSTR pszPathOrText, BOOL bWrite, BOOL bMemory, Build build)
    : m_build(build), m_bWrite(bWrite) {
    const char* arg = pszPathOrText ? pszPathOrText : "";
    if (bWrite && bMemory) {
        m_pMemFile = new CMemFile(kMemFileGrowth);
    } else if (bWrite) {
        if (!*arg) return;
        m_strPath = arg;
        if (!m_out.Open(m_strPath.str())) return;
    } else if (bMemory) {
        const std::string text(arg);
        if (m_build == strictBuild)
            ParseStrict(text, false);
        else
            ParseTolerant(text, false);
    } else {
        std::string text;
        if (!*arg || !ReadWholeFile(arg, text)) return;
        // Files hold ANSI text; one that is valid UTF-8 throughout was written in
        // UTF-8 (see FileText) and is taken as it is.
        const bool ansi = !CString::IsUtf8(text);
        if (m_build == strictBuild)
            ParseStrict(text, ansi);
        else
            ParseTolerant(text, ansi);
    }
    m_strLastSection.Empty();
    m_bOpen = TRUE;
}

CIniData::~CIniData() {
    if (m_bOpen) Close();
    delete m_pMemFile;
    m_pMemFile = nullptr;
}

// strict: "[" name "]" and two skipped characters; then entries key "=" value CR
// and one skipped character, until the next "[".
void CIniData::ParseStrict(const std::string& t, bool ansi) {
    const size_t n = t.size();
    size_t i = 0;
    for (;;) {
        size_t open = t.find('[', i);
        if (open == std::string::npos) return;
        i = open + 1;
        size_t close = t.find(']', i);
        if (close == std::string::npos || close == n - 1) return;
        Section* sec = nullptr;
        if (close - i < kStrictNameLimit) {
            sec = &m_sections[Decode(t, i, close, ansi)];
            sec->clear();  // a later section of the same name replaces the earlier one
        }
        i = close + 1 + 2;
        while (i < n) {
            if (t[i] == '[') break;
            size_t eq = t.find('=', i);
            if (eq == std::string::npos) return;
            size_t cr = t.find('\r', eq + 1);
            if (cr == std::string::npos) return;  // a last value without CR is not read
            if (sec && eq - i < kStrictNameLimit && cr - (eq + 1) < kValueLimit)
                (*sec)[Decode(t, i, eq, ansi)] = Decode(t, eq + 1, cr, ansi);
            i = cr + 2;
        }
        if (i >= n) return;
    }
}

// tolerant: blanks and line ends between entries are skipped, a value ends at CR,
// LF or the end of the text.
void CIniData::ParseTolerant(const std::string& t, bool ansi) {
    const size_t n = t.size();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlank(t[i])) ++i;
    };
    for (;;) {
        size_t open = t.find('[', i);
        if (open == std::string::npos) return;
        i = open + 1;
        size_t close = t.find(']', i);
        if (close == std::string::npos) {
            // An unclosed header at the end: its name is the rest less one character.
            if (n - i >= 2 && n - 1 - i < kTolerantNameLimit) m_sections[Decode(t, i, n - 1, ansi)].clear();
            return;
        }
        if (close == i) {  // "[]"
            i = close + 1;
            continue;
        }
        Section* sec = nullptr;
        if (close - i < kTolerantNameLimit) {
            sec = &m_sections[Decode(t, i, close, ansi)];
            sec->clear();
        }
        i = close + 1;
        skipBlanks();
        while (i < n && t[i] != '[') {
            size_t eq = t.find('=', i);
            if (eq == std::string::npos) return;
            size_t end = t.find_first_of("\r\n", eq + 1);
            if (end == std::string::npos) end = n;
            if (sec && eq - i < kTolerantNameLimit && end - (eq + 1) < kValueLimit)
                (*sec)[Decode(t, i, eq, ansi)] = Decode(t, eq + 1, end, ansi);
            i = end;
            skipBlanks();
        }
        if (i >= n) return;
    }
}

CIniData::Section* CIniData::FindSection(const CString& name) {
    auto it = m_sections.find(name);
    return it == m_sections.end() ? nullptr : &it->second;
}

BOOL CIniData::GetValue(LPCTSTR pszSection, LPCTSTR pszKey, CString& strValue) {
    if (!m_bOpen) return FALSE;
    const CString section(pszSection);
    if (section != m_strLastSection || !m_pCurSection) {
        Section* sec = FindSection(section);
        if (!sec) return FALSE;
        m_strLastSection = section;
        m_pCurSection = sec;
    }
    auto it = m_pCurSection->find(CString(pszKey));
    if (it == m_pCurSection->end()) return FALSE;
    strValue = it->second;
    return TRUE;
}

void CIniData::SetValue(LPCTSTR pszSection, LPCTSTR pszKey, LPCTSTR pszValue) {
    if (!m_bOpen) return;
    const CString section(pszSection);
    if (section != m_strLastSection || !m_pCurSection) {
        m_pCurSection = &m_sections[section];
        m_strLastSection = section;
    }
    (*m_pCurSection)[CString(pszKey)] = CString(pszValue);
}

std::string CIniData::BuildText(bool ansi) const {
    std::string out;
    auto put = [&](const CString& name, const Section& sec) {
        out += '[';
        out += Encode(name, ansi);
        out += "]\r\n";
        for (const auto& [key, value] : sec) {
            out += Encode(key, ansi);
            out += '=';
            out += Encode(value, ansi);
            out += "\r\n";
        }
    };
    const CString lvq("LVQ");
    if (m_build == strictBuild) {
        auto it = m_sections.find(lvq);
        if (it != m_sections.end()) put(it->first, it->second);
    }
    for (const auto& [name, sec] : m_sections)
        if (m_build != strictBuild || name != lvq) put(name, sec);
    return out;
}

// The text of a file: ANSI, as the format is. Text that ANSI cannot hold (or
// whose ANSI bytes would read back as UTF-8) is written in UTF-8 instead, so that
// nothing is lost; the reader tells the two apart.
std::string CIniData::FileText() const {
    std::string ansi = BuildText(true);
    const std::string utf8 = BuildText(false);
    if (ansi == utf8) return ansi;  // plain ASCII
    if (CString::FromAnsi(ansi).str() == utf8 && !CString::IsUtf8(ansi)) return ansi;
    return utf8;
}

// Writes the text to the temporary file, which then replaces the target. A
// failure removes the temporary file; another attempt makes a new one.
BOOL CIniData::WriteFile(const std::string& text) {
    if (!m_out.IsOpen() && !m_out.Open(m_strPath.str())) return FALSE;
    return m_out.Write(text) && m_out.Commit() ? TRUE : FALSE;
}

BOOL CIniData::Flush() {
    if (!m_bOpen || !m_bWrite || (!m_pMemFile && m_strPath.IsEmpty()) || m_sections.empty()) return TRUE;
    if (m_pMemFile) {
        const std::string text = BuildText(false);
        try {
            m_pMemFile->SetLength(0);
            m_pMemFile->Write(text.data(), static_cast<UINT>(text.size()));
            m_pMemFile->SeekToBegin();
        } catch (CException* e) {
            e->Delete();
            return FALSE;
        }
    } else if (!WriteFile(FileText())) {
        return FALSE;
    }
    m_bWritten = TRUE;
    return TRUE;
}

void CIniData::Close() {
    if (!m_bOpen) return;
    if (m_bWrite) {
        if (!m_bWritten) Flush();
        if (m_pMemFile) m_pMemFile->Close();
        if (m_out.IsOpen()) {
            // Nothing was set: the file is created empty, as asked. Otherwise the
            // text could not be written and the target stays as it was.
            if (m_sections.empty())
                m_out.Commit();
            else
                m_out.Discard();
        }
    }
    m_sections.clear();
    m_pCurSection = nullptr;
    m_strLastSection.Empty();
    m_bOpen = FALSE;
}

CFile* CIniData::GetFile() const { return m_pMemFile; }
