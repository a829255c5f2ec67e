// CIniData: named values in sections, as text:
//     [Section]\r\n
//     key=value\r\n
// read whole, queried and changed in memory, written whole.
//
// Two builds share the class and differ in their parser and writer:
//  - CIniData::strictBuild (the vector database's named-value form): after "]"
//    exactly two characters are skipped and after each value's CR one character;
//    a last value without CR is dropped; names and keys below 128 characters;
//    the writer puts section "LVQ" first.
//  - CIniData::tolerantBuild (format settings, comparison legend): blanks, tabs
//    and line ends between entries are skipped; a value ends at CR, LF or the end
//    of the text; names and keys below 1024 characters; "[]" is skipped; sections
//    are written in map order.
// Values must be below 32768 characters. Entries whose key or value is at or above
// its limit, and sections whose name is, are skipped by the reader.
//
// Text forms: a file holds bytes in the ANSI code page (windows-1252), converted
// from and to the program's strings. Only when the text holds characters that the
// code page lacks is the file written in UTF-8, and a file that is valid UTF-8
// throughout is read as UTF-8. Text given in memory, and the text produced in
// memory-write mode, is in the program's own string form (UTF-8), taken unchanged.
#pragma once

#include <map>
#include <string>

#include "afxstr.h"
#include "platform/winapi/atomicfile.h"
#include "wintypes.h"

class CFile;
class CMemFile;

class CIniData {
public:
    enum Build { strictBuild, tolerantBuild };

    // bWrite, bMemory:
    //   TRUE,  TRUE : collects values; Flush/Close writes the text into a memory
    //                 file (GetFile) that the caller reads before Close.
    //   TRUE,  FALSE: collects values; Flush/Close writes them to the file at
    //                 pszPathOrText (through a temporary file renamed into place,
    //                 so an existing file is replaced only by a complete text).
    //                 Stays closed when the file cannot be created.
    //   FALSE, TRUE : parses pszPathOrText itself.
    //   FALSE, FALSE: reads and parses the file at pszPathOrText; stays closed
    //                 when it cannot be read. The file is left in place.
    CIniData(LPCTSTR pszPathOrText, BOOL bWrite, BOOL bMemory, Build build);
    ~CIniData();
    CIniData(const CIniData&) = delete;
    CIniData& operator=(const CIniData&) = delete;

    BOOL IsOpen() const { return m_bOpen; }

    // TRUE and the value when the section holds the key. A missing section leaves
    // the last used section as it was.
    BOOL GetValue(LPCTSTR pszSection, LPCTSTR pszKey, CString& strValue);
    // Sets the key (creating the section when it is missing).
    void SetValue(LPCTSTR pszSection, LPCTSTR pszKey, LPCTSTR pszValue);

    // Writes the whole text (write mode with sections only; otherwise TRUE and
    // nothing happens). FALSE on a write error; the object then stays unwritten.
    BOOL Flush();
    // Flushes unless written, closes the output, drops all sections.
    void Close();

    // Memory-write mode: the memory file holding the text after Flush (positioned
    // at its start); NULL in the other modes. Owned by this object.
    CFile* GetFile() const;

private:
    using Section = std::map<CString, CString>;

    void ParseStrict(const std::string& t, bool ansi);
    void ParseTolerant(const std::string& t, bool ansi);
    std::string BuildText(bool ansi) const;
    std::string FileText() const;
    BOOL WriteFile(const std::string& text);
    Section* FindSection(const CString& name);

    Build m_build;
    BOOL m_bWrite = FALSE;
    CString m_strLastSection;
    CMemFile* m_pMemFile = nullptr;  // memory-write mode
    CString m_strPath;               // file-write mode: the target file
    morvalen::winapi::AtomicFile m_out;  //   and the temporary file being written
    std::map<CString, Section> m_sections;
    Section* m_pCurSection = nullptr;
    BOOL m_bWritten = FALSE;
    BOOL m_bOpen = FALSE;
};
