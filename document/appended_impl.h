// Markup appended to the end of a drawing file: the file ends in a 40-byte
// marker text and the int32 length n of the markup including the marker;
// the markup occupies the last n + 4 bytes.
#pragma once

#include <initializer_list>

#include "afx.h"

// n when the open file ends in one of the markers and 0 < n <= file size - 44,
// else 0.
unsigned AppendedLength(CFile& file, std::initializer_list<const char*> markers);
// Copies the last length bytes of in to out in blocks of 2000 bytes.
void CopyTail(CFile& in, ULONGLONG length, CFile& out);
