// The checked, all-or-nothing output of the export writers.
#include "cadexchange/vecexportfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "cadexchange/textformat_impl.h"
#include "platform/winapi/atomicfile.h"

namespace {
// Bytes gathered before they go to the file.
constexpr size_t kFlushBytes = 64 * 1024;
} // namespace

CVecExportFile::CVecExportFile() : m_file(std::make_unique<morvalen::winapi::AtomicFile>()) {}

CVecExportFile::~CVecExportFile() = default; // an uncommitted temporary file is removed

BOOL CVecExportFile::OpenFile(const CString& path, const CString& target) {
    // Both names are kept in play: errors and GetPath use this one, while the temporary file is
    // made for path.
    m_strPath = target.IsEmpty() ? path : target;
    m_strError.Empty();
    m_bFailed = FALSE;
    m_buffer.clear();
    struct stat st {};
    if (path.IsEmpty()) {
        m_bFailed = TRUE;
        m_strError = "No file name";
        return FALSE;
    }
    // A read-only target is refused even where the folder would allow the
    // rename over it (and for a user whom permissions do not stop).
    for (const CString& file : {m_strPath, path}) {
        // The mode bits are tested as well as access, because access succeeds for a superuser even
        // on a file with no write bit.
        if (stat(file.GetString(), &st) == 0 && S_ISREG(st.st_mode) &&
            ((st.st_mode & 0222) == 0 || access(file.GetString(), W_OK) != 0)) {
            m_bFailed = TRUE;
            m_strError = m_strPath + ": " + std::strerror(EACCES);
            return FALSE;
        }
    }
    if (!m_file->Open(path.str())) return FailSystem();
    return TRUE;
}

// The reason is read from m_file before Discard is called on it.
BOOL CVecExportFile::FailSystem() {
    m_bFailed = TRUE;
    m_strError = m_strPath + ": " + m_file->Result().Text().c_str();
    m_file->Discard();
    m_buffer.clear();
    return FALSE;
}

// Only the first failure sets the text, so a later one cannot hide the cause.
BOOL CVecExportFile::Fail(const CString& reason) {
    if (!m_bFailed) {
        m_bFailed = TRUE;
        m_strError = m_strPath + ": " + reason;
    }
    m_file->Discard();
    m_buffer.clear();
    return FALSE;
}

// An empty buffer counts as success, so CloseFile can still commit when the last Put has just
// emptied it.
BOOL CVecExportFile::Flush() {
    if (m_bFailed || !m_file->IsOpen()) return FALSE;
    if (m_buffer.empty()) return TRUE;
    if (!m_file->Write(m_buffer)) return FailSystem();
    m_buffer.clear();
    return TRUE;
}

// Bytes reach the file only once 64 KiB have gathered, so a write error may show several calls
// later or in CloseFile.
BOOL CVecExportFile::Put(const char* bytes, size_t size) {
    if (m_bFailed || !m_file->IsOpen()) return FALSE;
    try {
        m_buffer.append(bytes, size);
    } catch (const std::bad_alloc&) {
        return Fail("Out of memory");
    }
    return m_buffer.size() >= kFlushBytes ? Flush() : TRUE;
}

BOOL CVecExportFile::Put(const std::string& bytes) { return Put(bytes.data(), bytes.size()); }

BOOL CVecExportFile::PutLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line;
    try {
        line = FormatTextV(format, args);
        line += "\r\n";
    } catch (const std::bad_alloc&) {
        line.clear();
    }
    va_end(args);
    // A formatted line holds at least CR LF, so an empty one can only mean that memory ran out.
    return line.empty() ? Fail("Out of memory") : Put(line);
}

BOOL CVecExportFile::CloseFile() {
    // After any failure Flush returns FALSE, so a failed export never reaches Commit.
    if (!Flush()) return FALSE;
    if (!m_file->Commit()) return FailSystem();
    return TRUE;
}
