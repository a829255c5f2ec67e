// A printer as the two movable memory blocks the application's printer
// selection takes: a device mode (the printer's settings) and the device
// names (driver, device and port).
#pragma once

#include "afxstr.h"
#include "platform/winapi/globalmem.h"
#include "wintypes.h"

// The device mode: its fixed part, then dmDriverExtra bytes of the driver's
// own (here the paper's media name, zero-terminated).
struct DEVMODE {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;        // the fixed part
    WORD dmDriverExtra; // the bytes after it
    DWORD dmFields;
    short dmOrientation; // 1 portrait, 2 landscape
    short dmPaperSize;   // 0: given by length and width
    short dmPaperLength; // 1/10 mm, portrait
    short dmPaperWidth;
    short dmPrintQuality; // dots per inch
};
#define DM_ORIENTATION 0x00000001u
#define DM_PAPERLENGTH 0x00000004u
#define DM_PAPERWIDTH 0x00000008u
#define DM_PRINTQUALITY 0x00000400u

// The device names: three offsets (in characters from the block's start) of
// the zero-terminated driver, device and port names, and the default flag.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
static_assert(sizeof(DEVNAMES) == 8);

// Both blocks for the printer of that name (a file printer or a queue of the
// scheduler); the caller frees them. FALSE, with both left null, when the
// name or an out argument is missing, the printer is unknown, or its names
// do not fit a block.
BOOL GetPrinterDevHandles(const CString& printerName, HGLOBAL* phDevMode, HGLOBAL* phDevNames);
// Makes the printer the blocks name the application's printer, with the
// orientation of the device mode. FALSE, changing nothing, for blocks that
// are not well formed or a printer that is not there (any more).
BOOL SelectPrinterFromHandles(HGLOBAL hDevMode, HGLOBAL hDevNames);
