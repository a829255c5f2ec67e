// The vector database of a foreign drawing and the search for its markup.
#include "document/vdbforeign.h"

#include <algorithm>
#include <string>

#include "afxwin.h"
#include "document/appended_impl.h"
#include "document/dochost.h"
#include "document/lvq.h"
#include "document/privatefolder.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "winapi.h"

const char kAppendedMarkupLvq7[41] = "This file is of version 'LVQ7' or higher";
const char kAppendedMarkupJqv4[41] = "This file is of version 'JQV4' or higher";

namespace {

// The first bytes of a file ("" when it does not open).
std::string Head(const CString& path, UINT n) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return {};
    std::string bytes(n, '\0');
    // Read can return fewer bytes than asked for; the cut keeps padding zeros out of the prefix
    // tests.
    bytes.resize(file.Read(bytes.data(), n));
    return bytes;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void AddDefaultPage(CQZVdb& vdb) { vdb.m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0)); }

// Copies the appended markup into a new file at target; FALSE when the
// file cannot be made.
BOOL CopyAppended(const CString& path, unsigned length, const CString& target) {
    CFile in;
    if (!in.Open(path, CFile::modeRead | CFile::shareDenyNone)) return FALSE;
    CFile out;
    if (!out.Open(target, CFile::modeCreate | CFile::modeWrite)) return FALSE;
    // The length leaves out its own four bytes, so 1000 bytes of markup mean a tail of 1004.
    CopyTail(in, static_cast<ULONGLONG>(length) + 4, out);
    out.Close();
    return TRUE;
}

}  // namespace

unsigned AppendedMarkupLength(const CString& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
    return AppendedLength(file, {kAppendedMarkupLvq7, kAppendedMarkupJqv4});
}

CForeignMarkup SetUpForeignVdb(CQZVdb& vdb, const CString& drawing, int width, int height, int unitsPerInch,
                               BOOL forceContainer) {
    CForeignMarkup found;
    vdb.m_nLoaded = 0;
    // Other units are scaled to 254000 per inch: a width of 3400 at 200 per inch becomes 3400 *
    // 254000 / 200 = 4318000. Zero or less is taken as world units, which also keeps it out of the
    // division.
    if (unitsPerInch == 254000 || unitsPerInch <= 0)
        vdb.m_rcExtent = CRect(0, 0, width, height);
    else
        vdb.m_rcExtent = CRect(0, 0, static_cast<int>(static_cast<double>(width) * 254000 / unitsPerInch),
                               static_cast<int>(static_cast<double>(height) * 254000 / unitsPerInch));
    if (drawing.IsEmpty()) {
        AddDefaultPage(vdb);
        vdb.m_nLoaded = 1;
        g_nSchemaVersion = 65;
        return found;
    }
    CString path = drawing;
    IDocumentHost& host = GetDocumentHost();
    if (host.GetProfileInt("UseLVQLib", 0) != 0) {
        path = host.GetProfileString("LvqLib", "") + FileNameOf(drawing);
        found.savePath = path + ".QZJ";
    }
    const CString qzj = path + ".QZJ";
    const CString lv5 = path + ".LV5";
    // An existing .QZJ wins over a container unless the caller forces it; a container that does
    // not load falls through to the side-cars.
    if (!IsExistingFile(qzj) || forceContainer) {
        CLvq container(path);
        if (container.LoadFile()) {
            found.savePath = qzj;
            ImportLvq(vdb, &container);
            vdb.m_nLoaded = 1;
            vdb.m_bPageDataLoaded = 1;
            vdb.m_aPages.Add(new CQZVPage(1.0, -1, 0.0, 0.0, 0.0, 0.0));
            vdb.m_strOutputPath = found.savePath;
            return found;
        }
    }
    // Markup appended to the drawing becomes its side-car, unless one exists:
    // a side-car the user keeps is never overwritten.
    if (!IsExistingFile(qzj) && !IsExistingFile(lv5)) {
        if (const unsigned n = AppendedMarkupLength(path))
            if (!CopyAppended(path, n, qzj)) host.MessageBox("Can't create included file", MB_OK);
    }
    const std::string qzjHead = Head(qzj, 5);
    if (StartsWith(qzjHead, "<?xml") || StartsWith(qzjHead, "PK")) {
        found.loadPath = found.savePath = qzj;
        vdb.m_strOutputPath = qzj;
        return found;
    }
    const std::string lv5Head = Head(lv5, 5);
    if (StartsWith(lv5Head, "[LVQ]") || StartsWith(lv5Head, "<?xml") || StartsWith(lv5Head, "PK")) {
        // CQZVdb::Load sets the output path to the file it reads, so after loading an .LV5 it is
        // savePath that still holds the .QZJ name.
        found.loadPath = lv5;
        found.savePath = qzj;
        vdb.m_strOutputPath = qzj;
        return found;
    }
    AddDefaultPage(vdb);
    vdb.m_nLoaded = 1;
    g_nSchemaVersion = 65;
    if (found.savePath.IsEmpty()) found.savePath = qzj;
    vdb.m_strOutputPath = found.savePath;
    return found;
}
