// An off-screen DC whose pixels the tests read back.
#pragma once

#include "platform/gdi/dc.h"

// A 32-bit top-down bitmap selected into a memory DC.
class COffscreen {
public:
    COffscreen(int width, int height, COLORREF fill = RGB(1, 2, 3)) : m_width(width), m_height(height) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = width;
        bmi.bmiHeader.biHeight = -height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_dc.Attach(CreateCompatibleDC(nullptr));
        m_old = SelectObject(m_dc.m_hDC, m_bmp);
        m_dc.FillSolidRect(0, 0, width, height, fill);
    }
    ~COffscreen() {
        SelectObject(m_dc.m_hDC, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc.Detach());
    }
    COffscreen(const COffscreen&) = delete;
    COffscreen& operator=(const COffscreen&) = delete;
    CDC* DC() { return &m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const { return m_dc.GetPixel(x, y); }
    int Count(COLORREF c) const {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) n += At(x, y) == c;
        return n;
    }

private:
    int m_width, m_height;
    CDC m_dc;
    HBITMAP m_bmp = nullptr;
    HBITMAP m_old = nullptr;
};
