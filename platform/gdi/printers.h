// Printers: the two file printers ("Print to PDF file", "Print to PostScript
// file", port "FILE:") and the queues of the local CUPS scheduler (port
// "CUPS"), reached over IPP on the scheduler's connection (CUPS_SERVER, a
// host or a Unix socket). No network browsing. A queue's device URI is never
// read: it may carry credentials.
//
// A print DC made for a queue writes PDF (PostScript when the queue takes no
// PDF) to a private temporary file; EndDoc sends that file as one job
// (Create-Job, Send-Document) and removes it, AbortDoc sends nothing. A job
// the scheduler refuses makes EndDoc fail with the scheduler's text
// (GetPrintErrorText).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdidefs.h"

// A paper a printer takes: its media name, the text print setup shows for it
// and its size in 1/100 mm as the sheet comes out in portrait.
struct PRINTERPAPER {
    std::string name;   // "iso_a4_210x297mm"
    std::string label;  // "A4  (210 x 297 mm)"
    int width = 0, height = 0;
};

struct PRINTERDEVICE {
    std::string name;           // device name
    std::string port;           // "FILE:" or "CUPS"
    PrintTarget target = PrintTarget::Pdf;
    int paperWidth = 21000;     // 1/100 mm, portrait
    int paperHeight = 29700;
    RECT margins{500, 500, 500, 500};  // printable-area margins, 1/100 mm
    int orientation = 1;        // 1 portrait, 2 landscape
    int dpi = 300;
    std::string paper;          // the media name ("iso_a4_210x297mm")
    std::vector<PRINTERPAPER> papers;  // what it takes: a queue's media-supported, the file printers' table
};

constexpr char kPdfFilePrinter[] = "Print to PDF file";
constexpr char kPsFilePrinter[] = "Print to PostScript file";
constexpr char kFilePort[] = "FILE:";
constexpr char kQueuePort[] = "CUPS";

// The papers the file printers offer, in this order: the program's paper
// table, given once at start (labels and sizes; the media names are made
// here). Until then they offer A4 only.
void SetFilePrinterPapers(const std::vector<PRINTERPAPER>& papers);

// The paper of a PWG media name ("iso_a3_297x420mm", "custom_16x20in_16x20in")
// with its label ("A3  (297 x 420 mm)", "16 x 20 in"); FALSE for a name that
// is no size (the range ends custom_min_ and custom_max_ included).
BOOL PrinterPaperFromMediaName(const std::string& name, PRINTERPAPER* out);

// The file printers, then the scheduler's queues (none when no scheduler
// answers at CUPS_SERVER).
std::vector<PRINTERDEVICE> EnumPrinterDevices();
// The scheduler's default queue, else the PDF file printer.
PRINTERDEVICE GetDefaultPrinterDevice();
// The printer of that name from the list; FALSE when there is none.
BOOL FindPrinterDevice(const std::string& name, PRINTERDEVICE* out);

// The queues a CUPS-Get-Printers response (the IPP message as bytes) lists;
// none for bytes that are no complete message.
std::vector<PRINTERDEVICE> PrinterDevicesFromIpp(const unsigned char* data, size_t size);

// A print DC for the printer at its orientation: landscape swaps the paper's
// sides and margins. A file printer writes the file StartDoc names; a queue
// spools to a private file and sends it at EndDoc (the job takes the
// document name StartDoc gives).
HDC CreatePrinterDeviceDC(const PRINTERDEVICE& printer);

// Why the last EndDoc of a queue failed ("" after a success).
std::string GetPrintErrorText();
