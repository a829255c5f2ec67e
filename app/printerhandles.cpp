/*
 * Turns a printer name into two movable memory blocks, a device mode and device names, and turns
 * such blocks back into the application's printer. Each block is a fixed structure with
 * zero-terminated text behind it, and is touched only between its lock and unlock. The way back
 * takes just the device name and the orientation from the blocks and looks the printer up again
 * for the rest.
 */
#include "app/printerhandles.h"

#include <cstring>
#include <string>

#include "platform/gdi/printers.h"
#include "platform/mfc/win/afxprint.h"

namespace {

// The target matters only for the file port; a printer on any other port is named "IPP".
const char* DriverName(const PRINTERDEVICE& p) {
    if (p.port != kFilePort) return "IPP";
    return p.target == PrintTarget::PostScript ? "PostScript" : "PDF";
}

// Hundredths to tenths, capped at the largest short: 29700 gives 2970, while 400000 would give
// 40000 and becomes 32767.
short Tenths(int hundredths) { return static_cast<short>(std::min(hundredths / 10, 32767)); }

// The text at a character offset of a block, when it ends inside the block.
bool TextAt(const char* block, size_t size, size_t offset, std::string* out) {
    // An offset below the structure's size would point into the offsets themselves. The search for
    // the zero stops at the block's end, so unterminated text is refused rather than read past.
    if (offset < sizeof(DEVNAMES) || offset >= size) return false;
    const void* end = std::memchr(block + offset, 0, size - offset);
    if (!end) return false;
    *out = std::string(block + offset, static_cast<const char*>(end));
    return true;
}

} // namespace

BOOL GetPrinterDevHandles(const CString& printerName, HGLOBAL* phDevMode, HGLOBAL* phDevNames) {
    // Cleared before the first check, so that every FALSE leaves them null.
    if (phDevMode) *phDevMode = nullptr;
    if (phDevNames) *phDevNames = nullptr;
    if (printerName.IsEmpty() || !phDevMode || !phDevNames) return FALSE;
    PRINTERDEVICE p;
    if (!FindPrinterDevice(printerName.GetString(), &p)) return FALSE;

    const std::string driver = DriverName(p);
    const size_t namesSize = sizeof(DEVNAMES) + driver.size() + 1 + p.name.size() + 1 + p.port.size() + 1;
    const size_t extra = p.paper.size() + 1;
    // The offsets and dmDriverExtra are 16-bit fields; larger sizes would wrap in the casts below.
    if (namesSize > 0xFFFF || extra > 0xFFFF) return FALSE;

    // GHND memory is movable and zeroed: fields not set below read as 0, among them dmPaperSize.
    HGLOBAL mode = GlobalAlloc(GHND, sizeof(DEVMODE) + extra);
    HGLOBAL names = GlobalAlloc(GHND, namesSize);
    if (!mode || !names) {
        // One of the two may have succeeded and must not leak.
        if (mode) GlobalFree(mode);
        if (names) GlobalFree(names);
        return FALSE;
    }
    auto* dm = static_cast<DEVMODE*>(GlobalLock(mode));
    // A name over 31 characters is cut, its last byte staying 0 from the allocation. The names
    // block holds the full name, and that is the one read back.
    std::strncpy(dm->dmDeviceName, p.name.c_str(), sizeof dm->dmDeviceName - 1);
    dm->dmSpecVersion = 0x0401;
    dm->dmSize = sizeof(DEVMODE);
    dm->dmDriverExtra = static_cast<WORD>(extra);
    dm->dmFields = DM_ORIENTATION | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PRINTQUALITY;
    dm->dmOrientation = static_cast<short>(p.orientation);
    dm->dmPaperLength = Tenths(p.paperHeight);
    dm->dmPaperWidth = Tenths(p.paperWidth);
    dm->dmPrintQuality = static_cast<short>(p.dpi);
    std::memcpy(reinterpret_cast<char*>(dm) + sizeof(DEVMODE), p.paper.c_str(), extra);
    GlobalUnlock(mode);

    auto* block = static_cast<char*>(GlobalLock(names));
    auto* dn = reinterpret_cast<DEVNAMES*>(block);
    size_t at = sizeof(DEVNAMES);
    // Appends a text with its zero and records where it starts: "PDF" lands at 8, so the device
    // name starts at 12.
    auto put = [&](const std::string& s, WORD* offset) {
        *offset = static_cast<WORD>(at);
        std::memcpy(block + at, s.c_str(), s.size() + 1);
        at += s.size() + 1;
    };
    put(driver, &dn->wDriverOffset);
    put(p.name, &dn->wDeviceOffset);
    put(p.port, &dn->wOutputOffset);
    dn->wDefault = 0;
    GlobalUnlock(names);
    *phDevMode = mode;
    *phDevNames = names;
    return TRUE;
}

BOOL SelectPrinterFromHandles(HGLOBAL hDevMode, HGLOBAL hDevNames) {
    const size_t namesSize = hDevNames ? GlobalSize(hDevNames) : 0;
    const size_t modeSize = hDevMode ? GlobalSize(hDevMode) : 0;
    // Checked before locking, so that the fixed parts can be read whole.
    if (namesSize < sizeof(DEVNAMES) || modeSize < sizeof(DEVMODE)) return FALSE;
    std::string device;
    const auto* block = static_cast<const char*>(GlobalLock(hDevNames));
    const bool named = TextAt(block, namesSize, reinterpret_cast<const DEVNAMES*>(block)->wDeviceOffset, &device);
    GlobalUnlock(hDevNames);
    PRINTERDEVICE p;
    if (!named || !FindPrinterDevice(device, &p)) return FALSE;
    const auto* dm = static_cast<const DEVMODE*>(GlobalLock(hDevMode));
    // An orientation that is not flagged or is neither 1 nor 2 is ignored, and the one found with
    // the printer stands.
    if ((dm->dmFields & DM_ORIENTATION) && (dm->dmOrientation == 1 || dm->dmOrientation == 2))
        p.orientation = dm->dmOrientation;
    GlobalUnlock(hDevMode);
    // The only step that changes the application's state, placed after the last check.
    AfxSetAppPrinter(p);
    return TRUE;
}
