/*
 * Keeps a fixed table that pairs class names with their MFC runtime class objects, and checks it
 * against the framework's own lookup by name. AppSerialClasses supplies the table, and
 * RegisterAppSerialClasses walks it and counts the entries where both sides agree. The agreement
 * matters because an MFC archive stores an object's class by name and looks the class up by that
 * name when reading.
 */
#include "app/appclasses.h"

#include "document/lvq.h"
#include "raster/craster.h"
#include "raster/traster.h"
#include "vector/entangle.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entbheight.h"
#include "vector/entcircle.h"
#include "vector/entellipse.h"
#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/entrect.h"
#include "vector/entsymbol.h"
#include "vector/enttext.h"
#include "vector/entwmf.h"
#include "vector/layer.h"
#include "vector/markup.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "vectorize/tracesettings.h"

const std::vector<CAppSerialClass>& AppSerialClasses() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Each name has to match the class name known to MFC letter for letter, or FromName
    // does not find it. A null pClass marks a name listed without a class.
    static const std::vector<CAppSerialClass> classes = {
        {"CTRaster", RUNTIME_CLASS(CTRaster)},
        {"CAnnLayer", RUNTIME_CLASS(CAnnLayer)},
        {"CRlLayer", RUNTIME_CLASS(CRlLayer)},
        {"CLvq", RUNTIME_CLASS(CLvq)},
        {"CAnnArea", RUNTIME_CLASS(CAnnArea)},
        {"CAnnCircle", RUNTIME_CLASS(CAnnCircle)},
        {"CAnnCloud", RUNTIME_CLASS(CAnnCloud)},
        {"CAnnFreehand", RUNTIME_CLASS(CAnnFreehand)},
        {"CAnnLine", RUNTIME_CLASS(CAnnLine)},
        {"CAnnObj", RUNTIME_CLASS(CAnnObj)},
        {"CAnnPolygon", RUNTIME_CLASS(CAnnPolygon)},
        {"CAnnRect", RUNTIME_CLASS(CAnnRect)},
        {"CAnnText", RUNTIME_CLASS(CAnnText)},
        {"CPolyPolygon", RUNTIME_CLASS(CPolyPolygon)},
        {"CPolygon", RUNTIME_CLASS(CPolygon)},
        {"CRlFreehand", RUNTIME_CLASS(CRlFreehand)},
        {"CRlLine", RUNTIME_CLASS(CRlLine)},
        {"CRlObj", RUNTIME_CLASS(CRlObj)},
        {"CRlPolygon", RUNTIME_CLASS(CRlPolygon)},
        {"CRlRect", RUNTIME_CLASS(CRlRect)},
        {"CRlText", RUNTIME_CLASS(CRlText)},
        {"CEntity", RUNTIME_CLASS(CEntity)},
        {"CEntityAngle", RUNTIME_CLASS(CEntityAngle)},
        {"CEntityArc", RUNTIME_CLASS(CEntityArc)},
        {"CEntityBezier", RUNTIME_CLASS(CEntityBezier)},
        {"CEntityBuildHeight", RUNTIME_CLASS(CEntityBuildHeight)},
        {"CEntityCircle", RUNTIME_CLASS(CEntityCircle)},
        {"CEntityEllipse", RUNTIME_CLASS(CEntityEllipse)},
        {"CEntityLine", RUNTIME_CLASS(CEntityLine)},
        {"CEntityPolyline", RUNTIME_CLASS(CEntityPolyline)},
        {"CEntityRect", RUNTIME_CLASS(CEntityRect)},
        {"CEntitySet", RUNTIME_CLASS(CEntitySet)},
        {"CEntitySymbols", RUNTIME_CLASS(CEntitySymbols)},
        {"CEntityText", RUNTIME_CLASS(CEntityText)},
        {"CEntityWmf", RUNTIME_CLASS(CEntityWmf)},
        {"CLayer", RUNTIME_CLASS(CLayer)},
        {"CMTbCombo", nullptr},
        {"CRaster", RUNTIME_CLASS(CRaster)},
        {"CLinetype", RUNTIME_CLASS(CLinetype)},
        {"CQZVPage", RUNTIME_CLASS(CQZVPage)},
        {"CQZVdb", RUNTIME_CLASS(CQZVdb)},
        {"CUser", RUNTIME_CLASS(CUser)},
        {"CWmfReffs", RUNTIME_CLASS(CWmfReffs)},
        {"CVLayer", RUNTIME_CLASS(CVLayer)},
        {"CVSettings", RUNTIME_CLASS(CVSettings)},
        {"CWmf", RUNTIME_CLASS(CWmf)},
    };
    return classes;
}

// Adds nothing to MFC's class list itself; it only looks each name up and compares the class
// object found with the one in the table. Of the 46 entries one has a null class and is skipped,
// so full agreement gives 45, and a lower result means that some name is unknown or leads to a
// different class object.
int RegisterAppSerialClasses() {
    int n = 0;
    for (const CAppSerialClass& c : AppSerialClasses())
        if (c.pClass && CRuntimeClass::FromName(c.name) == c.pClass) ++n;
    return n;
}
