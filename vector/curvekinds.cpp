// References every curve kind so that a static link keeps their registration.
#include "entline.h"
#include "entarc.h"
#include "entbezier.h"
#include "entpoly.h"
#include "entrect.h"
#include "entcircle.h"
#include "entellipse.h"
#include "entangle.h"
#include "entbheight.h"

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
