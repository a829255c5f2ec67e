// Helpers shared by the parts of the CAD-exchange library.
#pragma once

#include <vector>

#include "platform/cadkit/cadkit.h"
#include "wintypes.h"

class ImgPage;
class OdGiImageReductions;

// The points of the arc a polyline segment with this bulge describes, from p
// to q (both included); just p and q when the bulge is 0.
void odBulgeArc(const OdGePoint3d& p, const OdGePoint3d& q, double bulge, std::vector<OdGePoint3d>& out);

// The end angle of a sweep from a0 reached counter-clockwise: a1 moved by
// whole turns into (a0, a0 + 2 pi]; any finite angles.
double odSweepEnd(double a0, double a1);
// A double as an int, clamped to the int range (NaN gives 0).
int odToInt(double v);

// Paints a 1-bit page stretched onto the rectangle (x, y, cx, cy) of dc with
// rop, picture for picture as StretchDIBits of the whole page does it with
// the DC's stretch mode, working out only the device pixels inside the clip
// box; store (may be null) keeps the rows made for the next paints. False,
// nothing painted, when the page or the DC is not one this serves (another
// depth or palette, a mapping other than whole-pixel shifts, a device that
// is not a true-colour raster, HALFTONE, no memory).
bool odStretchMonoPage(HDC dc, const ImgPage& page, int x, int y, int cx, int cy, DWORD rop,
                       OdGiImageReductions* store);

namespace cadkit {
OdDbDatabasePtr readDxfData(const unsigned char* data, size_t size, bool strict, OdDbHostAppServices* services,
                            OdDbHostAppProgressMeter* meter);
// Upper-case ASCII copy.
std::string upperAscii(const std::string& s);
bool equalNoCase(const std::string& a, const std::string& b);
}  // namespace cadkit
