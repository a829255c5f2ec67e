// CWmf: the metafile content of a plot or metafile document. It keeps the
// current page as an in-memory enhanced metafile with a copy of its header,
// the list of page files of a multi-page document, the current page and a
// rotation in quarter turns, and draws the current page through a CTGraph.
//
// Ownership: the holder owns its metafile handle and the page files it made
// (AddPageData) or was handed as temporary files (AddPageFile with
// bDelete); it deletes exactly those when it goes. The file it was opened
// from is never deleted. It has no archive form of its own: the document
// keeps the pages in its container and rebuilds the holder on load.
#pragma once

#include <vector>

#include "afx.h"
#include "afxobj.h"
#include "atltypes.h"
#include "platform/gdi/emf.h"

class CDC;
class CTGraph;

class CWmf : public CObject {
    DECLARE_SERIAL(CWmf)

public:
    // No metafile, empty path, one page.
    CWmf();
    // Loads the enhanced-metafile file path into memory (the file is not kept
    // open). The holder has no metafile when the file does not read, its
    // bounds are empty or its reference device has no size. bFlag is unused.
    CWmf(const CString& path, bool bFlag);
    ~CWmf() override;
    CWmf(const CWmf&) = delete;
    CWmf& operator=(const CWmf&) = delete;

    BOOL HasMetafile() const { return m_hEmf != nullptr; }
    HENHMETAFILE GetMetafile() const { return m_hEmf; }  // owned by the holder
    const ENHMETAHEADER& GetHeader() const { return m_header; }
    const CString& GetPath() const { return m_strPath; }

    // Draws the current page onto the graph's DC, rotated by the quarter
    // turns; one metafile device pixel is one pixel of the graph's raster.
    // Nothing is drawn when the world rectangle is degenerate on the device.
    void Draw(CTGraph* graph, int x1, int y1, int x2, int y2);
    // Draws the current page stretched into the device rectangle, unrotated.
    void DrawGdiPlus(CDC* dc, int left, int top, int right, int bottom);

    int GetCurPage() const { return m_nCurPage; }
    int GetPageCount() const { return m_nPageCount; }
    void SetPageCount(int count) { m_nPageCount = count < 1 ? 1 : count; }
    // Reference resolution: szlDevice.cx / szlMillimeters.cx * 25.4, rounded;
    // 0 without a metafile.
    int GetDpi() const;
    // World units per reference pixel (254000 / GetDpi()); 0 without a metafile.
    double GetUnitsPerPixel() const;
    // szlDevice, cx and cy swapped for one or three quarter turns when rotated.
    CSize GetDeviceSize(BOOL rotated) const;
    int GetQuarterTurns() const { return m_nQuarterTurns; }
    // Quarter turns from an angle in radians (within 0.01 of pi/2, pi, 3pi/2;
    // anything else is 0). Always TRUE.
    BOOL SetRotation(double angle);
    // Loads page n from its page file; FALSE (nothing changes) for a page out
    // of range or a file that does not read.
    BOOL SetPage(int n);
    // Takes over the other holder's metafile and header; the other is left
    // without a metafile. Page data is not touched.
    void TakeMetafile(CWmf* other);

    // --- page files ------------------------------------------------------------
    // Appends a page file. With bDelete the file is a temporary one handed to
    // the holder, which deletes it when it goes (never the file it was opened
    // from); otherwise the file stays.
    void AddPageFile(const CString& path, BOOL bDelete);
    // Writes metafile bytes (a page unpacked from a container) to a new
    // temporary file "MV....emf" made exclusively, and appends it as a page
    // the holder deletes. FALSE (nothing made) for bytes that are not a
    // well-formed metafile or when the file cannot be written.
    BOOL AddPageData(const BYTE* data, size_t size);
    int GetPageFileCount() const { return static_cast<int>(m_pages.size()); }
    CString GetPageFile(int n) const;

private:
    struct PageFile {
        CString path;
        bool owned;
    };
    bool Load(const CString& path);
    void DrawInto(HDC dc, int left, int top, int right, int bottom, int turns);

    std::vector<PageFile> m_pages;
    int m_nPageCount = 1;
    int m_nCurPage = 0;
    int m_nQuarterTurns = 0;
    HENHMETAFILE m_hEmf = nullptr;
    CString m_strPath;
    ENHMETAHEADER m_header{};
};
