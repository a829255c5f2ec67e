// References every curve kind so that a static link keeps their registration.
#include "vector/entline.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entpoly.h"
#include "vector/entrect.h"
#include "vector/entcircle.h"
#include "vector/entellipse.h"
#include "vector/entangle.h"
#include "vector/entbheight.h"

// Names the runtime class of the curve kinds in one function, so a program that calls it makes the
// linker pull in the object files defining them. The casts to void discard the values; nothing is
// created.
void RegisterCurveKinds() {
    (void)RUNTIME_CLASS(CEntityLine);
    (void)RUNTIME_CLASS(CEntityPolyline);
    (void)RUNTIME_CLASS(CEntityArc);
    (void)RUNTIME_CLASS(CEntityBezier);
    (void)RUNTIME_CLASS(CEntityRect);
    (void)RUNTIME_CLASS(CEntityCircle);
    (void)RUNTIME_CLASS(CEntityEllipse);
    (void)RUNTIME_CLASS(CEntityAngle);
    (void)RUNTIME_CLASS(CEntityBuildHeight);
}
