// A white memory bitmap of the screen's format to paint into and read back.
#pragma once

#include "afxwin.h"

// Painting through dc and reading through At share one memory DC, which the constructor sets up
// and the destructor dismantles in reverse.
class CMemCanvas {
public:
    CMemCanvas(int width, int height) : w(width), h(height) {
        HDC screen = GetDC(nullptr);
        m_hdc = CreateCompatibleDC(screen);
        // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would
        // yield another.
        m_bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        m_old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(m_bmp));
        RECT all{0, 0, w, h};
        FillRect(m_hdc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        dc.Attach(m_hdc);
    }
    ~CMemCanvas() {
        // Otherwise the CDC destructor would delete m_hdc a second time.
        dc.Detach();
        // A bitmap still selected into a DC cannot be deleted.
        SelectObject(m_hdc, m_old);
        DeleteObject(reinterpret_cast<HGDIOBJ>(m_bmp));
        DeleteDC(m_hdc);
    }
    CMemCanvas(const CMemCanvas&) = delete;
    CMemCanvas& operator=(const CMemCanvas&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(m_hdc, x, y); }

    const int w, h;
    CDC dc;   // on the bitmap

private:
    HDC m_hdc = nullptr;
    HBITMAP m_bmp = nullptr;
    HGDIOBJ m_old = nullptr;
};
