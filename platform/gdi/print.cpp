// Print DCs: drawing goes to a PDF, PostScript or SVG file through cairo. The
// device is the printable area of the paper at the DC's resolution; the file
// is written through an AtomicFile and replaces its target at EndDoc.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/gdi_impl.h"
#include "platform/gdi/printers_impl.h"

namespace morvalen::gdi {
namespace {

// The output side of a print DC. Start opens the file and the cairo surface, Finish completes and
// commits them, and Abort throws them away. The surface and cr exist only between Start and one of
// the other two, so a null cr means that no document is open.
class FileOut : public VectorOut {
public:
    PrintTarget target = PrintTarget::Pdf;
    double paperW = 0, paperH = 0;  // points
    int dpi = 300;
    int offX = 0, offY = 0;  // device pixels
    // The surface's write callback holds this member's address, so the object must not move while
    // a surface is open.
    morvalen::winapi::AtomicFile file;  // the output until EndDoc commits it
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool pageOpen = false;
    // A queue's DC: the file goes to spoolFile (in the private folder
    // spoolDir) and is handed to spool at EndDoc, then removed.
    PrintSpooler spool;
    std::string spoolDir, spoolFile, docName;

    ~FileOut() override {
        // A document still open when the DC goes away is discarded, not committed. The folder
        // comes last because rmdir removes only an empty one.
        Abort();
        if (!spoolDir.empty()) rmdir(spoolDir.c_str());
    }

    cairo_t* Cr() override { return cr; }

    bool Start(const char* out) {
        // An open surface means a document is in progress, and a second one is refused.
        if (!out || !*out || surface) return false;
        if (!file.Open(out)) return false;
        switch (target) {
        case PrintTarget::Pdf:
            surface = cairo_pdf_surface_create_for_stream(WriteToAtomicFile, &file, paperW, paperH);
            break;
        case PrintTarget::PostScript:
            surface = cairo_ps_surface_create_for_stream(WriteToAtomicFile, &file, paperW, paperH);
            break;
        case PrintTarget::Svg:
            surface = cairo_svg_surface_create_for_stream(WriteToAtomicFile, &file, paperW, paperH);
            break;
        }
        // Cairo reports a failed creation through the status of the returned surface, and Abort
        // releases that surface along with the file.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            Abort();
            return false;
        }
        cr = cairo_create(surface);
        Reset();
        return true;
    }

    // Makes one drawing unit one device pixel and puts the origin at the corner of the printable
    // area. At 300 dpi a pixel is 72 / 300 = 0.24 points, so an offset of 59 pixels starts 14.16
    // points in. The translation follows the scale because the offsets are in pixels.
    void Reset() {
        cairo_identity_matrix(cr);
        cairo_scale(cr, 72.0 / dpi, 72.0 / dpi);
        cairo_translate(cr, offX, offY);
    }

    bool Finish() {
        if (!surface) return false;
        cairo_destroy(cr);
        cr = nullptr;
        // Finishing writes out what cairo still holds, so the status is read after it and the
        // commit comes later still. Otherwise a late write error would be missed.
        cairo_surface_finish(surface);
        bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        surface = nullptr;
        if (!ok) {
            file.Discard();
            return false;
        }
        if (!file.Commit()) return false;
        if (!spool) return true;
        // The spooler gets the committed file by name and must be done with it on return, as it is
        // removed whether or not the job was accepted.
        const bool sent = spool(spoolFile, docName);
        std::remove(spoolFile.c_str());
        return sent;
    }

    // Works in any state, including after Finish or before Start. The surface is finished before
    // the file is discarded, since finishing may still write to it.
    void Abort() {
        if (cr) cairo_destroy(cr);
        cr = nullptr;
        if (surface) {
            cairo_surface_finish(surface);
            cairo_surface_destroy(surface);
        }
        surface = nullptr;
        file.Discard();
    }
};

// Null for a missing DC or one of another kind, which is how the functions below reject foreign
// handles.
FileOut* OutOf(Dc* d) { return d && d->kind == DcKind::Print ? static_cast<FileOut*>(d->vec.get()) : nullptr; }

}  // namespace
}  // namespace morvalen::gdi

using namespace morvalen::gdi;

// Paper and margins are in hundredths of a millimetre. A4 width 21000 is 595.28 points, or 2480
// pixels at 300 dpi; margins of 500 take 59 pixels on each side and leave 2362 to draw on.
HDC CreatePrintDC(PrintTarget target, int paperWidth, int paperHeight, int dpi, const RECT* margins) {
    if (paperWidth <= 0 || paperHeight <= 0 || dpi < 72 || dpi > 4800) return nullptr;
    auto* d = new Dc(DcKind::Print);
    auto out = std::make_unique<FileOut>();
    out->target = target;
    out->paperW = paperWidth / 2540.0 * 72;
    out->paperH = paperHeight / 2540.0 * 72;
    out->dpi = dpi;
    auto px = [&](double hundredthMm) { return static_cast<int>(hundredthMm / 2540.0 * dpi + 0.5); };
    RECT m = margins ? *margins : RECT{0, 0, 0, 0};
    d->physW = px(paperWidth);
    d->physH = px(paperHeight);
    d->offX = out->offX = px(m.left);
    d->offY = out->offY = px(m.top);
    // Margins that use up the whole paper still leave a device one pixel wide and high.
    d->devW = std::max(1, d->physW - px(m.left) - px(m.right));
    d->devH = std::max(1, d->physH - px(m.top) - px(m.bottom));
    d->dpiX = d->dpiY = dpi;
    d->devBpp = 24;
    d->vec = std::move(out);
    // Nothing is drawn before StartDoc: drawing needs the surface.
    return d->Handle<HDC>();
}

// The private folder (mode 0700) and file a queue's job is spooled to.
static bool MakeSpoolFile(FileOut* o) {
    // A later document on the same DC reuses the folder and file name.
    if (!o->spoolDir.empty()) return true;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvalen-spool-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in
    // a null character.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return false;
    o->spoolDir = buf.data();
    o->spoolFile = o->spoolDir + (o->target == PrintTarget::PostScript ? "/job.ps" : "/job.pdf");
    return true;
}

int StartDoc(HDC h, const DOCINFO* di) {
    FileOut* o = OutOf(DcFromHandle(h));
    if (!o || !di) return 0;
    // With a spooler set, the output name in the DOCINFO is ignored and the job goes to the
    // private file.
    if (o->spool) {
        if (!MakeSpoolFile(o)) return 0;
        o->docName = di->lpszDocName ? di->lpszDocName : "";
        return o->Start(o->spoolFile.c_str()) ? 1 : 0;
    }
    return o->Start(di->lpszOutput) ? 1 : 0;
}

BOOL SetPrintSpooler(HDC h, PrintSpooler spool) {
    FileOut* o = OutOf(DcFromHandle(h));
    // Refused while a document is open, because Finish would then hand over a spool file that
    // StartDoc had not prepared.
    if (!o || o->surface || !spool) return FALSE;
    o->spool = std::move(spool);
    return TRUE;
}

int StartPage(HDC h) {
    FileOut* o = OutOf(DcFromHandle(h));
    if (!o || !o->cr || o->pageOpen) return 0;
    o->pageOpen = true;
    // The cairo context lives on from page to page, so the transformation left by the previous
    // page is replaced.
    o->Reset();
    return 1;
}

int EndPage(HDC h) {
    FileOut* o = OutOf(DcFromHandle(h));
    if (!o || !o->cr || !o->pageOpen) return 0;
    cairo_show_page(o->cr);
    o->pageOpen = false;
    return 1;
}

int EndDoc(HDC h) {
    FileOut* o = OutOf(DcFromHandle(h));
    if (!o || !o->cr) return 0;
    // A page left open is completed first so that its drawing reaches the file.
    if (o->pageOpen) EndPage(h);
    return o->Finish() ? 1 : 0;
}

int AbortDoc(HDC h) {
    FileOut* o = OutOf(DcFromHandle(h));
    if (!o) return 0;
    o->Abort();
    o->pageOpen = false;
    return 1;
}
