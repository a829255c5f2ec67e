/*
 * Describes the printers a program can choose from and opens print DCs on them. Two file printers
 * are built in, and the queues of the CUPS scheduler are read from its IPP responses into the same
 * PRINTERDEVICE form. For a queue, CreatePrinterDeviceDC attaches a spooler that calls SendJob
 * once the document's file is complete. Two pieces of state are shared, each behind its own mutex:
 * the paper list of the file printers and the text of the last job error. Sizes and margins are in
 * hundredths of a millimetre throughout.
 */
#include "platform/gdi/printers.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/gdi/printers_impl.h"

namespace {

// Guards g_error, which holds the outcome of the last job sent: its failure text, or empty after a
// success.
std::mutex g_errorLock;
std::string g_error;

// The starting paper of each description, kept for a queue unless it reports a default medium that
// libcups can interpret.
constexpr char kA4[] = "iso_a4_210x297mm";

std::mutex g_papersLock;
std::vector<PRINTERPAPER> g_filePapers;  // empty: A4 only

// "210x297mm" as "210 x 297 mm"; "" for text that is no size.
std::string SizeText(const std::string& size) {
    const size_t x = size.find('x');
    // Needs at least one character before the x, one after it and two for the unit, so the
    // substrings below stay in range.
    if (x == std::string::npos || x == 0 || size.size() < x + 4) return std::string();
    const std::string unit = size.substr(size.size() - 2);
    if (unit != "mm" && unit != "in") return std::string();
    // For "210x297mm" the x is at 3 and the length is 9, so the second number is the 9 - 3 - 3 = 3
    // characters from position 4.
    return size.substr(0, x) + " x " + size.substr(x + 1, size.size() - x - 3) + " " + unit;
}

void SetError(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_errorLock);
    g_error = text;
}

// The scheduler's connection as CUPS_SERVER names it now (libcups keeps the
// server it read first unless told to read it again).
http_t* Connect() {
    cupsSetServer(nullptr);
    // Tries any address family, in blocking mode, for at most 5000 milliseconds. The result is
    // null when no connection is made; otherwise the caller closes it.
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
}

PRINTERDEVICE FilePrinter(const char* name, PrintTarget target) {
    PRINTERDEVICE p;
    p.name = name;
    p.port = kFilePort;
    p.target = target;
    p.paper = kA4;
    {
        std::lock_guard<std::mutex> lock(g_papersLock);
        // The list is copied under the lock, so a later SetFilePrinterPapers does not alter a
        // description already given out.
        p.papers = g_filePapers;
    }
    if (p.papers.empty()) {
        PRINTERPAPER a4;
        if (PrinterPaperFromMediaName(kA4, &a4)) p.papers.push_back(a4);
    }
    return p;
}

// Compares media names, not dimensions, so two names for one size count as two papers.
bool HasPaper(const PRINTERDEVICE& p, const std::string& name) {
    return std::any_of(p.papers.begin(), p.papers.end(), [&](const PRINTERPAPER& q) { return q.name == name; });
}

// Reads the first value of an integer member. A null collection or a missing member gives the
// fallback, which lets callers pass the current value to keep it.
int IntIn(ipp_t* col, const char* name, int fallback) {
    ipp_attribute_t* a = col ? ippFindAttribute(col, name, IPP_TAG_INTEGER) : nullptr;
    return a ? ippGetInteger(a, 0) : fallback;
}

// Fills a queue's description from one attribute of its group.
void TakeAttribute(ipp_attribute_t* a, PRINTERDEVICE& p) {
    const char* name = ippGetName(a);
    if (!name) return;
    if (!std::strcmp(name, "printer-name") && ippGetValueTag(a) == IPP_TAG_NAME) {
        p.name = ippGetString(a, 0, nullptr);
    } else if (!std::strcmp(name, "media-default")) {
        const char* media = ippGetString(a, 0, nullptr);
        // The name and both dimensions are taken together, so an unrecognised medium does not
        // leave a name paired with another paper's size.
        if (pwg_media_t* m = media ? pwgMediaForPWG(media) : nullptr) {
            p.paper = media;
            p.paperWidth = m->width;
            p.paperHeight = m->length;
        }
    } else if (!std::strcmp(name, "media-supported")) {
        for (int i = 0; i < ippGetCount(a); ++i) {
            const char* media = ippGetString(a, i, nullptr);
            PRINTERPAPER paper;
            // Names without a usable size and names already in the list are skipped.
            if (media && PrinterPaperFromMediaName(media, &paper) && !HasPaper(p, paper.name))
                p.papers.push_back(paper);
        }
    } else if (!std::strcmp(name, "media-col-default") && ippGetValueTag(a) == IPP_TAG_BEGIN_COLLECTION) {
        ipp_t* col = ippGetCollection(a, 0);
        p.margins.left = IntIn(col, "media-left-margin", p.margins.left);
        p.margins.top = IntIn(col, "media-top-margin", p.margins.top);
        p.margins.right = IntIn(col, "media-right-margin", p.margins.right);
        p.margins.bottom = IntIn(col, "media-bottom-margin", p.margins.bottom);
        ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
        if (ipp_t* s = size ? ippGetCollection(size, 0) : nullptr) {
            const int w = IntIn(s, "x-dimension", 0), h = IntIn(s, "y-dimension", 0);
            // The size changes only when both dimensions are positive. It replaces one set from
            // media-default earlier in the response.
            if (w > 0 && h > 0) p.paperWidth = w, p.paperHeight = h;
        }
    } else if (!std::strcmp(name, "orientation-requested-default")) {
        const int v = ippGetInteger(a, 0);
        // 2 is landscape and 1 portrait. Both landscape directions become 2, and every other value
        // becomes 1.
        p.orientation = v == IPP_ORIENT_LANDSCAPE || v == IPP_ORIENT_REVERSE_LANDSCAPE ? 2 : 1;
    } else if (!std::strcmp(name, "printer-resolution-default")) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int x = ippGetResolution(a, 0, &y, &units);
        // Converts dots per centimetre to dots per inch, rounded: 118 * 2.54 + 0.5 = 300.22 gives
        // 300.
        if (units == IPP_RES_PER_CM) x = static_cast<int>(x * 2.54 + 0.5);
        // The range CreatePrintDC accepts. A resolution outside it would make the DC fail, so the
        // default stays.
        if (x >= 72 && x <= 4800) p.dpi = x;
    } else if (!std::strcmp(name, "document-format-supported")) {
        bool pdf = false;
        for (int i = 0; i < ippGetCount(a); ++i) {
            const char* f = ippGetString(a, i, nullptr);
            if (f && !std::strcmp(f, "application/pdf")) pdf = true;
        }
        // PDF is used whenever the queue lists it. A list without it selects PostScript.
        p.target = pdf ? PrintTarget::Pdf : PrintTarget::PostScript;
    }
}

// One queue per printer group of a CUPS-Get-Printers response.
std::vector<PRINTERDEVICE> QueuesOf(ipp_t* resp) {
    std::vector<PRINTERDEVICE> out;
    PRINTERDEVICE cur;
    bool open = false;
    auto close = [&] {
        if (open && !cur.name.empty()) {
            // The default medium is choosable even when the queue does not list it.
            PRINTERPAPER paper;
            // The default medium goes to the front of the list when it is missing, provided its
            // name can be interpreted.
            if (!HasPaper(cur, cur.paper) && PrinterPaperFromMediaName(cur.paper, &paper))
                cur.papers.insert(cur.papers.begin(), paper);
            out.push_back(cur);
        }
        open = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(resp); a; a = ippNextAttribute(resp)) {
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            close();
            continue;
        }
        if (!open) {
            // Each queue starts from a fresh description, so nothing carries over from the one
            // before.
            cur = PRINTERDEVICE();
            cur.port = kQueuePort;
            cur.paper = kA4;
            cur.margins = RECT{0, 0, 0, 0};
            open = true;
        }
        TakeAttribute(a, cur);
    }
    // The last queue may have no attribute after it, so it is closed here.
    close();
    return out;
}

// A read position within a block of memory that stays owned by the caller. ReadMemory keeps at
// from passing size.
struct MemoryIn {
    const unsigned char* data;
    size_t size, at;
};
ssize_t ReadMemory(void* ctx, ipp_uchar_t* buffer, size_t bytes) {
    auto* m = static_cast<MemoryIn*>(ctx);
    // Near the end fewer bytes are given than asked for, and then 0, which tells the reader that
    // the input is used up.
    const size_t n = std::min(bytes, m->size - m->at);
    std::memcpy(buffer, m->data + m->at, n);
    m->at += n;
    return static_cast<ssize_t>(n);
}

// Asks only for the attributes TakeAttribute understands. A failed request gives an empty list,
// the same as a scheduler without queues.
std::vector<PRINTERDEVICE> QueryQueues(http_t* http) {
    std::vector<PRINTERDEVICE> out;
    static const char* const kWanted[] = {"printer-name",           "media-default",
                                          "media-supported",        "media-col-default",
                                          "orientation-requested-default", "printer-resolution-default",
                                          "document-format-supported"};
    ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    // cupsDoRequest frees the request itself, so only the response is deleted here.
    ipp_t* resp = cupsDoRequest(http, req, "/");
    if (!resp) return out;
    out = QueuesOf(resp);
    ippDelete(resp);
    return out;
}

// Empty when the request fails or the scheduler has no default.
std::string QueryDefault(http_t* http) {
    ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    static const char* const kWanted[] = {"printer-name"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, kWanted);
    ipp_t* resp = cupsDoRequest(http, req, "/");
    std::string name;
    if (resp) {
        if (ipp_attribute_t* a = ippFindAttribute(resp, "printer-name", IPP_TAG_NAME))
            name = ippGetString(a, 0, nullptr);
        ippDelete(resp);
    }
    return name;
}

// The status of a response, with the scheduler's text for a failure.
bool Succeeded(ipp_t* resp, std::string* error) {
    // The successful IPP status codes are the lowest ones and end at this constant, so one
    // comparison covers them all, including success with warnings. A null response is a failure.
    if (resp && ippGetStatusCode(resp) <= IPP_STATUS_OK_EVENTS_COMPLETE) return true;
    // This text belongs to the latest request on the current thread, so Succeeded has to be called
    // before another request is made.
    const char* text = cupsLastErrorString();
    *error = text && *text ? text : "The print job was refused.";
    return false;
}

// Sends a finished file in two steps on one connection: Create-Job yields a job id, and
// Send-Document attaches the file to it. EndDoc runs this through the spooler and waits for it, so
// the result decides what EndDoc returns.
bool SendJob(const std::string& queue, PrintTarget target, const std::string& media, const std::string& file,
             const std::string& docName) {
    http_t* http = Connect();
    if (!http) {
        SetError("The print server cannot be reached.");
        return false;
    }
    char uri[1024];
    // Builds the printer's URI with the queue name escaped where a URI requires it.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.c_str());
    const std::string resource = "/printers/" + queue;
    std::string error;
    ipp_t* req = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, docName.empty() ? "Morvalen" : docName.c_str());
    // The paper the pages were laid out on.
    if (!media.empty()) ippAddString(req, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media.c_str());
    ipp_t* resp = cupsDoRequest(http, req, resource.c_str());
    bool ok = Succeeded(resp, &error);
    int job = 0;
    if (ok) {
        ipp_attribute_t* id = ippFindAttribute(resp, "job-id", IPP_TAG_INTEGER);
        job = id ? ippGetInteger(id, 0) : 0;
        // The second request refers to the job by its id, so an accepted job without a positive id
        // counts as a failure.
        if (job <= 0) ok = false, error = "The print server gave no job.";
    }
    ippDelete(resp);
    if (ok) {
        req = ippNewRequest(IPP_OP_SEND_DOCUMENT);
        ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
        ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     target == PrintTarget::PostScript ? "application/postscript" : "application/pdf");
        // Tells the scheduler that no more documents follow, so the job need not wait for another.
        ippAddBoolean(req, IPP_TAG_OPERATION, "last-document", 1);
        // Reads the file from disk while sending, so the file has to exist until this returns.
        resp = cupsDoFileRequest(http, req, resource.c_str(), file.c_str());
        ok = Succeeded(resp, &error);
        ippDelete(resp);
    }
    httpClose(http);
    // Success stores an empty text, which clears the message of an earlier failed job.
    SetError(ok ? std::string() : error);
    return ok;
}

}  // namespace

// Replaces the whole paper list of the file printers; an empty list brings back A4 alone. Papers
// without a name get the standard one for their size if libcups finds it. Names are looked up on a
// copy before the lock is taken.
void SetFilePrinterPapers(const std::vector<PRINTERPAPER>& papers) {
    std::vector<PRINTERPAPER> named = papers;
    for (PRINTERPAPER& p : named)
        if (p.name.empty() && p.width > 0 && p.height > 0)
            if (pwg_media_t* m = pwgMediaForSize(p.width, p.height)) p.name = m->pwg;
    std::lock_guard<std::mutex> lock(g_papersLock);
    g_filePapers = std::move(named);
}

// Leaves the output untouched on failure, and accepts a null output from a caller that only wants
// to test a name.
BOOL PrinterPaperFromMediaName(const std::string& name, PRINTERPAPER* out) {
    // The custom_min_ and custom_max_ names give the limits of a range of sizes, not a paper to
    // choose.
    if (name.empty() || name.rfind("custom_min_", 0) == 0 || name.rfind("custom_max_", 0) == 0) return FALSE;
    pwg_media_t* m = pwgMediaForPWG(name.c_str());
    const size_t last = name.rfind('_');
    if (!m || m->width <= 0 || m->length <= 0 || last == std::string::npos) return FALSE;
    // The size is what follows the last underscore: "iso_a4_210x297mm" gives "210x297mm".
    const std::string size = SizeText(name.substr(last + 1));
    if (size.empty()) return FALSE;
    if (out) {
        out->name = name;
        out->width = m->width;
        out->height = m->length;
        // A named size reads "A4  (210 x 297 mm)"; a custom one by its size.
        const bool custom = name.rfind("custom_", 0) == 0;
        out->label = !custom && m->ppd && *m->ppd ? std::string(m->ppd) + "  (" + size + ")" : size;
    }
    return TRUE;
}

// The file printers come first and are listed even when no scheduler answers. The queues are asked
// for anew on each call, so a call may wait for the network.
std::vector<PRINTERDEVICE> EnumPrinterDevices() {
    std::vector<PRINTERDEVICE> out{FilePrinter(kPdfFilePrinter, PrintTarget::Pdf),
                                   FilePrinter(kPsFilePrinter, PrintTarget::PostScript)};
    if (http_t* http = Connect()) {
        for (PRINTERDEVICE& q : QueryQueues(http)) out.push_back(std::move(q));
        httpClose(http);
    }
    return out;
}

PRINTERDEVICE GetDefaultPrinterDevice() {
    std::string name;
    if (http_t* http = Connect()) {
        name = QueryDefault(http);
        httpClose(http);
    }
    PRINTERDEVICE p;
    // The port is checked because the search meets the file printers first: a default queue
    // sharing one of their names would otherwise be mistaken for it.
    if (!name.empty() && FindPrinterDevice(name, &p) && p.port == kQueuePort) return p;
    return FilePrinter(kPdfFilePrinter, PrintTarget::Pdf);
}

// Builds the full list for each search and takes the first match. The output is left alone when
// nothing matches.
BOOL FindPrinterDevice(const std::string& name, PRINTERDEVICE* out) {
    for (PRINTERDEVICE& p : EnumPrinterDevices())
        if (p.name == name) {
            if (out) *out = p;
            return TRUE;
        }
    return FALSE;
}

// Reads a stored IPP response through the same QueuesOf step as a live one, without a connection.
std::vector<PRINTERDEVICE> PrinterDevicesFromIpp(const unsigned char* data, size_t size) {
    std::vector<PRINTERDEVICE> out;
    if (!data) return out;
    MemoryIn in{data, size, 0};
    ipp_t* resp = ippNew();
    ipp_state_t st;
    while ((st = ippReadIO(&in, ReadMemory, 1, nullptr, resp)) != IPP_STATE_DATA)
        if (st == IPP_STATE_ERROR || in.at >= in.size) break;
    // Input that ends early or is malformed does not reach the final state and gives an empty
    // list, not a partial one.
    if (st == IPP_STATE_DATA) out = QueuesOf(resp);
    ippDelete(resp);
    return out;
}

HDC CreatePrinterDeviceDC(const PRINTERDEVICE& p) {
    int w = p.paperWidth, h = p.paperHeight;
    RECT m = p.margins;
    if (p.orientation == 2) {
        std::swap(w, h);
        // Turns the margins with the paper: portrait top becomes left, right becomes top, bottom
        // becomes right and left becomes bottom. Margins of left 100, top 200, right 300 and
        // bottom 400 become 200, 300, 400 and 100.
        m = RECT{p.margins.top, p.margins.right, p.margins.bottom, p.margins.left};
    }
    HDC dc = CreatePrintDC(p.target, w, h, p.dpi, &m);
    // A file printer needs no spooler; its output path comes from the DOCINFO given to StartDoc. A
    // null DC is passed on as it is.
    if (!dc || p.port != kQueuePort) return dc;
    const std::string queue = p.name;
    const PrintTarget target = p.target;
    const std::string media = p.paper;
    // The values are captured by copy because the spooler runs at EndDoc, when the description
    // passed in may be gone.
    if (!SetPrintSpooler(dc, [queue, target, media](const std::string& file, const std::string& docName) {
            return SendJob(queue, target, media, file, docName);
        })) {
        DeleteDC(dc);
        return nullptr;
    }
    return dc;
}

// Returns a copy made under the lock, so a job sent from another thread cannot change the text
// while it is read.
std::string GetPrintErrorText() {
    std::lock_guard<std::mutex> lock(g_errorLock);
    return g_error;
}
