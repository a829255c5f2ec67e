// Between the print DCs and the printer queues: the DC of a queue hands its
// finished file to a spooler.
#pragma once

#include <functional>
#include <string>

#include "platform/gdi/gdidefs.h"

// Sends the finished file as a job named docName; false when it was not taken.
using PrintSpooler = std::function<bool(const std::string& file, const std::string& docName)>;

// Makes the print DC (before StartDoc) spool into a private temporary folder,
// made at StartDoc, and hand the file to spool at EndDoc; the file and the
// folder are removed after.
BOOL SetPrintSpooler(HDC dc, PrintSpooler spool);
