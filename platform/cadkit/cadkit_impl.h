// Helpers shared by the parts of the CAD-exchange library.
#pragma once

#include <vector>

#include "platform/cadkit/cadkit.h"

// The points of the arc a polyline segment with this bulge describes, from p
// to q (both included); just p and q when the bulge is 0.
void odBulgeArc(const OdGePoint3d& p, const OdGePoint3d& q, double bulge, std::vector<OdGePoint3d>& out);

// The end angle of a sweep from a0 reached counter-clockwise: a1 moved by
// whole turns into (a0, a0 + 2 pi]; any finite angles.
double odSweepEnd(double a0, double a1);
// A double as an int, clamped to the int range (NaN gives 0).
int odToInt(double v);

namespace cadkit {
OdDbDatabasePtr readDxfData(const unsigned char* data, size_t size, bool strict, OdDbHostAppServices* services,
                            OdDbHostAppProgressMeter* meter);
// Upper-case ASCII copy.
std::string upperAscii(const std::string& s);
bool equalNoCase(const std::string& a, const std::string& b);
}  // namespace cadkit
