// The bridge between the process's clipboard store (platform/winapi/
// clipboard.h) and the X clipboard (the CLIPBOARD selection, through GTK).
//
// Offered to other programs when the store changes: the vector package as
// "application/x-morvalen-vector-package", the picture as "image/emf", a
// bitmap as "image/bmp" (a file header before the DIB) and "image/png" (made
// when asked for). Taken from another owner: its targets are read once, when
// the selection changes owner, and become the store's list of formats; the
// bytes are fetched only when the program reads a format. A PNG or BMP of
// another program becomes a DIB through the imaging kit, with its checks and
// its page cap; what it refuses is not pasted.
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display_impl.h"
#include "platform/imaging/imgkit.h"
#include "platform/winapi/clipboard.h"
#include "winapi.h"

namespace displaykit {
namespace {

constexpr const char* kPackageTarget = "application/x-morvalen-vector-package";
constexpr const char* kEmfTarget = "image/emf";
constexpr const char* kBmpTarget = "image/bmp";
constexpr const char* kPngTarget = "image/png";
// The registered name of the vector package format.
constexpr const char* kPackageFormatName = "Morvalen Vector Pakage V51";
// The imaging kit's PNG writer.
constexpr int kPngFormat = 75;
// The largest block taken from another program.
constexpr size_t kMaxForeignBytes = size_t{1} << 30;

UINT PackageFormat() { return RegisterClipboardFormat(kPackageFormatName); }

// A BMP file of a packed DIB: the 14-byte file header before it.
std::vector<BYTE> BmpOfDib(const std::vector<BYTE>& dib) {
    if (dib.size() < sizeof(BITMAPINFOHEADER)) return {};
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    const size_t colors = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount)) : 0;
    const uint64_t bits = 14 + uint64_t(h.biSize) + colors * 4;
    const uint64_t size = 14 + dib.size();
    if (size > 0xFFFFFFFFu || bits > size) return {};
    std::vector<BYTE> out(14);
    out[0] = 'B';
    out[1] = 'M';
    const uint32_t s = uint32_t(size), o = uint32_t(bits);
    std::memcpy(&out[2], &s, 4);
    std::memcpy(&out[10], &o, 4);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// The page of a packed DIB; false when the DIB does not hold one.
bool PageOfDib(const std::vector<BYTE>& dib, ImgPage& page) {
    if (dib.size() < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    if (h.biSize < sizeof h || h.biSize > dib.size()) return false;
    const int colors = h.biBitCount <= 8 ? int(h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 256) : (1u << h.biBitCount)) : 0;
    const size_t off = h.biSize + size_t(colors) * sizeof(RGBQUAD);
    if (off > dib.size()) return false;
    std::vector<RGBQUAD> palette(size_t(colors) + 1);
    if (colors) std::memcpy(palette.data(), dib.data() + h.biSize, size_t(colors) * sizeof(RGBQUAD));
    return page.FromDIB(h, colors ? palette.data() : nullptr, colors, dib.data() + off, dib.size() - off) ==
           IMG_SUCCESS;
}

std::vector<BYTE> PngOfDib(const std::vector<BYTE>& dib) {
    auto page = std::make_unique<ImgPage>();
    if (!PageOfDib(dib, *page)) return {};
    ImgPageList pages;
    if (pages.Insert(std::move(page)) < 0) return {};
    std::vector<BYTE> out;
    if (ImgSaveMemory(out, pages, kPngFormat, 0, 0) != IMG_SUCCESS) return {};
    return out;
}

// The DIB of an image file of another program (PNG, BMP, or any the kit
// reads); empty when it is refused.
std::vector<BYTE> DibOfImage(const std::vector<BYTE>& file) {
    ImgPage page;
    if (file.empty() || ImgLoadMemoryPage(file.data(), file.size(), 0, page) != IMG_SUCCESS) return {};
    std::vector<BYTE> dib;
    if (page.ToDIB(dib) != IMG_SUCCESS) return {};
    return dib;
}

class CClipboardBridge;
CClipboardBridge* g_bridge = nullptr;
// Counts the changes of the selection, so that a late answer to an older
// request for targets is dropped.
unsigned g_generation = 0;

class CClipboardBridge : public IClipboardBridge {
public:
    CClipboardBridge() {
        m_clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        m_owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        m_handler = g_signal_connect(m_clipboard, "owner-change", G_CALLBACK(&CClipboardBridge::OwnerChanged), this);
        m_previous = MorvalenSetClipboardBridge(this);
    }
    ~CClipboardBridge() override {
        MorvalenSetClipboardBridge(m_previous);
        g_signal_handler_disconnect(m_clipboard, m_handler);
        if (gtk_clipboard_get_owner(m_clipboard) == m_owner) gtk_clipboard_clear(m_clipboard);
        ++g_generation;
        g_object_unref(m_owner);
    }

    void OnStoreChanged() override {
        std::vector<GtkTargetEntry> targets;
        for (UINT f : MorvalenClipboardFormats()) {
            if (f == PackageFormat()) {
                targets.push_back({const_cast<gchar*>(kPackageTarget), 0, f});
            } else if (f == CF_ENHMETAFILE) {
                targets.push_back({const_cast<gchar*>(kEmfTarget), 0, f});
            } else if (f == CF_DIB) {
                targets.push_back({const_cast<gchar*>(kBmpTarget), 0, f});
                targets.push_back({const_cast<gchar*>(kPngTarget), 0, f | kPngFlag});
            }
        }
        ++g_generation;
        if (targets.empty()) {
            if (gtk_clipboard_get_owner(m_clipboard) == m_owner) gtk_clipboard_clear(m_clipboard);
            return;
        }
        gtk_clipboard_set_with_owner(m_clipboard, targets.data(), guint(targets.size()), &CClipboardBridge::Get,
                                     &CClipboardBridge::Clear, m_owner);
    }

    bool Owns() const { return gtk_clipboard_get_owner(m_clipboard) == m_owner; }

    // The owner's targets read now, waiting for its answer.
    bool ReadOwnerFormats() {
        if (Owns()) return false;
        GdkAtom* atoms = nullptr;
        gint n = 0;
        ++g_generation;
        const bool answered = gtk_clipboard_wait_for_targets(m_clipboard, &atoms, &n);
        MorvalenClipboardTakeForeign(answered ? FormatsOf(atoms, n) : std::vector<UINT>{});
        g_free(atoms);
        return answered;
    }

    // A running clipboard manager is asked to save what is offered (the call
    // returns once it has answered, or after the toolkit's time-out); true
    // when it fetched a block of it meanwhile, or has taken the clipboard
    // over. A manager takes the clipboard over when its owner goes away.
    bool StoreWithManager() {
        if (!Owns() || !gdk_display_supports_clipboard_persistence(gdk_display_get_default())) return false;
        const unsigned served = s_served;
        gtk_clipboard_set_can_store(m_clipboard, nullptr, 0);
        gtk_clipboard_store(m_clipboard);
        return s_served != served || !Owns();
    }

    BOOL FetchForeign(UINT format, std::vector<BYTE>& bytes) override {
        if (format == CF_DIB) {
            for (const char* target : {kPngTarget, kBmpTarget, "image/x-bmp"}) {
                std::vector<BYTE> file;
                if (!Fetch(target, file)) continue;
                bytes = DibOfImage(file);
                return !bytes.empty();
            }
            return FALSE;
        }
        if (format == CF_ENHMETAFILE) return Fetch(kEmfTarget, bytes);
        if (format == PackageFormat()) return Fetch(kPackageTarget, bytes);
        return FALSE;
    }

private:
    static constexpr guint kPngFlag = 0x80000000u;

    // The formats of another owner's targets.
    static std::vector<UINT> FormatsOf(GdkAtom* atoms, gint n) {
        std::vector<UINT> formats;
        for (gint i = 0; i < n; ++i) {
            gchar* name = gdk_atom_name(atoms[i]);
            const std::string t = name ? name : "";
            g_free(name);
            if (t == kPackageTarget) formats.push_back(PackageFormat());
            else if (t == kEmfTarget) formats.push_back(CF_ENHMETAFILE);
            else if (t == kPngTarget || t == kBmpTarget || t == "image/x-bmp") formats.push_back(CF_DIB);
        }
        return formats;
    }

    static void OwnerChanged(GtkClipboard* clipboard, GdkEvent*, gpointer self) {
        auto* b = static_cast<CClipboardBridge*>(self);
        if (gtk_clipboard_get_owner(clipboard) == b->m_owner) return;
        // Another owner: nothing of ours is offered any longer; its targets
        // are read once and kept as the store's formats.
        MorvalenClipboardTakeForeign({});
        gtk_clipboard_request_targets(clipboard, &CClipboardBridge::TargetsArrived,
                                      GUINT_TO_POINTER(++g_generation));
    }

    static void TargetsArrived(GtkClipboard* clipboard, GdkAtom* atoms, gint n, gpointer ticket) {
        // A later change, or the bridge's end, makes this answer stale.
        if (!g_bridge || GPOINTER_TO_UINT(ticket) != g_generation) return;
        if (gtk_clipboard_get_owner(clipboard) == g_bridge->m_owner) return;
        MorvalenClipboardTakeForeign(FormatsOf(atoms, n));
    }

    static void Get(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer) {
        const UINT format = info & ~kPngFlag;
        std::vector<BYTE> bytes;
        if (!MorvalenClipboardBytes(format, bytes)) return;
        if (format == CF_DIB) bytes = (info & kPngFlag) ? PngOfDib(bytes) : BmpOfDib(bytes);
        if (bytes.empty()) return;
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, bytes.data(),
                               gint(bytes.size()));
        ++s_served;
    }
    // The blocks handed to other programs.
    static inline unsigned s_served = 0;
    static void Clear(GtkClipboard*, gpointer) {}

    bool Fetch(const char* target, std::vector<BYTE>& bytes) {
        GtkSelectionData* data = gtk_clipboard_wait_for_contents(m_clipboard, gdk_atom_intern(target, FALSE));
        if (!data) return false;
        const gint n = gtk_selection_data_get_length(data);
        const guchar* p = gtk_selection_data_get_data(data);
        const bool ok = n > 0 && p && size_t(n) <= kMaxForeignBytes;
        if (ok) bytes.assign(p, p + n);
        gtk_selection_data_free(data);
        return ok;
    }

    GtkClipboard* m_clipboard = nullptr;
    GObject* m_owner = nullptr;
    gulong m_handler = 0;
    IClipboardBridge* m_previous = nullptr;
};

}  // namespace

void StartClipboardBridge() {
    if (!g_bridge) g_bridge = new CClipboardBridge;
}

bool ClipboardBridgeOwns() { return g_bridge && g_bridge->Owns(); }

bool ReadClipboardOwnerFormats() { return g_bridge && g_bridge->ReadOwnerFormats(); }

bool StoreClipboardWithManager() { return g_bridge && g_bridge->StoreWithManager(); }

void StopClipboardBridge() {
    delete g_bridge;
    g_bridge = nullptr;
}

}  // namespace displaykit
