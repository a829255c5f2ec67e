// Steps the vector database's XML and named-value readers share.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

#include <vector>

class CEntity;
class CQZVdb;
class CTXml;

namespace vdbforms {

// Deletes every layer of the database.
void RemoveAllLayers(CQZVdb& db);
// Stores a new layer under the number; FALSE (nothing stored) for a number
// outside 0..65535 or one already taken.
BOOL StoreLayer(CQZVdb& db, long long number, const CString& name, COLORREF color, int status);
// Layer 0 "Main" when no layer was read; a current layer that names no layer
// becomes 0.
void FinishLayers(CQZVdb& db);
// A page scale outside (0, 100000] reads as 1.0.
double CheckedScale(double scale);
// A stored current page is clamped to the pages (0 .. count - 1).
void ClampCurrentPage(CQZVdb& db);
// Appends a read entity and grows the extent (first: the extent becomes its box).
void AppendEntity(CQZVdb& db, CEntity* e, bool& first);
// Selection cleared, pixel size 5000, loaded flags set, the database's version
// taken from the schema being read, which returns to the current one.
void FinishRead(CQZVdb& db);

// The bytes of an embedded part (the current element): "size" packed bytes
// in base64, unpacked with CTMemUnzip. FALSE when "size" is not the length
// the text decodes to, or the bytes do not unpack; nothing larger than the
// text can hold is ever allocated.
bool DecodePackedPart(const CTXml& x, std::vector<BYTE>& out);
// The element text and "size" of an embedded part made from bytes (packed
// with CTMemZip; bytes that do not pack are stored as they are).
void AddPackedPart(CTXml& x, LPCTSTR name, const BYTE* data, size_t size, LPCTSTR format);

}  // namespace vdbforms
