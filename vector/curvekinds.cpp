// References every curve kind so that a static link keeps their registration.
#include "entline.h"
#include "entarc.h"
#include "entbezier.h"
#include "entpoly.h"

void RegisterCurveKinds() {
    (void)RUNTIME_CLASS(CEntityLine);
    (void)RUNTIME_CLASS(CEntityPolyline);
    (void)RUNTIME_CLASS(CEntityArc);
    (void)RUNTIME_CLASS(CEntityBezier);
}
