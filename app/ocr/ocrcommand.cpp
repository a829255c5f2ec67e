/*
 * Links the text recognition sheet into the chain of view dialogs through one static object, which
 * RegisterOcrSheet puts in front, gives new settings or takes out again.
 */
#include "app/ocr/ocrcommand.h"

#include "app/ocr/ocrsheet.h"
#include "view/viewdialogs.h"

namespace {

// The text recognition sheet, in front of the dialogs registered before it.
class COcrViewDialogs : public CChainedViewDialogs {
public:
    void RunOcrSheet(CQentXPView* view) override {
        if (!m_pSettings || !view) return;
        CDOcrPropertySheet sheet(view, *m_pSettings);
        sheet.DoModal();
    }

    CDefault* m_pSettings = nullptr;
};

COcrViewDialogs g_ocr;
bool g_registered = false;

}  // namespace

void RegisterOcrSheet(CDefault* settings) {
    if (!settings) {
        if (g_registered) SetViewDialogs(g_ocr.m_pNext);
        g_registered = false;
        g_ocr.m_pSettings = nullptr;
        g_ocr.m_pNext = nullptr;
        return;
    }
    g_ocr.m_pSettings = settings;
    // Linked only once: a second call just changes the settings, as linking again would make g_ocr
    // its own successor.
    if (!g_registered) g_ocr.m_pNext = SetViewDialogs(&g_ocr);
    g_registered = true;
}
