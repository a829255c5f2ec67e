// Pictures of OLE frames: a static OLE object in a compound file, made and
// read through libgsf. The file holds three streams:
// - "\1Ole": the OLE stream (version 0x02000001, the rest 0);
// - "\1CompObj": the user type "Picture (Enhanced Metafile)" and the
//   clipboard format 14 (enhanced metafile);
// - "\2OlePres000": the presentation: clipboard format 14, no target device,
//   aspect content, index -1, the extent in HIMETRIC, the metafile's size and
//   its bytes.
// The root storage has the class of static enhanced metafiles.
#include <cstring>
#include <mutex>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "platform/cadkit/cadkit.h"

namespace {

constexpr uint32_t kEnhMetaFile = 14;
// {00000319-0000-0000-C000-000000000046}, as stored (little-endian fields).
const unsigned char kClassEnhMetafile[16] = {0x19, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr size_t kPresHeader = 40;  // up to and with the data size

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void initGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // Damaged files are answered by the result; the library's own
        // complaints about them are not printed.
        for (const char* domain : {"libgsf:msole", "libgsf"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                              [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

bool writeChild(GsfOutfile* file, const char* name, const std::string& bytes) {
    GsfOutput* child = gsf_outfile_new_child(file, name, FALSE);
    if (!child) return false;
    bool ok = gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())) &&
              gsf_output_close(child);
    g_object_unref(child);
    return ok;
}

template <typename T>
struct Unref {
    T* p;
    ~Unref() {
        if (p) g_object_unref(p);
    }
};

}  // namespace

std::vector<unsigned char> odOleMakePicture(const std::vector<unsigned char>& emf, int himetricWidth,
                                            int himetricHeight) {
    initGsf();
    std::string ole;
    put32(ole, 0x02000001);
    for (int i = 0; i < 4; ++i) put32(ole, 0);

    std::string compObj;
    put32(compObj, 0xFFFE0001);
    put32(compObj, 0x00000A03);
    put32(compObj, 0xFFFFFFFF);
    compObj.append(reinterpret_cast<const char*>(kClassEnhMetafile), 16);
    const char type[] = "Picture (Enhanced Metafile)";
    put32(compObj, uint32_t(sizeof type));
    compObj.append(type, sizeof type);
    put32(compObj, 0xFFFFFFFF);
    put32(compObj, kEnhMetaFile);
    put32(compObj, 0);  // no reserved string

    std::string pres;
    put32(pres, 0xFFFFFFFF);
    put32(pres, kEnhMetaFile);
    put32(pres, 4);           // no target device
    put32(pres, 1);           // content
    put32(pres, 0xFFFFFFFF);  // index
    put32(pres, 0);           // advise flags
    put32(pres, 0);
    put32(pres, uint32_t(himetricWidth));
    put32(pres, uint32_t(himetricHeight));
    put32(pres, uint32_t(emf.size()));
    pres.append(reinterpret_cast<const char*>(emf.data()), emf.size());

    Unref<GsfOutput> sink{gsf_output_memory_new()};
    if (!sink.p) return {};
    GsfOutfile* file = gsf_outfile_msole_new(sink.p);
    if (!file) return {};
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file), kClassEnhMetafile);
    bool ok = writeChild(file, "\1Ole", ole) && writeChild(file, "\1CompObj", compObj) &&
              writeChild(file, "\2OlePres000", pres);
    ok = gsf_output_close(GSF_OUTPUT(file)) && ok;
    g_object_unref(file);
    if (!ok) return {};
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.p));
    gsf_off_t size = gsf_output_size(sink.p);
    if (!bytes || size <= 0) return {};
    return std::vector<unsigned char>(bytes, bytes + size);
}

bool odOleReadPicture(const unsigned char* data, size_t size, std::vector<unsigned char>& emf, int* himetricWidth,
                      int* himetricHeight) {
    emf.clear();
    if (!data || size < 512) return false;
    initGsf();
    Unref<GsfInput> input{gsf_input_memory_new(data, gsf_off_t(size), FALSE)};
    if (!input.p) return false;
    GError* err = nullptr;
    Unref<GsfInfile> file{gsf_infile_msole_new(input.p, &err)};
    if (err) g_error_free(err);
    if (!file.p) return false;
    Unref<GsfInput> pres{gsf_infile_child_by_name(file.p, "\2OlePres000")};
    if (!pres.p) return false;
    gsf_off_t length = gsf_input_size(pres.p);
    if (length < gsf_off_t(kPresHeader) || length > (gsf_off_t(1) << 30)) return false;
    const guint8* head = gsf_input_read(pres.p, kPresHeader, nullptr);
    if (!head) return false;
    unsigned char h[kPresHeader];
    std::memcpy(h, head, kPresHeader);
    if (get32(h) != 0xFFFFFFFF || get32(h + 4) != kEnhMetaFile || get32(h + 8) != 4) return false;
    uint32_t bytes = get32(h + 36);
    if (bytes == 0 || gsf_off_t(bytes) > length - gsf_off_t(kPresHeader)) return false;
    emf.resize(bytes);
    if (!gsf_input_read(pres.p, bytes, emf.data())) {
        emf.clear();
        return false;
    }
    if (himetricWidth) *himetricWidth = int(get32(h + 28));
    if (himetricHeight) *himetricHeight = int(get32(h + 32));
    return true;
}
