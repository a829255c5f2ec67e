// References every curve kind so that a static link keeps their registration.
#include "entline.h"
#include "entpoly.h"

void RegisterCurveKinds() {
    (void)RUNTIME_CLASS(CEntityLine);
    (void)RUNTIME_CLASS(CEntityPolyline);
}
