/*
 * Turns raster pixels into vector entities, in one pass over the ink as it stands or in one pass
 * per chosen palette colour. RunVectorize hands the run to Passes and reports the outcome as
 * status text; Pass does a single trace and vectorisation. Colour passes rewrite the raster's
 * palette, laysep and the current layer, which a CRunState on the stack puts back when Passes
 * returns.
 */
#include "vectorize/dialogs/vectorizerun.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "afxfile.h"
#include "afxwin.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizehost.h"
#include "winapi.h"

namespace {

constexpr UINT IDS_CANCELLED = 17844;  // "Operation cancelled by user"
constexpr UINT IDS_CREATED = 17845;    // "The tracing created %s new entities"

// Puts laysep, the palette and the current layer back however the run ends.
class CRunState {
public:
    CRunState(CRaster* raster, CQZVdb* vdb, CVSettings* settings)
        : m_raster(raster), m_vdb(vdb), m_settings(settings) {
        m_laysep = settings->laysep;
        m_count = raster->GetPaletteEntries(m_palette.data());
        m_layer = vdb->m_nCurLayer;
    }
    ~CRunState() {
        m_settings->laysep = m_laysep;
        // A count of 0 means that no palette was read, so there is nothing to write back.
        if (m_count > 0) m_raster->SetPaletteEntries(m_palette.data());
        m_vdb->m_nCurLayer = m_layer;
    }
    CRunState(const CRunState&) = delete;
    CRunState& operator=(const CRunState&) = delete;
    const std::array<RGBQUAD, 256>& Palette() const { return m_palette; }

private:
    CRaster* m_raster;
    CQZVdb* m_vdb;
    CVSettings* m_settings;
    std::array<RGBQUAD, 256> m_palette{};
    int m_count = 0;
    int m_laysep = 0;
    short m_layer = 0;
};

// One trace and vectorisation of the raster's current ink: the number of
// entities, or -1.
int Pass(CRaster* raster, const CVectorizeRun& run) {
    std::unique_ptr<CMemFile> traced(raster->Trace(run.region, run.settings));
    if (!traced) return -1;
    const CSize size = raster->GetSize();
    // The height goes before the width here.
    const int result = run.vdb->Vectorize(traced.get(), run.settings, size.cy, size.cx);
    return result < 0 ? -1 : result;
}

int Passes(const CVectorizeRun& run, CRaster* raster) {
    if (!run.colors || run.colors->IsEmpty()) return Pass(raster, run);
    CRunState state(raster, run.vdb, run.settings);
    run.settings->laysep = 0;
    std::vector<std::pair<CString, int>> passes;
    for (POSITION pos = run.colors->GetStartPosition(); pos;) {
        CString name;
        void* value = nullptr;
        run.colors->GetNextAssoc(pos, name, value);
        passes.emplace_back(name, static_cast<int>(reinterpret_cast<intptr_t>(value)));
    }
    // The vector now drives the loop, in the order the map gave its entries, which need not be
    // that of the dialog's list.
    run.colors->RemoveAll();
    int total = 0;
    for (const auto& [name, index] : passes) {
        if (index < 0 || index > 255) return -1;
        // The layer colour comes from the saved palette, since the raster's own is black and white
        // from the first pass on.
        const RGBQUAD& q = state.Palette()[index];
        run.vdb->m_nCurLayer = static_cast<short>(run.vdb->FindOrAddLayer(name, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), 1));
        run.vdb->m_crCurColor = static_cast<COLORREF>(-1);
        // Only this colour is ink.
        std::array<RGBQUAD, 256> single;
        single.fill(RGBQUAD{255, 255, 255, 255});
        // With index 3, entry 3 is black and the other 255 are white, so pixels of value 3 alone
        // count as ink.
        single[index] = RGBQUAD{0, 0, 0, 0};
        raster->SetPaletteEntries(single.data());
        const int n = Pass(raster, run);
        if (n < 0) return -1;
        total += n;
    }
    return total;
}

}  // namespace

int RunVectorize(const CVectorizeRun& run) {
    // A press of Escape before the run does not cancel it.
    GetAsyncKeyState(VK_ESCAPE);
    // A null raster, database or set leaves -1 and is reported like a cancelled run.
    int result = -1;
    if (run.raster && run.vdb && run.settings) result = Passes(run, run.raster);
    IVectorizeHost& host = GetVectorizeHost();
    if (result < 0) {
        host.SetStatusTextId(IDS_CANCELLED);
        return -1;
    }
    CString count, text;
    count.Format("%d", result);
    text.Format(AfxLoadStringOr(IDS_CREATED, "The tracing created %s new entities").GetString(), count.GetString());
    host.SetStatusText(text);
    return result;
}
