// Dialog data exchange of lengths: held in millimetres, shown and typed in the
// program's unit (IDialogsHost::GetUnit: "mm", else inches) with the user's
// number separators. A control with the extended style WS_EX_TRANSPARENT
// shows and reads plain millimetres without a unit.
#pragma once

#include "afxdlgs.h"

// TRUE when the program unit is "mm" exactly.
BOOL IsUnitMillimetre();
// Prepares the edit control; when saving reads its text (thousands separators
// dropped, the first decimal separator read as '.'), in inches times 25.4. A
// text that is no number reads 0.
void DDX_Length(CDataExchange* pDX, int nIDC, double& millimetres);
// When loading only: shows the value in the control last prepared (so it
// follows DDX_Length of the same control) with the decimals (two more in
// inches) and " mm" or '"', in the user's number format.
void DDX_LengthShow(CDataExchange* pDX, double millimetres, int decimals);
