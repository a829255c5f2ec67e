// CVecExportFile: the base of the export writers that write a file. The file
// appears whole or not at all:
// - Open refuses a target that exists and is not a regular file, or that is
//   read-only, before anything is written;
// - every byte goes, checked, to a temporary file made exclusively in the
//   target's folder; CloseFile syncs it and renames it over the target;
// - a failed write, a FALSE from a writer and a writer deleted without Close
//   remove the temporary file and leave an old target as it was.
// GetErrorText then gives the path and the system's reason (or the format's
// limit that was passed). Nothing here throws.
#pragma once

#include <memory>
#include <string>

#include "vector/vecexport.h"

namespace morvalen::winapi {
class AtomicFile;
}

class CVecExportFile : public CVecExport {
public:
    CVecExportFile();
    ~CVecExportFile() override;
    CString GetErrorText() const override { return m_strError; }

protected:
    // Makes the temporary file for path; FALSE with the error text when the
    // target is refused or the temporary file cannot be made. target (empty:
    // path) is the file the output is for: GetPath and the error texts give
    // it, and a read-only target is refused too.
    BOOL OpenFile(const CString& path, const CString& target = CString());
    // Appends bytes (buffered); FALSE once any write has failed.
    BOOL Put(const std::string& bytes);
    BOOL Put(const char* bytes, size_t size);
    // printf-style line with CR LF appended.
    BOOL PutLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes what is buffered, syncs and renames. FALSE with the error text.
    BOOL CloseFile();
    // Ends the export with a failure of the format (the text names the limit):
    // the temporary file is removed. Always FALSE.
    BOOL Fail(const CString& reason);
    BOOL Failed() const { return m_bFailed; }
    // The file the output is for (the target, not a temporary path).
    const CString& GetPath() const { return m_strPath; }

private:
    BOOL Flush();
    BOOL FailSystem();

    std::unique_ptr<morvalen::winapi::AtomicFile> m_file;
    std::string m_buffer;
    CString m_strPath, m_strError;
    BOOL m_bFailed = FALSE;
};
