// Lengths as text in the user's unit and number format.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

// Millimetres in one unit of the unit table, 0..7: mm, cm, m, km, inch, feet, yard, mile; 1 for any
// other index.
double MillimetresPerUnit(int unit);

// millimetres: the length; digits >= 0 decimals, -k at most k decimals with trailing zeros dropped;
// withUnit appends the unit name; unit 0..7 is a unit of the table, any other index (-1) the program
// unit, which programUnit names as the setting "Unit" does: "mm" millimetres, anything else inches,
// shown with '"' and two more decimals. The number uses the locale's decimal and thousands separators
// (groups of 3). Result: prefix, number, unit, suffix.
CString FormatLength(double millimetres, int digits, BOOL withUnit, LPCTSTR prefix, LPCTSTR suffix, int unit,
                     const CString& programUnit);

// The length typed in text in the user's number format (thousands separators
// dropped, the decimal separator read as '.'), 0 when the text does not start
// with a number; in millimetres when convert is set and programUnit (as for
// FormatLength) is not "mm" (the text is then inches).
void ParseLengthText(double& value, const CString& text, BOOL convert, const CString& programUnit);
