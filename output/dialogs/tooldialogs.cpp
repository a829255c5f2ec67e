#include "output/dialogs/tooldialogs.h"

#include "output/dialogs/measuredlg.h"
#include "output/dialogs/textingdlg.h"
#include "view/tools/tooldialogs.h"

namespace {

class COutputToolDialogs : public IToolDialogs {
public:
    void ShowArea(CAreaReadout& values) override {
        CDArea dlg;
        dlg.m_dArea = values.area;
        dlg.m_dPerimeter = values.perimeter;
        dlg.m_dWidth = values.width;
        dlg.m_dHeight = values.height;
        dlg.m_nCount = values.count;
        dlg.m_bKeep = values.keep;
        dlg.DoModal();
        values.keep = dlg.m_bKeep;
    }
    void ShowLength(double millimetres) override {
        CDLength dlg;
        dlg.m_dLength = millimetres;
        dlg.DoModal();
    }
    BOOL ShowTexting(CString& text) override {
        CDTexting dlg;
        dlg.m_strText = text;
        if (dlg.DoModal() != IDOK) return FALSE;
        text = dlg.m_strText;
        return TRUE;
    }
};

COutputToolDialogs g_dialogs;

}  // namespace

void RegisterToolDialogs() { SetToolDialogs(&g_dialogs); }
