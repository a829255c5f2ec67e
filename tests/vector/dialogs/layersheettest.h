// Doubles for the layer sheet: a document with a database, CAD layers behind
// a cursor, and the dialogs of other parts of the program; a fixture that
// answers message boxes and checks that no window outlives a test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "vector/entline.h"
#include "vector/layer.h"
#include "vector/dialogs/layersheet.h"
#include "raster/traster.h"
#include "vector/vdb.h"

// Replaces the document that the sheet works on, and supplies the helpers that act as its user.
// FakeLayerHost keeps its state in public fields: a test sets some before opening the sheet and
// reads the counters and the log afterwards. Its cursor writes straight into the host's layer
// vector. DriveModal must be called before DoModal, and the click helpers belong inside its steps,
// when the windows exist.
struct CadLayer {
    CString name;
    COLORREF color;
    BOOL visible;
};

// Starts on the first layer, so it is usable before Next. It holds plain pointers into the host
// and must not outlive it.
class FakeCursor : public ICadLayerCursor {
public:
    FakeCursor(std::vector<CadLayer>* layers, std::vector<CString>* log) : layers_(layers), log_(log) {}
    CString GetName() const override { return (*layers_)[i_].name; }
    COLORREF GetColor() const override { return (*layers_)[i_].color; }
    BOOL IsVisible() const override { return (*layers_)[i_].visible; }
    // Logs the call even when the value stays the same, so a test can count the layers that were
    // set.
    void SetVisible(BOOL v) override {
        (*layers_)[i_].visible = v;
        log_->push_back((*layers_)[i_].name + (v ? " on" : " off"));
    }
    // With four layers it returns TRUE three times; after FALSE the index is past the end and the
    // getters must not be called.
    BOOL Next() override { return ++i_ < layers_->size(); }

private:
    std::vector<CadLayer>* layers_;
    std::vector<CString>* log_;
    size_t i_ = 0;
};

class FakeLayerHost : public ILayerSheetHost {
public:
    FakeLayerHost() = default;
    int GetDocKind() const override { return kind; }
    CQZVdb* GetVdb() override { return &vdb; }
    // An empty drawing gives a null cursor, because a FakeCursor needs a first layer to stand on.
    std::unique_ptr<ICadLayerCursor> FirstCadLayer() override {
        if (cad.empty()) return nullptr;
        return std::make_unique<FakeCursor>(&cad, &switched);
    }
    CRect GetCadLayoutRect() override { return layout; }
    void ResetCadViews() override { ++resets; }
    CTRaster* GetRaster() override { return &raster; }
    int GetViewTool() override { return tool; }
    void SetViewTool(int t) override { tool = t; }
    void UpdateAllViews() override { ++updates; }
    void ResetSelectionInfo() override { ++selectionResets; }
    BOOL EditLayer(CString& name, COLORREF& color) override {
        if (!editAnswer) return FALSE;
        name = editName;
        color = editColor;
        return TRUE;
    }
    void EditLayerDescriptions(CLayerDescriptions& d) override { d = editedDescriptions; }

    // Layers with these numbers, names and colours (layer 0 replaced).
    void SetLayers(std::vector<std::tuple<int, CString, COLORREF, int>> layers) {
        // The map stores bare pointers, so the layers are deleted before RemoveAll drops the
        // entries. The current layer number is left alone.
        for (POSITION p = vdb.m_pLayers->GetStartPosition(); p;) {
            WORD k;
            CObject* o;
            vdb.m_pLayers->GetNextAssoc(p, k, o);
            delete o;
        }
        vdb.m_pLayers->RemoveAll();
        // The numbers must differ, since a second SetAt on a key would lose the first CLayer.
        for (auto& [n, name, c, status] : layers) vdb.m_pLayers->SetAt(static_cast<WORD>(n), new CLayer(name, c, status));
    }

    CQZVdb vdb;
    int kind = 1;
    std::vector<CadLayer> cad;
    std::vector<CString> switched;
    CRect layout;
    int resets = 0, updates = 0, selectionResets = 0, tool = 0;
    CTRaster raster;
    BOOL editAnswer = FALSE;
    CString editName;
    COLORREF editColor = 0;
    CLayerDescriptions editedDescriptions;
};

class LayerSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxClearModalDrivers();
        // The hook captures this fixture, so TearDown has to remove it.
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return IDOK;
        });
        CLayerPropertyPage2::s_strLastFile.Empty();
    }
    void TearDown() override {
        // Pending messages run first, so that windows still closing are not counted as left over.
        AfxPumpAll();
        AfxSetMessageBoxHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        // After reporting, destroys what remains, so one failure does not spread to the next test.
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
        CLayerPropertyPage2::s_strLastFile.Empty();
    }
    std::vector<std::string> boxes;
};

// Runs the steps one per idle turn of the next modal loop.
inline void DriveModal(std::vector<std::function<void(CWnd*)>> steps) {
    // Steps and position are shared, so copies of the driver continue at the same place. The
    // position advances before a step runs, so a nested modal loop would not repeat it.
    auto shared = std::make_shared<std::vector<std::function<void(CWnd*)>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    AfxPushModalDriver([shared, next](CWnd* dlg) {
        if (*next >= shared->size()) return false;
        (*shared)[(*next)++](dlg);
        return true;
    });
}

// A click on an item's state image: left half (visibility) or right half (current marker).
inline void ClickState(CListCtrl& list, int item, bool rightHalf) {
    CRect r;
    ASSERT_TRUE(list.GetItemRect(item, &r, LVIR_BOUNDS));
    AfxUserListClick(&list, CPoint(rightHalf ? 20 : 4, r.top + 2));
}
inline void Press(CWnd* page, int id) { AfxUserClick(page->GetDlgItem(id)); }
inline void PressOK(CWnd* sheet) { AfxUserClick(sheet->GetDlgItem(IDOK)); }
