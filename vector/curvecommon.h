// Small helpers shared by the line, arc, Bezier and polyline kinds.
#pragma once

#include <initializer_list>

#include "afx.h"
#include "afxtempl.h"
#include "wintypes.h"

class CArchive;
class CEntity;
class CJObject;
class CJValue;
class CQZVdb;

namespace curves {
// World units per screen pixel of the database (5000 when unknown).
double Upp(const CQZVdb* vdb);
int UppInt(const CQZVdb* vdb);
// A value clamped into the int range.
int SatI(long long v);
int SatD(double v);
CPoint Shift(CPoint p, int dx, int dy);
// p turned about (cx, cy) by angle, through its polar form.
CPoint Turn(CPoint p, int cx, int cy, double angle);
// o + trunc((p - o) * f) per axis.
CPoint ScalePoint(CPoint p, int ox, int oy, double fx, double fy);
// The selection and margin growth of a bounding rectangle: a line width adds
// w * 500 / pix to a positive margin; a selected entity grows by its grip size.
void InflateForSelection(RECT& r, int margin, int lineWidth, BOOL selected, int grabbedGrip, const CQZVdb* vdb);
// Unites the entity's bounds (margin 0) into its database's extent.
void GrowExtent(CEntity* e);
// Replaces the %s of the format one after the other with the values.
CString FillFormat(const CString& format, std::initializer_list<CString> values);
CString LayerName(const CEntity* e);
// Two int32 in one 8-byte block; a short read raises end-of-file.
void WritePointBlock(CArchive& ar, CPoint p);
CPoint ReadPointBlock(CArchive& ar);
// [x, y] in millimetres, and the "points" list read back in world units.
CJValue* JsonPoint(CPoint p);
void JsonReadPoints(CJObject* o, CArray<CPoint, CPoint>& pts);
}  // namespace curves
