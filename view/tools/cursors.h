// The tools' mouse cursors, built at run time from resources.
//
// CColorCursor: up to four coloured shapes from icon resources, optionally
// framed by a coloured square that shows the snap aperture around the hot
// spot. CAppCursor: one monochrome 32 x 32 cursor from a bitmap resource,
// optionally with a black-and-white aperture square and a small badge copied
// from a second bitmap. Both rebuild their cursors only when the aperture
// changes, so that calling SetAperture on every mouse move costs nothing.
#pragma once

#include "afxwin.h"

// The picture colour that the tools' CAppCursor bitmaps mark transparent (cyan).
constexpr COLORREF kCursorTransparent = 0xFFFF00;

// The icons of the tools' cursors: 362 to 389 and 471 to 489.
constexpr UINT kFirstToolIcon = 362, kLastToolIcon = 389;
constexpr UINT kFirstToolIcon2 = 471, kLastToolIcon2 = 489;
// The pictures of the CAppCursor cursors: 218 (the orthogonal adjustment's
// cross-hair), 231 (the polyline key badge), 232 (the plain arrow), 233 (the
// line tool's cross-hair) and 30024 to 30031 (the move-side double arrows,
// 30024 horizontal, turning by 22.5 degrees to 30028 vertical and on).
constexpr UINT kOrthoBitmap = 218;
constexpr UINT kFirstToolBitmap = 231, kLastToolBitmap = 233;
constexpr UINT kFirstSideBitmap = 30024, kLastSideBitmap = 30031;
// Enters the PNG files "<id>.png" of those icons and pictures found in folder
// (the program's res/cursors) in the resource table; returns how many were found.
int RegisterToolCursorIcons(const CString& folder);

class CColorCursor {
public:
    // Builds shape 1 and every shape whose icon id is not 0, without
    // aperture; shape 1 is current. Nothing is shown.
    CColorCursor(UINT icon1, int hotX, int hotY, UINT icon2 = 0, UINT icon3 = 0, UINT icon4 = 0);
    virtual ~CColorCursor();
    CColorCursor(const CColorCursor&) = delete;
    CColorCursor& operator=(const CColorCursor&) = delete;

    // 1 to 4 select that shape (shape 1 when it does not exist) and show it;
    // any other number shows the current shape again. Returns SetCursor's result.
    HCURSOR SetShape(int n);
    // Rebuilds every shape with an aperture square of radius (0 none) in
    // colour and shows the shape that was current; nothing when both equal
    // the last build. Clears the suppressed flag.
    void SetAperture(int radius, COLORREF colour);
    // While suppressed the shapes show no square (and the tool does not snap).
    void SuppressAperture(BOOL flag);
    BOOL IsSuppressed() const { return m_bSuppressed; }

    // A cursor from an icon resource with the hot spot and, radius not 0,
    // the aperture square; null when the icon does not exist.
    static HCURSOR MakeCursor(UINT iconId, int hotX, int hotY, int radius, COLORREF colour);

    HCURSOR GetShape(int n) const { return n >= 1 && n <= 4 ? m_hShapes[n - 1] : nullptr; }
    HCURSOR GetCurrent() const { return m_hCurrent; }
    int GetRadius() const { return m_nRadius; }

private:
    void DestroyShapes();

    UINT m_nIcons[4] = {};           // 0: the shape does not exist (shape 1 always does)
    HCURSOR m_hCurrent = nullptr;
    HCURSOR m_hShapes[4] = {};
    int m_nRadius = 0;               // device pixels; 0 none
    int m_nHotX = 0, m_nHotY = 0;
    COLORREF m_crAperture = 0;
    BYTE m_bSuppressed = 0;
};

class CAppCursor {
public:
    // Builds the cursor without aperture and badge and shows it.
    CAppCursor(UINT bitmapId, COLORREF transparent, int hotX, int hotY);
    virtual ~CAppCursor();
    CAppCursor(const CAppCursor&) = delete;
    CAppCursor& operator=(const CAppCursor&) = delete;

    HCURSOR Show();
    // Rebuilds the cursor with an aperture square of radius (0 none) and the
    // badge bitmap (0 none) at its top right; nothing when radius equals the
    // last build's (the badge is not compared). show: shows the new cursor.
    void SetAperture(int radius, UINT badgeId, BOOL show);

    // The closed outline left-top, right-top, right-bottom, left-bottom in pen.
    static void DrawFrame(CDC* dc, CPen* pen, int left, int top, int right, int bottom);

    HCURSOR GetCursor() const { return m_hCursor; }
    int GetLastAperture() const { return m_nLastAperture; }

    // The size of the picture and of the badge's area.
    static constexpr int kSize = 32;
    static constexpr int kBadgeX = 24, kBadgeWidth = 8, kBadgeHeight = 16;

private:
    UINT m_nBitmap = 0;
    HCURSOR m_hCursor = nullptr;
    int m_nLastAperture = -1;
    COLORREF m_crTransparent = kCursorTransparent;
    int m_nHotX = 0, m_nHotY = 0;
};
