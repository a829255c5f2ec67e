/*
 * Shows the symbol or paper files of a folder as a grid of small pictures and turns the dragged
 * one into a metafile for the drop. LoadFolder empties the list and adds the files one by one; the
 * base class keeps pictures and labels, the derived class the metafile or drawing, and an index
 * must mean the same item in both. A press picks the item, a move past the drag distance starts
 * the drag image and the owner's timer, and GetDropMetafile later reads that item. Loading or
 * drawing a sheet can change the active vector database, so a guard puts it back.
 */
#include "app/barlists.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstring>

#include "app/comparedraw.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "platform/uikit/dragimage.h"
#include "vector/entrect.h"
#include "vector/enttext.h"
#include "vector/layer.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

IMPLEMENT_DYNAMIC(CThumbList, CWnd)
IMPLEMENT_DYNAMIC(CMyList, CThumbList)
IMPLEMENT_DYNAMIC(CPaperList, CThumbList)

namespace {

// The files of the folder whose names end in the extension (ignoring
// case), sorted by name.
std::vector<CString> FilesWithExtension(const CString& folder, const char* pattern) {
    // The names are joined to the folder as they are, so folder must end in a slash. A folder that
    // cannot be opened gives an empty list.
    std::vector<CString> files;
    if (folder.IsEmpty()) return files;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_type == DT_DIR) continue;
            if (::fnmatch(pattern, entry->d_name, FNM_CASEFOLD) == 0) files.push_back(folder + entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(files.begin(), files.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    return files;
}

// The file's name without folder and extension.
CString FileTitle(const CString& path) {
    CString name = path.Mid(path.ReverseFind('/') + 1);
    const int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

// An 80 x 80 picture filled with the background, drawn by paint into a
// memory DC.
void MakePicture(CBitmap& bitmap, const std::function<void(CDC& dc)>& paint) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(CThumbList::kPicture, CThumbList::kPicture, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, CThumbList::kPicture, CThumbList::kPicture, CThumbList::kBackground);
    paint(dc);
    dc.SelectObject(old);
}

// Keeps the active vector database across a load or a drawing that changes it.
class CKeepActiveVdb {
public:
    CKeepActiveVdb() : m_pSaved(g_pActiveVdb) {}
    ~CKeepActiveVdb() { g_pActiveVdb = m_pSaved; }
    CKeepActiveVdb(const CKeepActiveVdb&) = delete;
    CKeepActiveVdb& operator=(const CKeepActiveVdb&) = delete;

private:
    CQZVdb* m_pSaved;
};

} // namespace

// Works on a copy of the metafile's bytes: the result is a new handle for the caller to delete,
// and hEmf stays the caller's too. Data shorter than an ENHMETAHEADER gives null.
HENHMETAFILE NormalizeMetafileHeader(HENHMETAFILE hEmf, int nWidth, int nHeight, int nDpi) {
    if (!hEmf || nDpi <= 0) return nullptr;
    const UINT size = GetEnhMetaFileBits(hEmf, 0, nullptr);
    if (size < sizeof(ENHMETAHEADER)) return nullptr;
    std::vector<BYTE> bits(size);
    if (GetEnhMetaFileBits(hEmf, size, bits.data()) != size) return nullptr;
    ENHMETAHEADER header;
    std::memcpy(&header, bits.data(), sizeof(header));
    NormalizeMetafileHeader(header, nWidth, nHeight, nDpi);
    // Only the header's own length is written back: a short header has no
    // micrometre size.
    std::memcpy(bits.data(), &header, std::min<size_t>(sizeof(header), header.nSize));
    return SetEnhMetaFileBits(size, bits.data());
}

// The longer side gets the full size and the other keeps the proportion, rounded: 200 x 50 at size
// 80 gives 80 x 20. An empty extent gets the whole square.
CRect SymbolPictureRect(int w, int h, int size) {
    if (w <= 0 || h <= 0) return CRect(0, 0, size, size);
    if (static_cast<double>(w) / h > 1)
        return CRect(0, 0, size, static_cast<int>(h * size / static_cast<double>(w) + 0.5));
    return CRect(0, 0, static_cast<int>(w * size / static_cast<double>(h) + 0.5), size);
}

// World units are 10000 to the millimetre. Left and top are the frame's own coordinates; right and
// bottom are the grown size less the frame's far edge. With grown from -5000 to 2105000 and the
// frame's right at 2000000, the right margin is 21100 / 100 - 200 = 11. The divisions cut toward
// zero, and round turns -3 into -2.
CSheetMargins SheetMargins(const RECT& grown, const RECT& frame) {
    const RECT e{grown.left / 100, grown.top / 100, grown.right / 100, grown.bottom / 100};
    // Whole millimetres; the rounding moves only negative values.
    const auto round = [](int v) { return static_cast<int>(v + 0.5); };
    CSheetMargins m;
    m.left = round(frame.left / 10000);
    m.top = round(frame.top / 10000);
    m.right = round((e.right - e.left) / 100 - frame.right / 10000);
    m.bottom = round((e.bottom - e.top) / 100 - frame.bottom / 10000);
    return m;
}

CString SheetMarginsText(const CSheetMargins& m) {
    CString s;
    s.Format("[Format]\r\nMargLeft=%d\r\nMargTop=%d\r\nMargRight=%d\r\nMargBottom=%d\r\n", m.left, m.top, m.right,
             m.bottom);
    return s;
}

// The common list -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CThumbList, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CThumbList::~CThumbList() = default;

BOOL CThumbList::Create(CWnd* pOwner, CWnd* pParent) {
    m_pOwnerWnd = pOwner;
    if (!CWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, CRect(0, 0, 0, 0), pParent, 1))
        return FALSE;
    m_images.Create(kPicture, kPicture, ILC_COLOR24 | ILC_MASK, 0, 1);
    return TRUE;
}

void CThumbList::OnDestroy() {
    RemoveAll();
    CWnd::OnDestroy();
}

void CThumbList::RemoveAll() {
    // DeleteItemData erases its entry, so the loop runs from the end. Going upwards over three
    // items, i = 2 would find one entry left and be refused as out of range.
    for (int i = GetItemCount() - 1; i >= 0; --i) DeleteItemData(i);
    m_labels.clear();
    while (m_images.GetImageCount() > 0) m_images.Remove(0);
    // A drop asked for after a reload then finds no item instead of a new one at the old index.
    m_nDragItem = -1;
    if (m_hWnd) Invalidate();
}

void CThumbList::AppendPicture(CBitmap& bitmap, const CString& label) {
    // kBackground becomes the transparent colour, so the window colour painted by OnPaint shows
    // around the drawing. Adding one image and one label per call keeps their indexes equal.
    m_images.Add(&bitmap, kBackground);
    m_labels.push_back(label);
    if (m_hWnd) Invalidate();
}

int CThumbList::Columns() const {
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    // One kGap lies before the first column and one after each column. The result is at least 1
    // because GetItemRect divides by it.
    return std::max(1, (static_cast<int>(client.Width()) - kGap) / (kPicture + kGap));
}

CRect CThumbList::GetItemRect(int i) const {
    const int cols = Columns();
    const int x = kGap + (i % cols) * (kPicture + kGap);
    const int y = kGap + (i / cols) * (kPicture + kLabelHeight + kGap);
    return CRect(x, y, x + kPicture, y + kPicture + kLabelHeight);
}

int CThumbList::HitTest(CPoint pt) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect r = GetItemRect(i);
        // The label strip is cut off, so a press on the label neither picks nor drags an item.
        r.bottom = r.top + kPicture;
        if (r.PtInRect(pt)) return i;
    }
    return -1;
}

CString CThumbList::GetShownLabel(int i) const {
    const CString label = GetItemLabel(i);
    if (AfxTextNeed(AfxTextPart::Plain, label) <= kLabelRoom) return label;
    CString shown = label;
    while (!shown.IsEmpty() && AfxTextNeed(AfxTextPart::Plain, shown + "...") > kLabelRoom) shown = shown.Left(shown.GetLength() - 1);
    return shown + "...";
}

void CThumbList::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < GetItemCount(); ++i) {
        const CRect r = GetItemRect(i);
        m_images.Draw(&dc, i, r.TopLeft(), ILD_TRANSPARENT);
        const CString label = GetShownLabel(i);
        const int w = static_cast<int>(dc.GetTextExtent(label).cx);
        dc.TextOut(r.left + std::max(0, (kPicture - w) / 2), r.top + kPicture + 1, label);
    }
}

void CThumbList::OnLButtonDown(UINT nFlags, CPoint point) {
    // The item stays set after the button is released, as OnLButtonUp clears only m_bArmed; the
    // drop methods depend on this. A press beside the pictures sets -1, which leaves nothing to
    // drop.
    m_nDragItem = HitTest(point);
    m_bArmed = m_nDragItem >= 0;
    m_ptDown = point;
    CWnd::OnLButtonDown(nFlags, point);
}

void CThumbList::OnMouseMove(UINT nFlags, CPoint point) {
    // Moving over the list gives it the focus.
    if (::GetFocus() != m_hWnd) SetFocus();
    if (m_bArmed && (nFlags & MK_LBUTTON) &&
        (std::abs(point.x - m_ptDown.x) >= kDragDistance || std::abs(point.y - m_ptDown.y) >= kDragDistance)) {
        m_bArmed = FALSE;
        if (CDragImage::BeginDrag(m_images, m_nDragItem, CPoint(kPicture / 2, kPicture / 2))) {
            CPoint screen = point;
            ClientToScreen(&screen);
            CDragImage::DragEnter(screen);
            if (m_pOwnerWnd) m_pOwnerWnd->SetTimer(m_nDragTimer, 10);
        }
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CThumbList::OnLButtonUp(UINT nFlags, CPoint point) {
    m_bArmed = FALSE;
    CWnd::OnLButtonUp(nFlags, point);
}

// Symbols --------------------------------------------------------------------------------------

CMyList::~CMyList() {
    for (HENHMETAFILE h : m_metafiles)
        if (h) DeleteEnhMetaFile(h);
}

void CMyList::DeleteItemData(int i) {
    if (i < 0 || i >= static_cast<int>(m_metafiles.size())) return;
    if (m_metafiles[static_cast<size_t>(i)]) DeleteEnhMetaFile(m_metafiles[static_cast<size_t>(i)]);
    m_metafiles.erase(m_metafiles.begin() + i);
}

void CMyList::RemoveAll() {
    CThumbList::RemoveAll();
    m_metafiles.clear();
}

void CMyList::AddThumbnail(HENHMETAFILE hEmf, const CString& path) {
    CBitmap bitmap;
    MakePicture(bitmap, [hEmf](CDC& dc) {
        ENHMETAHEADER header{};
        // A file that could not be read keeps the plain background as its picture; it still takes
        // an index, so handles, pictures and labels stay in step.
        if (!hEmf || !GetEnhMetaFileHeader(hEmf, sizeof(header), &header)) return;
        const CRect target = SymbolPictureRect(header.rclBounds.right - header.rclBounds.left,
                                               header.rclBounds.bottom - header.rclBounds.top, kPicture);
        PlayEnhMetaFile(dc.GetSafeHdc(), hEmf, &target);
    });
    m_metafiles.push_back(hEmf);
    AppendPicture(bitmap, FileTitle(path));
}

int CMyList::LoadFolder(const CString& folder) {
    if (m_onFolder) m_onFolder(folder);
    RemoveAll();
    const std::vector<CString> files = FilesWithExtension(folder, "*.emf");
    for (const CString& path : files) AddThumbnail(GetEnhMetaFile(path), path);
    return static_cast<int>(files.size());
}

HENHMETAFILE CMyList::GetMetafile(int i) const {
    return i >= 0 && i < static_cast<int>(m_metafiles.size()) ? m_metafiles[static_cast<size_t>(i)] : nullptr;
}

HENHMETAFILE CMyList::GetDropMetafile() const {
    HENHMETAFILE h = GetMetafile(m_nDragItem);
    // The caller gets a copy to delete; the list's own handle may go with the next load.
    return h ? CopyEnhMetaFile(h, nullptr) : nullptr;
}

// Paper templates ------------------------------------------------------------------------------

CPaperList::CPaperItem::CPaperItem() = default;
CPaperList::CPaperItem::~CPaperItem() = default;
CPaperList::~CPaperList() = default;

void CPaperList::DeleteItemData(int i) {
    if (i < 0 || i >= static_cast<int>(m_items.size())) return;
    m_items.erase(m_items.begin() + i);
}

void CPaperList::RemoveAll() {
    CThumbList::RemoveAll();
    m_items.clear();
}

const CPaperList::CPaperItem* CPaperList::GetItem(int i) const {
    return i >= 0 && i < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(i)].get() : nullptr;
}

void CPaperList::AddThumbnail(std::unique_ptr<CPaperItem> item, const CString& path) {
    CBitmap bitmap;
    CQZVdb* vdb = item->vdb.get();
    MakePicture(bitmap, [vdb](CDC& dc) {
        CKeepActiveVdb keep;
        const CRect ext = vdb->GetExtent(0);
        CTGraph graph;
        graph.SetDC(&dc);
        graph.m_bMetafile = TRUE;
        // The extent's far edges land on the picture's last pixels, not one
        // past them: the sheet's border runs along its extent.
        graph.FitWorldRect(0, 0, kPicture - 1, kPicture - 1, ext.left, ext.top, ext.right, ext.bottom, 1.0);
        vdb->Draw(&graph, ext, 1.0);
    });
    m_items.push_back(std::move(item));
    AppendPicture(bitmap, FileTitle(path));
}

int CPaperList::LoadFolder(const CString& folder) {
    RemoveAll();
    const std::vector<CString> files = FilesWithExtension(folder, "*.qzj");
    for (const CString& path : files) {
        CKeepActiveVdb keep;
        auto item = std::make_unique<CPaperItem>();
        item->vdb = std::make_unique<CQZVdb>();
        if (!item->vdb->Load(path)) continue;
        const int layer = item->vdb->FindLayer("Attribute");
        if (layer >= 0) {
            // Bit 0 of the status is cleared before AddThumbnail draws, so the picture and the
            // later drop metafile are made with the same layer state.
            if (CLayer* pLayer = item->vdb->GetLayer(layer)) pLayer->SetStatus(pLayer->GetStatus() & ~1);
            POSITION pos = item->vdb->GetEntityList()->GetHeadPosition();
            while (pos) {
                CEntity* e = item->vdb->GetNextEntity(pos);
                if (!e || e->m_nLayer != layer) continue;
                // The pointers refer to entities of item->vdb and hold only while the item exists.
                // With several rectangles on the layer the last one becomes the frame.
                if (auto* text = dynamic_cast<CEntityText*>(e))
                    item->texts.push_back(text);
                else if (auto* rect = dynamic_cast<CEntityRect*>(e))
                    item->frame = rect;
            }
        }
        // A sheet without a rectangle on the Attribute layer is left out of the list; the return
        // value still counts it, as it counts files found, not items.
        if (item->frame) AddThumbnail(std::move(item), path);
    }
    return static_cast<int>(files.size());
}

// These are the sheet's own texts, not copies; they may not be used after RemoveAll or the next
// LoadFolder, which destroy the drawing.
std::vector<CEntityText*> CPaperList::GetAttributeTexts() const {
    const CPaperItem* item = GetItem(m_nDragItem);
    return item ? item->texts : std::vector<CEntityText*>();
}

HENHMETAFILE CPaperList::GetDropMetafile(CEntityText** ppMarginsText) const {
    if (ppMarginsText) *ppMarginsText = nullptr;
    const CPaperItem* item = GetItem(m_nDragItem);
    if (!item || !item->frame) return nullptr;
    CKeepActiveVdb keep;
    CQZVdb* vdb = item->vdb.get();
    CRect grown = vdb->GetExtent(0);
    grown.InflateRect(5000, 5000);
    RECT frame;
    item->frame->GetBoundRect(&frame, 0);
    const CSheetMargins margins = SheetMargins(grown, frame);
    // The caller takes over this text whatever is returned: it is already set when
    // CreateEnhMetaFile fails and the result is null.
    if (ppMarginsText) {
        auto* text =
                new CEntityText(0, 0, SheetMarginsText(margins), "Arial", 10, 400, FALSE, static_cast<COLORREF>(-1), 0);
        text->RecalcRect(nullptr);
        *ppMarginsText = text;
    }
    // Hundredths of a millimetre; then pixels at 300 dpi.
    const RECT e{grown.left / 100, grown.top / 100, grown.right / 100, grown.bottom / 100};
    constexpr double kPixelsPerMm = 11.811023622047244;
    // A width of 211 mm gives 21100 / 100 * 11.811 + 0.5, cut to 2492 pixels.
    const int w = static_cast<int>((e.right - e.left) / 100.0 * kPixelsPerMm + 0.5);
    const int h = static_cast<int>((e.bottom - e.top) / 100.0 * kPixelsPerMm + 0.5);
    CDC ref;
    ref.CreateCompatibleDC(nullptr);
    // The frame must be in hundredths of a millimetre, the unit of e, and the description must end
    // in two nulls: the written one and the literal's own.
    HDC hdc = CreateEnhMetaFile(ref.GetSafeHdc(), nullptr, &e, "LUV5\0");
    if (!hdc) return nullptr;
    {
        // The graph lives in a block of its own, so it is gone before CloseEnhMetaFile ends the DC
        // it draws on.
        CDC* dc = CDC::FromHandle(hdc);
        CTGraph graph;
        graph.SetDC(dc);
        graph.m_bMetafile = TRUE;
        graph.FitWorldRect(0, 0, w, h, 0, 0, (e.right - e.left) * 100, (e.bottom - e.top) * 100, 1.0);
        vdb->Draw(&graph, grown, 1.0);
    }
    HENHMETAFILE recorded = CloseEnhMetaFile(hdc);
    // The 300 must match the dpi behind w and h. The result is a separate metafile, hence the
    // delete of recorded; a null recorded gives a null sheet.
    HENHMETAFILE sheet = NormalizeMetafileHeader(recorded, w, h, 300);
    if (recorded) DeleteEnhMetaFile(recorded);
    return sheet;
}

// The dc must be the bar's, as the parts' rectangles are turned into its client coordinates.
// Growing them by one pixel puts the line just outside the part. Parts without a window are
// skipped, but a pointer may not be null.
void FrameBarParts(CWnd* bar, CDC* dc, std::initializer_list<CWnd*> parts) {
    CBrush shadow(GetSysColor(COLOR_BTNSHADOW));
    for (CWnd* part : parts) {
        if (!part->m_hWnd) continue;
        CRect r;
        part->GetWindowRect(&r);
        bar->ScreenToClient(&r);
        r.InflateRect(1, 1);
        dc->FrameRect(&r, &shadow);
    }
}
