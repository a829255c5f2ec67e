// The part of GDI+ that draws enhanced metafiles onto a device context: a
// Graphics object with its page unit and world transform, and Metafile images
// over a metafile handle. Drawing goes through the metafile player (emf.h).
#pragma once

#include "platform/gdi/emf.h"

namespace Gdiplus {

using REAL = float;

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, NotImplemented = 6 };
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(ULONG_PTR token);
// How many times GdiplusShutdown ran in this process.
UINT GdiplusShutdownCount();

class Image {
public:
    virtual ~Image() = default;
};

// A metafile image over a handle; the handle is deleted with the image only
// when deleteEmf is TRUE.
class Metafile : public Image {
public:
    explicit Metafile(HENHMETAFILE emf, BOOL deleteEmf = FALSE) : emf_(emf), own_(deleteEmf) {}
    ~Metafile() override {
        if (own_ && emf_) DeleteEnhMetaFile(emf_);
    }
    Metafile(const Metafile&) = delete;
    Metafile& operator=(const Metafile&) = delete;
    HENHMETAFILE Handle() const { return emf_; }

private:
    HENHMETAFILE emf_;
    BOOL own_;
};

// Drawing onto a DC in its device pixels (the DC's own mapping is not used);
// the DC's state is the same after each call as before.
class Graphics {
public:
    explicit Graphics(HDC dc) : dc_(dc) {}
    Status SetPageUnit(Unit unit);
    Status ResetTransform();
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);  // degrees, clockwise on screen
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status DrawImage(Image* image, const RectF& rect);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
        return DrawImage(image, RectF(x, y, width, height));
    }

private:
    Status Combine(const XFORM& op, MatrixOrder order);
    HDC dc_;
    Unit unit_ = UnitDisplay;
    XFORM m_{1, 0, 0, 1, 0, 0};
};

}  // namespace Gdiplus
