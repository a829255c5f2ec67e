// The layer description dialogs and the ".lst" writer.
//
// CDDwgLayDesc ("Current description file", template 394) edits the layer
// sheet's table of DWG layer descriptions in place: "New" adds "NEW_LAYER"
// once, "Delete" removes the selected row, "Edit..." changes a row through
// CDDEditlaydesc, and "Save..." writes the rows, top first, as a ".lst" file
// whose path becomes the setting "DWGLayerDescFile". There is no Cancel: the
// table keeps every change.
//
// CDDEditlaydesc ("Edit description", template 395) edits one name and its
// description.
#pragma once

#include <utility>
#include <vector>

#include "common/dialogs/dlgcolor.h"
#include "vector/dialogs/layersheet.h"

using CLayerDescriptionRows = std::vector<std::pair<CString, CString>>;

// The text of a ".lst" file: ten comment lines, then "name|description" for
// every row in order, each line ended by CR LF.
std::string LayerDescriptionFileText(const CLayerDescriptionRows& rows);
// Writes the file whole through a temporary file in its folder (synced, then
// renamed over it), so that a failure keeps the old file. An empty text on
// success, else why it failed.
CString WriteLayerDescriptionFile(const CString& path, const CLayerDescriptionRows& rows);

class CDDEditlaydesc : public CProgramDialog {
    DECLARE_DYNAMIC(CDDEditlaydesc)
public:
    enum { IDD = 395 };
    enum { IDC_NAME = 1140, IDC_DESCRIPTION = 1141 };
    explicit CDDEditlaydesc(CWnd* parent = nullptr);

    CString m_strName, m_strDescription;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CDDwgLayDesc : public CProgramDialog {
    DECLARE_DYNAMIC(CDDwgLayDesc)
public:
    enum { IDD = 394 };
    enum { IDC_PATH = 1140, IDC_LIST = 1255, IDC_EDIT = 1256, IDC_NEW = 1257, IDC_DELETE = 1258, IDC_SAVE = 1254 };
    enum { IDS_LST_FILTER = 6, IDS_LAYER_NAME = 17863, IDS_LAYER_DESCRIPTION = 17883 };
    static constexpr const char* kNewLayer = "NEW_LAYER";

    explicit CDDwgLayDesc(CLayerDescriptions* table, CWnd* parent = nullptr);

    CListCtrl m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnNew();
    afx_msg void OnDelete();
    afx_msg void OnEdit();
    afx_msg void OnSave();
    DECLARE_MESSAGE_MAP()

private:
    int Selected() const;
    void Select(int row);
    CLayerDescriptions* m_pTable;
};

AFX_DLGTEMPLATE DwgLayDescTemplate();
AFX_DLGTEMPLATE EditLayDescTemplate();
