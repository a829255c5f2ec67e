// The PDF reader: a PDF file loaded into the PDF kit, its current page, the
// page's size and resolution in world units (1/10000 mm, 254000 a inch), and
// the drawing of any part of the page at any zoom. Drawing on the screen
// stretches a cached raster of the whole page; when that magnifies the
// raster, a render thread makes a sharp render of exactly the visible part
// once the same request is 200 ms old.
//
// World coordinates of a page start at the top-left corner of the page as
// shown (rotated), x to the right, y downwards. Towards the kit the reader
// speaks points (1/72 inch) of the unrotated page, y upwards.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "afxstr.h"
#include "afxwin.h"
#include "atltypes.h"
#include "document/pdf/pdfparser.h"
#include "platform/gdi/dc.h"

class CTRaster;
class CTPdfPageCache;

// A point in PDF points of the unrotated page.
struct CTPdfPoint {
    double x = 0, y = 0;
};

// A rectangle in PDF points: x1 <= x2, y1 <= y2.
struct CTPdfBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A background render of the visible part of a page, with the chain of
// older requests behind it. Deleting a request deletes its bitmap and the chain.
struct CTPdfRenderRequest {
    CTPdfRenderRequest() = default;
    ~CTPdfRenderRequest();
    CTPdfRenderRequest(const CTPdfRenderRequest&) = delete;
    CTPdfRenderRequest& operator=(const CTPdfRenderRequest&) = delete;

    BYTE active = TRUE;
    LONGLONG created = 0;  // milliseconds of the timer clock
    CRect device;
    CRect world;
    CWnd* wnd = nullptr;
    HWND hwnd = nullptr;
    int page = -1;
    CBitmap* bitmap = nullptr;
    CTPdfRenderRequest* next = nullptr;
};

// The reader is the owner of its structure parser: the parser reads the file
// by its path and the objects' source text through the reader's kit. A PDF
// document holds its reader as an object it deletes with its contents.
class CTPdf : public CObject, public CTPdfParserOwner {
public:
    // Posted to the window of a finished background render; the window
    // repaints the device rectangle that UnpackRendered gives for lParam
    // (without erasing), and the next Draw shows the render.
    static constexpr UINT kRenderedMessage = WM_APP + 0x2A1;
    static CRect UnpackRendered(LPARAM lParam);

    // Opens path. With a page (0-based) that page is selected and its raster
    // made at once; with -1 page 0 is selected without rendering.
    explicit CTPdf(const CString& path, int page = -1);
    virtual ~CTPdf();
    CTPdf(const CTPdf&) = delete;
    CTPdf& operator=(const CTPdf&) = delete;

    BOOL IsOpened() const { return m_bOpened; }
    // Why the file did not open ("" when it opened).
    const CString& GetOpenError() const { return m_strOpenError; }
    // The file is an encrypted PDF that needs a password to open.
    BOOL IsPasswordProtected() const { return m_bLocked; }
    BOOL SelectPage(int page, BOOL render, BOOL force);

    // Draws the world rectangle of the current page into the device rectangle.
    void Draw(CDC* dc, const CRect& device, const CRect& world);
    // Paints from the current page's cached raster (made when missing).
    int DrawPage(CDC* dc, const CRect& dst, const CRect& src);
    // Paints the page raster of a single-image page, else renders through
    // the kit; without the cache.
    void RenderPage(CDC* dc, const CRect& device, const CRect& world);
    // A new screen-compatible bitmap of the whole page whose longer side is at
    // most size pixels (the caller deletes it); null for a page outside the file.
    virtual CBitmap* RenderPageBitmap(int page, int size);

    // Adds a rotation step in degrees (90 or -90).
    void Rotate(int degrees);

    // The pixel size of the page raster, else of the current page's cached raster.
    CSize GetPageSize();
    int GetPageDpi();
    CSize GetPageExtent() const { return CSize(m_nExtentW, m_nExtentH); }
    double GetRotationAngle() const override;
    CString GetPath() const override { return m_strPath; }
    // The kit's source text of an object ("" when there is none).
    CString GetObjectSource(int nObject) override;
    // The current page decoded from its single image, or null.
    CTRaster* GetPageRaster() const;
    int GetPageCount() const { return m_nPageCount; }
    int GetCurrentPage() const { return m_nCurPage; }
    int GetRotation() const { return m_nRotation; }
    int GetLargestBitmapSide() const { return m_nLargestSide; }
    int GetKitInstance() const { return m_nKit; }

    CTPdfPoint WorldToPage(double x, double y) const;
    CTPdfBox WorldRectToPage(const CRect& world) const;
    CTPdfPoint PageToWorld(double x, double y) const;
    CTPdfBox RotatedPageBox(double x1, double y1, double x2, double y2) const;

    // The slots, for those who watch the render thread (tests).
    BOOL HasPendingRequest();
    BOOL HasDoneRequest();

    // Bytes the bitmap of one strip of a kit render may take.
    static constexpr double kStripBytes = 256000000.0;

protected:
    // The strip budget of kit renders (kStripBytes; tests make it small).
    virtual double StripBytes() const { return kStripBytes; }
    // The render of the kit into dc for the page; false when the kit failed.
    bool RenderThroughKit(CDC* dc, const CRect& device, const CRect& world, int page);

private:
    void RenderThread();
    void PollRequests();
    void ShowError(const CString& text);
    void ShowPostedErrors();
    bool MakeCachedRaster(int page, CTRaster*& raster, double& dpi);
    // Paints the visible part of the world rectangle from the page raster.
    void PaintPageRaster(CTRaster* raster, CDC* dc, const CRect& device, const CRect& world);

    BOOL m_bOpened = FALSE;
    CString m_strOpenError;
    BOOL m_bLocked = FALSE;
    int m_nRotation = 0;
    CString m_strPath;
    int m_nPageCount = 0;
    int m_nCurPage = -1;
    double m_dPageWidth = 0, m_dPageHeight = 0;  // unrotated, points
    int m_nExtentW = 0, m_nExtentH = 0;
    int m_nKit = 0;
    double m_dRenderResolution = 0;  // dots per inch × 10000 of the last kit render
    int m_nLargestSide = 5000;
    CTPdfParser* m_pParser = nullptr;
    int m_nRasterPage = -1;  // the page whose single image the parser decoded
    std::map<int, CTRaster*> m_pageRasters;
    std::map<int, double> m_pageResolutions;
    CTPdfPageCache* m_pCache = nullptr;
    CTPdfRenderRequest* m_pDone = nullptr;
    CTPdfRenderRequest* m_pPending = nullptr;

    // One lock per reader: kit calls, the render resolution, the page box and
    // the two request slots change only under it.
    std::recursive_mutex m_lock;
    // The stop of the render thread: a flag and its condition variable.
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    bool m_bStop = false;
    std::thread m_thread;
    std::thread::id m_uiThread;
    CString m_strPostedError;  // a message of the render thread for the UI thread
    std::set<int> m_toldTooLarge;  // pages whose image too large to draw was reported once
};
