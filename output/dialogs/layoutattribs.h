// CDLayoutAttribs: the modal "Layout attribute" dialog (template 620) that
// fills in the attribute values of a paper layout. The grid (1329, the UI
// kit's grid) lists one row per attribute text: its text as the description
// and, in the second column, the value typed into the cell.
// On OK the array is replaced by new texts, copies of the attribute texts
// with the typed values, attached to the vector database (m_pVdb, else the
// active document's). The texts given are not owned by the dialog and are
// left as they are; the new ones belong to the caller. Cancel keeps the
// array as given.
#pragma once

#include <vector>

#include "common/dialogs/dlgcolor.h"
#include "platform/uikit/gridctrl.h"

class CEntityText;
class CQZVdb;

class CDLayoutAttribs : public CProgramDialog {
    DECLARE_DYNAMIC(CDLayoutAttribs)
public:
    enum { IDD = 620 };
    enum { IDC_GRID = 1329 };
    explicit CDLayoutAttribs(CWnd* parent = nullptr);

    std::vector<CEntityText*> m_texts;
    CQZVdb* m_pVdb = nullptr;
    CBCGPGridCtrl m_grid;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

AFX_DLGTEMPLATE LayoutAttribsTemplate();
