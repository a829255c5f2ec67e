// The view's edit commands on the clipboard: what Copy and Cut put there,
// what Paste makes of it, and Delete.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/crgn.h"
#include "platform/gdi/emf.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/clipboard.h"
#include "platform/winapi/globalmem.h"
#include "tests/view/vecdoctest.h"
#include "vector/entityset.h"
#include "vector/entpoly.h"
#include "vector/entbezier.h"
#include "vector/entline.h"
#include "vector/entwmf.h"
#include "vector/vclipboard.h"
#include "view/tools/pastetool.h"
#include "view/tools/rasarrow.h"
#include "winapi.h"

namespace {

UINT PackageFormat() { return RegisterClipboardFormat(kVectorPackageFormat); }

void EmptyTheClipboard() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// What is on the clipboard: the formats asked about.
struct Held {
    bool package, dib, picture;
    bool operator==(const Held&) const = default;
};
Held WhatIsHeld() {
    return {IsClipboardFormatAvailable(PackageFormat()) != 0, IsClipboardFormatAvailable(CF_DIB) != 0,
            IsClipboardFormatAvailable(CF_ENHMETAFILE) != 0};
}
std::ostream& operator<<(std::ostream& os, const Held& h) {
    return os << "package " << h.package << ", dib " << h.dib << ", picture " << h.picture;
}

// The header and description of the picture on the clipboard.
struct Picture {
    ENHMETAHEADER head{};
    std::string description;
};
bool ReadPicture(Picture& out) {
    if (!OpenClipboard(nullptr)) return false;
    HENHMETAFILE emf = reinterpret_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    std::vector<BYTE> bits(emf ? GetEnhMetaFileBits(emf, 0, nullptr) : 0);
    if (emf) GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
    CloseClipboard();
    if (bits.size() < sizeof out.head) return false;
    std::memcpy(&out.head, bits.data(), sizeof out.head);
    for (DWORD i = 0; i < out.head.nDescription; ++i) {
        const char16_t c = static_cast<char16_t>(bits[out.head.offDescription + 2 * i] |
                                                 bits[out.head.offDescription + 2 * i + 1] << 8);
        out.description.push_back(c ? static_cast<char>(c) : '|');
    }
    return true;
}

class ClipboardTest : public VecDocTest {
protected:
    void SetUp() override {
        VecDocTest::SetUp();
        EmptyTheClipboard();
    }
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        VecDocTest::TearDown();
    }
    CQZVdb* Vdb() const { return doc.m_pVdb; }
    CEntitySet* Selection() const { return doc.m_pVdb->GetSelection(); }
    // Selects every entity with the vector selection tool.
    void SelectAllVectors() {
        if (Tool()->GetToolId() != kToolVecArrow) view->SetTool(kToolVecArrow);
        view->OnEditSelectAll();
        ASSERT_NE(Selection(), nullptr);
    }
    // A raster selection of a pixel rectangle with the raster selection tool.
    void SelectPixels(int l, int t, int r, int b) {
        // (choosing the current tool again leaves it)
        if (Tool()->GetToolId() != kToolRasArrow) view->SetTool(kToolRasArrow);
        delete doc.m_pRasterSel;
        doc.m_pRasterSel = new CRgn;
        doc.m_pRasterSel->CreateRectRgn(l, t, r, b);
    }
    // Every message box is answered; its texts are kept.
    void AnswerBoxes(int answer) {
        AfxSetMessageBoxHook([this, answer](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return answer;
        });
    }
    std::vector<std::string> boxes;
};

TEST_F(ClipboardTest, CopyOfVectorsHoldsThePackageBesideAPictureOfTheSelectionBox) {
    // Two lines spanning 40 x 20 mm from (20 mm, 30 mm); their box with the
    // margin of a device pixel, on whole raster pixels of 300 dpi.
    Vdb()->AddLine(20 * kMm, 30 * kMm, 60 * kMm, 30 * kMm, FALSE, nullptr);
    Vdb()->AddLine(20 * kMm, 50 * kMm, 60 * kMm, 50 * kMm, FALSE, nullptr);
    SelectAllVectors();
    RECT box{};
    Selection()->GetBoundRect(&box, 1);
    view->OnEditCopy();
    EXPECT_EQ(WhatIsHeld(), (Held{true, false, true}));
    Picture pic;
    ASSERT_TRUE(ReadPicture(pic));
    EXPECT_EQ(pic.description, "LUV5||");
    const CPoint a = view->m_pGraph->WorldToPixel(box.left, box.top, FALSE);
    const CPoint b = view->m_pGraph->WorldToPixel(box.right, box.bottom, FALSE);
    const double pixelHundredths = 254000.0 / 300 / 100;   // one raster pixel in 0.01 mm
    const int fw = static_cast<int>((b.x - a.x) * pixelHundredths + 0.5);
    const int fh = static_cast<int>((b.y - a.y) * pixelHundredths + 0.5);
    EXPECT_NEAR(pic.head.rclFrame.right, (box.right - box.left) / 100.0, pixelHundredths);
    EXPECT_NEAR(pic.head.rclFrame.bottom, (box.bottom - box.top) / 100.0, pixelHundredths);
    EXPECT_NEAR(pic.head.rclFrame.right, fw, 1);
    EXPECT_NEAR(pic.head.rclFrame.bottom, fh, 1);
    const LONG w = static_cast<LONG>(pic.head.rclFrame.right / 100.0 * 300 / 25.4 + 0.5);
    const LONG h = static_cast<LONG>(pic.head.rclFrame.bottom / 100.0 * 300 / 25.4 + 0.5);
    EXPECT_EQ(pic.head.rclBounds.left, 0);
    EXPECT_EQ(pic.head.rclBounds.top, 0);
    EXPECT_EQ(pic.head.rclBounds.right, w);
    EXPECT_EQ(pic.head.rclBounds.bottom, h);
    EXPECT_EQ(pic.head.szlDevice.cx, w);
    EXPECT_EQ(pic.head.szlDevice.cy, h);
    EXPECT_EQ(pic.head.szlMillimeters.cx, pic.head.rclFrame.right / 100);
    EXPECT_EQ(pic.head.szlMicrometers.cy, pic.head.rclFrame.bottom / 100 * 1000);
    // The selection is as it was: selected, and the document's region untouched.
    EXPECT_TRUE(Selection()->GetEntity(nullptr)->IsSelected());
    EXPECT_EQ(doc.m_pRasterSel, nullptr);
    EXPECT_EQ(doc.m_pShownOnly, nullptr);

    // Pasted into a second document: in the middle of its window, selected,
    // gone again with one Undo.
    TearDown();
    VecDocTest::SetUp();
    view->SetTool(kToolVecArrow);
    view->OnEditPaste();
    ASSERT_NE(Selection(), nullptr);
    EXPECT_EQ(Selection()->GetCount(), 2);
    EXPECT_EQ(Entities(), 2);
    EXPECT_TRUE(Selection()->GetEntity(nullptr)->IsSelected());
    EXPECT_EQ(Tool()->GetToolId(), kToolVecArrow);
    RECT pasted{};
    Selection()->GetBoundRect(&pasted, 0);
    CRect client;
    view->GetClientRect(&client);
    const CPoint mid = view->m_pGraph->DeviceToWorld(client.CenterPoint());
    EXPECT_NEAR((pasted.left + pasted.right) / 2, mid.x, 1);
    EXPECT_NEAR((pasted.top + pasted.bottom) / 2, mid.y, 1);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Entities(), 0);
}

TEST_F(ClipboardTest, WhatCopyAndCutOfTheRasterSelectionPutThere) {
    struct Case {
        const char* name;
        bool rasterLoaded;
        bool cut;
        bool showVector;
        Held held;
    };
    const Case cases[] = {
        // A vector document without a raster: only the picture.
        {"copy, no raster", false, false, true, {false, false, true}},
        {"copy, raster", true, false, true, {false, true, true}},
        {"cut, raster", true, true, true, {false, true, true}},
        // With the CAD and vector layers hidden the cut has no picture.
        {"cut, CAD and vector hidden", true, true, false, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyTheClipboard();
        // Something of before, which Copy replaces.
        GetVectorHost().GetClipboard().SetData(kVectorPackageFormat, {1, 2, 3});
        // (the view's graphics context keeps the document's raster object)
        std::unique_ptr<CRaster> page(c.rasterLoaded ? new CRaster(300, 0, 2362, 1772, 0, 0)
                                                     : new CRaster(2362, 1772, 300));
        ASSERT_TRUE(doc.m_pRaster->Copy(page.get()));
        ASSERT_EQ(doc.m_pRaster->IsLoaded() != 0, c.rasterLoaded);
        view->m_bShowVector = c.showVector;
        view->m_bShowCad = 0;
        SelectPixels(100, 100, 400, 300);
        if (c.rasterLoaded) {
            doc.m_pRaster->SetPenColor(0);
            doc.m_pRaster->FillRegion(doc.m_pRasterSel, 0);
        }
        c.cut ? view->OnEditCut() : view->OnEditCopy();
        EXPECT_EQ(WhatIsHeld(), c.held);
        if (c.rasterLoaded) {
            EXPECT_EQ(doc.m_pRaster->GetPixelColor(200, 200), c.cut ? 0xFFFFFFu : 0u);
            if (c.cut) {
                // One Undo brings the cut pixels back.
                UndoLast(&doc, FALSE);
                EXPECT_EQ(doc.m_pRaster->GetPixelColor(200, 200), 0u);
            }
        }
        ClearUndoList(&doc);
    }
}

TEST_F(ClipboardTest, CutRemovesNothingWhenTheClipboardCannotTakeIt) {
    Vdb()->AddLine(20 * kMm, 30 * kMm, 60 * kMm, 30 * kMm, FALSE, nullptr);
    ClearUndoList(&doc);
    SelectAllVectors();
    SelectPixels(100, 100, 200, 200);
    doc.m_pRaster->SetPenColor(0);
    doc.m_pRaster->FillRegion(doc.m_pRasterSel, 0);
    // Another window holds the clipboard open.
    ASSERT_TRUE(OpenClipboard(reinterpret_cast<HWND>(0x77)));
    view->OnEditCut();
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(150, 150), 0u);
    EXPECT_EQ(Records(), 0);
    view->SetTool(kToolVecArrow);
    view->OnEditSelectAll();
    view->OnEditCut();
    EXPECT_EQ(Entities(), 1);
    ASSERT_NE(Selection(), nullptr);
    CloseClipboard();
    // Once the clipboard is free the cut goes through, as one undo step.
    view->OnEditCut();
    EXPECT_EQ(Entities(), 0);
    EXPECT_EQ(Selection(), nullptr);
    EXPECT_TRUE(WhatIsHeld().package);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Entities(), 1);
}

// A raster of 120 x 80 pixels as the only thing on the clipboard.
void PutDib() {
    CRaster image(300, 2, 120, 80, 0, 0);
    ASSERT_EQ(image.CopyToClipboard(nullptr, FALSE), 0);
}

TEST_F(ClipboardTest, ABitmapGoesToThePasteToolOrIsAskedAboutWithTheVectorTool) {
    // Tool 7 on a raster document: straight to the paste tool with the image.
    PutDib();
    SelectPixels(0, 0, 10, 10);
    view->OnEditPaste();
    ASSERT_EQ(Tool()->GetToolId(), kToolEditPaste);
    auto* paste = dynamic_cast<CEditPasteTool*>(Tool());
    ASSERT_NE(paste, nullptr);
    ASSERT_NE(paste->GetRaster(), nullptr);
    EXPECT_EQ(paste->GetRaster()->GetSize(), CSize(120, 80));

    // Tool 1 asks; No (and no picture there) leaves tool 0 and no selection.
    Vdb()->AddLine(20 * kMm, 30 * kMm, 60 * kMm, 30 * kMm, FALSE, nullptr);
    ClearUndoList(&doc);
    SelectAllVectors();
    AnswerBoxes(IDNO);
    view->OnEditPaste();
    EXPECT_EQ(boxes, (std::vector<std::string>{"Paste as raster ?"}));
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
    EXPECT_EQ(Selection(), nullptr);
    EXPECT_EQ(Entities(), 1);
    EXPECT_EQ(Records(), 0);
    // Yes takes it to the paste tool.
    view->SetTool(kToolVecArrow);
    AnswerBoxes(IDYES);
    view->OnEditPaste();
    EXPECT_EQ(Tool()->GetToolId(), kToolEditPaste);
}

TEST_F(ClipboardTest, APictureAloneIsPastedAsAPictureEntityInTheMiddle) {
    SelectPixels(100, 100, 400, 300);
    view->OnEditCopy();
    ASSERT_EQ(WhatIsHeld(), (Held{false, true, true}));
    // Only the picture.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HENHMETAFILE emf = CopyEnhMetaFile(reinterpret_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE)), nullptr);
    EmptyClipboard();
    SetClipboardData(CF_ENHMETAFILE, emf);
    CloseClipboard();
    view->SetTool(kToolVecArrow);
    AnswerBoxes(IDNO);
    view->OnEditPaste();
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(Entities(), 1);
    ASSERT_NE(Selection(), nullptr);
    CEntity* picture = Selection()->GetEntity(nullptr);
    EXPECT_TRUE(picture->IsKindOf(RUNTIME_CLASS(CEntityWmf)));
    EXPECT_EQ(Tool()->GetToolId(), kToolVecArrow);
    UndoLast(&doc, FALSE);
    EXPECT_EQ(Entities(), 0);
}

TEST_F(ClipboardTest, DeletingTheVertexOfTwoSegmentsLeavesOneCurveInThePolylinesPlaceSelected) {
    Vdb()->AddLine(10 * kMm, 10 * kMm, 20 * kMm, 10 * kMm, FALSE, nullptr);
    Vdb()->BeginPolyline(0, -2, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 0);
    Vdb()->AddEntity(new CEntityLine(50 * kMm, 50 * kMm, 100 * kMm, 50 * kMm, static_cast<COLORREF>(-1), 0, 0),
                     nullptr);
    Vdb()->AddEntity(new CEntityLine(100 * kMm, 50 * kMm, 100 * kMm, 100 * kMm, static_cast<COLORREF>(-1), 0, 0),
                     nullptr);
    Vdb()->EndPolyline();
    Vdb()->AddLine(10 * kMm, 120 * kMm, 20 * kMm, 120 * kMm, FALSE, nullptr);
    ClearUndoList(&doc);
    view->SetTool(kToolVecArrow);
    Click(75, 50);
    ASSERT_NE(Selection(), nullptr);
    Click(100, 50);   // the shared vertex
    ASSERT_TRUE(Selection()->m_bGripMode);
    view->OnEditDelete();
    ASSERT_EQ(Entities(), 3);
    CObList* list = Vdb()->GetEntityList();
    CEntity* middle = static_cast<CEntity*>(list->GetAt(list->FindIndex(1)));
    EXPECT_TRUE(middle->IsKindOf(RUNTIME_CLASS(CEntityBezier)));
    ASSERT_NE(Selection(), nullptr);
    EXPECT_EQ(Selection()->GetCount(), 1);
    EXPECT_EQ(Selection()->GetEntity(nullptr), middle);
    EXPECT_TRUE(middle->IsSelected());
    EXPECT_FALSE(Selection()->m_bGripMode);
    // One Undo brings the polyline of two segments back in its place.
    UndoLast(&doc, FALSE);
    auto* poly = dynamic_cast<CEntityPolyline*>(static_cast<CEntity*>(list->GetAt(list->FindIndex(1))));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->GetSegmentCount(), 2);
}

TEST_F(ClipboardTest, SelectEntireWorkAndInvertSelection) {
    CEntity* a = Vdb()->GetEntityAt(Vdb()->AddLine(10 * kMm, 10 * kMm, 20 * kMm, 10 * kMm, FALSE, nullptr));
    CEntity* b = Vdb()->GetEntityAt(Vdb()->AddLine(30 * kMm, 10 * kMm, 40 * kMm, 10 * kMm, FALSE, nullptr));
    view->SetTool(kToolVecArrow);
    Click(15, 10);
    ASSERT_TRUE(a->IsSelected());
    view->OnEditInvertSelection();
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    view->OnEditSelectAll();
    EXPECT_EQ(Selection()->GetCount(), 2);
    view->OnEditInvertSelection();
    EXPECT_EQ(Selection(), nullptr);
    // The raster selection: the whole document extent, then nothing of it.
    view->SetTool(kToolRasArrow);
    view->OnEditSelectAll();
    ASSERT_NE(doc.m_pRasterSel, nullptr);
    const CRect ext = view->GetDocumentExtent(TRUE);
    CRect box;
    doc.m_pRasterSel->GetRgnBox(&box);
    EXPECT_EQ(box.TopLeft(), view->m_pGraph->WorldToPixel(ext.left, ext.top, FALSE));
    EXPECT_EQ(box.BottomRight(), view->m_pGraph->WorldToPixel(ext.right, ext.bottom, FALSE));
    view->OnEditInvertSelection();
    EXPECT_EQ(doc.m_pRasterSel->GetRgnBox(&box), NULLREGION);
}

}  // namespace
