// CPoint, CSize and CRect: the geometry helpers over POINT, SIZE and RECT.
// A rectangle covers [left, right) x [top, bottom): right and bottom are
// exclusive, so Width() is right - left and PtInRect excludes the far edges.
#pragma once

#include "wintypes.h"

// Adds constructors, arithmetic and comparison to the plain POINT, SIZE and RECT structs while
// keeping them as base classes, so the values still pass where the structs are expected. Points
// and sizes combine component by component. Rectangle operators choose their meaning by operand
// type: a point or size moves the rectangle, while a RECT pointer grows or shrinks it edge by
// edge. Most rectangle operators are thin wrappers over OffsetRect, InflateRect, DeflateRect,
// IntersectRect and UnionRect, so a change there reaches them too. Edges are stored as given, and
// only NormalizeRect puts them in order.
class CSize;
class CRect;

class CPoint : public POINT {
public:
    constexpr CPoint() noexcept : POINT{0, 0} {}
    constexpr CPoint(int initX, int initY) noexcept : POINT{initX, initY} {}
    constexpr CPoint(POINT pt) noexcept : POINT(pt) {}
    constexpr CPoint(SIZE sz) noexcept : POINT{sz.cx, sz.cy} {}

    void Offset(int dx, int dy) noexcept { x += dx; y += dy; }
    void Offset(POINT p) noexcept { x += p.x; y += p.y; }
    void Offset(SIZE s) noexcept { x += s.cx; y += s.cy; }
    void SetPoint(int X, int Y) noexcept { x = X; y = Y; }

    friend constexpr bool operator==(const CPoint& a, const CPoint& b) noexcept { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const CPoint& a, const CPoint& b) noexcept { return !(a == b); }
    friend constexpr bool operator==(const CPoint& a, const POINT& b) noexcept { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const CPoint& a, const POINT& b) noexcept { return !(a == b); }
    CPoint& operator+=(SIZE s) noexcept { x += s.cx; y += s.cy; return *this; }
    CPoint& operator-=(SIZE s) noexcept { x -= s.cx; y -= s.cy; return *this; }
    CPoint& operator+=(POINT p) noexcept { x += p.x; y += p.y; return *this; }
    CPoint& operator-=(POINT p) noexcept { x -= p.x; y -= p.y; return *this; }

    constexpr CPoint operator+(SIZE s) const noexcept { return CPoint(x + s.cx, y + s.cy); }
    constexpr CPoint operator-(SIZE s) const noexcept { return CPoint(x - s.cx, y - s.cy); }
    constexpr CPoint operator-() const noexcept { return CPoint(-x, -y); }
    constexpr CPoint operator+(POINT p) const noexcept { return CPoint(x + p.x, y + p.y); }
    // Difference of two points is a size.
    constexpr CSize operator-(POINT p) const noexcept;
    // Moves a copy of the rectangle by this point. The body comes after CRect, because returning
    // one by value needs the complete type.
    CRect operator+(const RECT* r) const noexcept;
    CRect operator-(const RECT* r) const noexcept;
};

class CSize : public SIZE {
public:
    constexpr CSize() noexcept : SIZE{0, 0} {}
    constexpr CSize(int initCX, int initCY) noexcept : SIZE{initCX, initCY} {}
    constexpr CSize(SIZE s) noexcept : SIZE(s) {}
    constexpr CSize(POINT p) noexcept : SIZE{p.x, p.y} {}

    void SetSize(int CX, int CY) noexcept { cx = CX; cy = CY; }

    friend constexpr bool operator==(const CSize& a, const CSize& b) noexcept { return a.cx == b.cx && a.cy == b.cy; }
    friend constexpr bool operator!=(const CSize& a, const CSize& b) noexcept { return !(a == b); }
    friend constexpr bool operator==(const CSize& a, const SIZE& b) noexcept { return a.cx == b.cx && a.cy == b.cy; }
    friend constexpr bool operator!=(const CSize& a, const SIZE& b) noexcept { return !(a == b); }
    CSize& operator+=(SIZE s) noexcept { cx += s.cx; cy += s.cy; return *this; }
    CSize& operator-=(SIZE s) noexcept { cx -= s.cx; cy -= s.cy; return *this; }
    constexpr CSize operator+(SIZE s) const noexcept { return CSize(cx + s.cx, cy + s.cy); }
    constexpr CSize operator-(SIZE s) const noexcept { return CSize(cx - s.cx, cy - s.cy); }
    constexpr CSize operator-() const noexcept { return CSize(-cx, -cy); }
    constexpr CPoint operator+(POINT p) const noexcept { return CPoint(cx + p.x, cy + p.y); }
    // The size is the left operand: size (10, 8) minus point (3, 2) gives point (7, 6).
    constexpr CPoint operator-(POINT p) const noexcept { return CPoint(cx - p.x, cy - p.y); }
    CRect operator+(const RECT* r) const noexcept;
    CRect operator-(const RECT* r) const noexcept;
};

// Defined here because CSize is only forward-declared inside CPoint. Point (10, 8) minus point (4,
// 3) gives size (6, 5).
constexpr CSize CPoint::operator-(POINT p) const noexcept { return CSize(x - p.x, y - p.y); }

class CRect : public RECT {
public:
    constexpr CRect() noexcept : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) noexcept : RECT(r) {}
    // A null pointer yields the all-zero rectangle, which lets the CPoint and CSize operators at
    // the end of the file accept null.
    constexpr CRect(const RECT* r) noexcept : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
    // The size is added to the corner to get the exclusive edges: point (10, 20) with size (30,
    // 40) gives {10, 20, 40, 60}.
    constexpr CRect(POINT pt, SIZE sz) noexcept : RECT{pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy} {}
    constexpr CRect(POINT topLeft, POINT bottomRight) noexcept
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // Negative when the edges are reversed; call NormalizeRect first if the sign matters.
    constexpr int Width() const noexcept { return right - left; }
    constexpr int Height() const noexcept { return bottom - top; }
    constexpr CSize Size() const noexcept { return CSize(Width(), Height()); }
    // TopLeft/BottomRight give references into the rectangle, as the framework's do.
    CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(&left); }
    // The cast relies on right and bottom sitting next to each other in the same order as x and y,
    // so RECT's member order matters and CPoint must not gain data members. Writing through the
    // reference moves those two edges and leaves left and top alone, which changes the size.
    CPoint& BottomRight() noexcept { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const noexcept { return *reinterpret_cast<const CPoint*>(&right); }
    // The sums are taken in 64 bits: a rectangle spanning most of the int range has a centre too.
    constexpr CPoint CenterPoint() const noexcept {
        // Division truncates toward zero, so edges 0 and 5 give 2, and edges -5 and 0 give -2.
        return CPoint(static_cast<int>((static_cast<long long>(left) + right) / 2),
                      static_cast<int>((static_cast<long long>(top) + bottom) / 2));
    }

    // These conversions let a CRect be passed directly to functions taking a RECT pointer. The
    // pointer refers to this object, so it is valid only as long as the rectangle lives.
    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    // Empty: no area (width or height <= 0). Null: all four coordinates zero.
    constexpr bool IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
    // A null rectangle is also empty, but not the reverse: {5, 5, 5, 5} is empty and not null.
    constexpr bool IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // An empty or reversed rectangle contains no point, since no coordinate can be at or past the
    // near edge and still before the far one.
    constexpr bool PtInRect(POINT pt) const noexcept {
        return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
    }
    // Compares coordinates, not areas, so two empty rectangles at different places are unequal. A
    // null pointer equals nothing.
    constexpr bool EqualRect(const RECT* r) const noexcept {
        return r && left == r->left && top == r->top && right == r->right && bottom == r->bottom;
    }

    void SetRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    void SetRect(POINT tl, POINT br) noexcept { SetRect(tl.x, tl.y, br.x, br.y); }
    void SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }
    // The cast selects RECT's own assignment. Plain *this = *r would pick operator=(const RECT&),
    // which calls CopyRect again and would recurse without end. A null pointer leaves the
    // rectangle unchanged.
    void CopyRect(const RECT* r) noexcept { if (r) *static_cast<RECT*>(this) = *r; }

    // Both opposite edges move, so the width grows by 2 * x and the height by 2 * y: {10, 10, 20,
    // 20} inflated by (2, 3) becomes {8, 7, 22, 23}.
    void InflateRect(int x, int y) noexcept { left -= x; top -= y; right += x; bottom += y; }
    void InflateRect(SIZE s) noexcept { InflateRect(s.cx, s.cy); }
    // The four fields of r are amounts for the matching edges, not a position. Null changes
    // nothing.
    void InflateRect(const RECT* r) noexcept {
        if (r) { left -= r->left; top -= r->top; right += r->right; bottom += r->bottom; }
    }
    void InflateRect(int l, int t, int r, int b) noexcept { left -= l; top -= t; right += r; bottom += b; }
    // Nothing stops the edges from crossing: {0, 0, 10, 10} deflated by 6 on both axes becomes {6,
    // 6, 4, 4}, which IsRectEmpty reports as empty.
    void DeflateRect(int x, int y) noexcept { InflateRect(-x, -y); }
    void DeflateRect(SIZE s) noexcept { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(const RECT* r) noexcept {
        if (r) { left += r->left; top += r->top; right -= r->right; bottom -= r->bottom; }
    }
    void DeflateRect(int l, int t, int r, int b) noexcept { left += l; top += t; right -= r; bottom -= b; }

    void OffsetRect(int x, int y) noexcept { left += x; top += y; right += x; bottom += y; }
    void OffsetRect(POINT p) noexcept { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) noexcept { OffsetRect(s.cx, s.cy); }
    // The far edges must be updated first, because the shift is measured from the old left and
    // top. Moving {10, 10, 30, 20} to (0, 5) shifts by (-10, -5) and gives {0, 5, 20, 15}, with
    // the size kept.
    void MoveToXY(int x, int y) noexcept { right += x - left; bottom += y - top; left = x; top = y; }
    void MoveToXY(POINT p) noexcept { MoveToXY(p.x, p.y); }
    void MoveToX(int x) noexcept { right += x - left; left = x; }
    void MoveToY(int y) noexcept { bottom += y - top; top = y; }

    // Swaps each axis on its own, so {30, 5, 10, 15} becomes {10, 5, 30, 15}. Reversed rectangles
    // count as empty in IntersectRect and UnionRect until this is done.
    void NormalizeRect() noexcept {
        if (left > right) { LONG t = left; left = right; right = t; }
        if (top > bottom) { LONG t = top; top = bottom; bottom = t; }
    }

    // Intersection of two rectangles; an empty result becomes the null rectangle
    // and returns false.
    bool IntersectRect(const RECT* a, const RECT* b) noexcept {
        if (!a || !b) { SetRectEmpty(); return false; }
        // The overlap runs from the larger near edges to the smaller far edges: {0, 0, 10, 10} and
        // {5, 5, 20, 20} give {5, 5, 10, 10}. It is built in a local, so a or b may point to this
        // rectangle. Rectangles that merely share an edge get zero width or height and count as
        // not overlapping.
        CRect r(morvalen_max(a->left, b->left), morvalen_max(a->top, b->top),
                morvalen_min(a->right, b->right), morvalen_min(a->bottom, b->bottom));
        if (r.IsRectEmpty() || CRect(a).IsRectEmpty() || CRect(b).IsRectEmpty()) { SetRectEmpty(); return false; }
        *this = r;
        return true;
    }
    // Smallest rectangle holding both; empty inputs are ignored. Returns false
    // (and the null rectangle) when both are empty.
    bool UnionRect(const RECT* a, const RECT* b) noexcept {
        // A null pointer is treated like an empty rectangle, unlike in IntersectRect, where one
        // null input makes the whole result empty.
        bool ea = !a || CRect(a).IsRectEmpty();
        bool eb = !b || CRect(b).IsRectEmpty();
        if (ea && eb) { SetRectEmpty(); return false; }
        if (ea) { *this = CRect(b); return true; }
        if (eb) { *this = CRect(a); return true; }
        // The result also covers the gap between the inputs: {0, 0, 10, 10} and {20, 5, 30, 15}
        // give {0, 0, 30, 15}. SetRect takes its arguments by value, so all four edges are worked
        // out before one is written, even when a or b is this rectangle.
        SetRect(morvalen_min(a->left, b->left), morvalen_min(a->top, b->top),
                morvalen_max(a->right, b->right), morvalen_max(a->bottom, b->bottom));
        return true;
    }

    friend constexpr bool operator==(const CRect& a, const CRect& b) noexcept { return a.EqualRect(&b); }
    friend constexpr bool operator!=(const CRect& a, const CRect& b) noexcept { return !a.EqualRect(&b); }
    friend constexpr bool operator==(const CRect& a, const RECT& b) noexcept { return a.EqualRect(&b); }
    friend constexpr bool operator!=(const CRect& a, const RECT& b) noexcept { return !a.EqualRect(&b); }
    // Handles plain RECT sources; assigning one CRect to another uses the implicit copy
    // assignment.
    CRect& operator=(const RECT& r) noexcept { CopyRect(&r); return *this; }
    CRect& operator+=(POINT p) noexcept { OffsetRect(p); return *this; }
    CRect& operator+=(SIZE s) noexcept { OffsetRect(s); return *this; }
    // Adding a pointer inflates, whereas the two overloads above move the rectangle.
    CRect& operator+=(const RECT* r) noexcept { InflateRect(r); return *this; }
    CRect& operator-=(POINT p) noexcept { OffsetRect(-p.x, -p.y); return *this; }
    CRect& operator-=(SIZE s) noexcept { OffsetRect(-s.cx, -s.cy); return *this; }
    CRect& operator-=(const RECT* r) noexcept { DeflateRect(r); return *this; }
    // The bool result is dropped, so without an overlap this rectangle silently becomes null; test
    // IsRectEmpty afterwards.
    CRect& operator&=(const RECT& r) noexcept { CRect a(*this); IntersectRect(&a, &r); return *this; }
    CRect& operator|=(const RECT& r) noexcept { CRect a(*this); UnionRect(&a, &r); return *this; }

    // The binary operators work on a copy or a fresh rectangle and leave this one unchanged.
    CRect operator+(POINT p) const noexcept { CRect r(*this); r.OffsetRect(p); return r; }
    CRect operator-(POINT p) const noexcept { CRect r(*this); r.OffsetRect(-p.x, -p.y); return r; }
    CRect operator+(SIZE s) const noexcept { CRect r(*this); r.OffsetRect(s); return r; }
    CRect operator-(SIZE s) const noexcept { CRect r(*this); r.OffsetRect(-s.cx, -s.cy); return r; }
    CRect operator+(const RECT* o) const noexcept { CRect r(*this); r.InflateRect(o); return r; }
    CRect operator-(const RECT* o) const noexcept { CRect r(*this); r.DeflateRect(o); return r; }
    CRect operator&(const RECT& o) const noexcept { CRect r; r.IntersectRect(this, &o); return r; }
    CRect operator|(const RECT& o) const noexcept { CRect r; r.UnionRect(this, &o); return r; }
};

inline CRect CPoint::operator+(const RECT* r) const noexcept { return CRect(r) + *this; }
// Despite the operand order, this moves the rectangle by the negated point: point (5, 5) minus
// {10, 10, 20, 20} gives {5, 5, 15, 15}.
inline CRect CPoint::operator-(const RECT* r) const noexcept { return CRect(r) - *this; }
inline CRect CSize::operator+(const RECT* r) const noexcept { return CRect(r) + *this; }
inline CRect CSize::operator-(const RECT* r) const noexcept { return CRect(r) - *this; }
