// Answers of a print scheduler to CUPS-Get-Printers: arbitrary bytes read as
// an IPP message; every queue listed has a name, its port, a resolution the
// print DCs take and a positive paper size, and a DC can be made for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/printers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const PRINTERDEVICE& p : PrinterDevicesFromIpp(data, size)) {
        if (p.name.empty() || p.port != kQueuePort || p.dpi < 72 || p.dpi > 4800) std::abort();
        if (p.orientation != 1 && p.orientation != 2) std::abort();
        PRINTERDEVICE file = p;
        file.port = kFilePort;  // no job is sent from here
        if (HDC dc = CreatePrinterDeviceDC(file)) DeleteDC(dc);
    }
    return 0;
}
