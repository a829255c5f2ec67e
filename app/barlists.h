// The picture lists of the symbol and paper bars: a folder's symbols (one
// enhanced metafile each) or paper templates (one drawing each) as 80 x 80
// pictures that the user drags into a drawing. A list only starts the drag;
// the main frame follows it with a 10 ms timer and asks the list, on the
// drop, for what to insert.
//
// The lists draw themselves (pictures in rows, the label under each) so
// that they look and hit-test alike with and without a display.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "afxcmn.h"

class CQZVdb;
class CEntityRect;
class CEntityText;

// The header of the metafile rewritten for a device of W x H pixels at the
// dpi: bounds (0, 0, W, H), the frame those bounds in hundredths of a
// millimetre, the reference device W x H pixels, its millimetres the frame
// / 100, its micrometres that x 1000. A new metafile (the caller deletes
// both); null when the metafile cannot be read.
HENHMETAFILE NormalizeMetafileHeader(HENHMETAFILE hEmf, int nWidth, int nHeight, int nDpi);

// The rectangle a symbol metafile of w x h takes in the square picture,
// anchored at the top left.
CRect SymbolPictureRect(int w, int h, int size);

// The print margins of a sheet in whole millimetres: the extent (grown by
// 0.5 mm on every side) against the frame, both in world units (1/10000 mm).
struct CSheetMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};
CSheetMargins SheetMargins(const RECT& grownExtent, const RECT& frame);
// "[Format]\r\nMargLeft=%d\r\n..." of the margins.
CString SheetMarginsText(const CSheetMargins& margins);

// Draws a shadow line around each of a bar's parts that has a window.
void FrameBarParts(CWnd* bar, CDC* dc, std::initializer_list<CWnd*> parts);

// What the two lists have in common: the pictures, the layout, the drag
// start and the owner that gets the drag timer.
class CThumbList : public CWnd {
    DECLARE_DYNAMIC(CThumbList)
public:
    static constexpr int kPicture = 80;
    static constexpr COLORREF kBackground = RGB(233, 237, 241);
    static constexpr int kGap = 6;          // between cells
    static constexpr int kLabelHeight = 16; // under each picture
    static constexpr int kLabelRoom = kPicture + kGap; // a label's width, centred under its picture
    static constexpr int kDragDistance = 4; // pixels before a press becomes a drag

    ~CThumbList() override;
    // A child window (id 1) of the parent; the owner receives the drag timer.
    BOOL Create(CWnd* pOwner, CWnd* pParent);
    // Removes every item with what it owns.
    virtual void RemoveAll();
    int GetItemCount() const { return static_cast<int>(m_labels.size()); }
    CString GetItemLabel(int i) const {
        return i >= 0 && i < GetItemCount() ? m_labels[static_cast<size_t>(i)] : CString();
    }
    // The label as the list shows it under its picture: shortened with
    // "..." to the room between the pictures beside it (kLabelRoom) in the
    // display's font; whole without a display.
    CString GetShownLabel(int i) const;
    CImageList& GetImageList() { return m_images; }
    // The cell of item i (client coordinates): the picture on top, the label under it.
    CRect GetItemRect(int i) const;
    // The item whose picture is at the client point, or -1.
    int HitTest(CPoint pt) const;
    int GetDragItem() const { return m_nDragItem; }
    UINT GetDragTimer() const { return m_nDragTimer; }
    CWnd* GetOwnerWnd() const { return m_pOwnerWnd; }

protected:
    explicit CThumbList(UINT nDragTimer) : m_nDragTimer(nDragTimer) {}
    // Appends the picture (80 x 80, background where nothing is) with the label.
    void AppendPicture(CBitmap& bitmap, const CString& label);
    virtual void DeleteItemData(int i) = 0;
    int Columns() const;

    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CImageList m_images;
    std::vector<CString> m_labels;
    CWnd* m_pOwnerWnd = nullptr;
    int m_nDragItem = -1;
    UINT m_nDragTimer;
    BOOL m_bArmed = FALSE;
    CPoint m_ptDown;
};

// The symbol list: one item per ".emf" file.
class CMyList : public CThumbList {
    DECLARE_DYNAMIC(CMyList)
public:
    static constexpr UINT kDragTimer = 4001;
    CMyList() : CThumbList(kDragTimer) {}
    ~CMyList() override;
    // Replaces the items with the folder's symbols (the folder ends in '/');
    // the number of files looked at. A file that is no valid metafile is
    // listed with a blank picture.
    int LoadFolder(const CString& folder);
    // Makes the picture of the metafile and appends the item (which takes it).
    void AddThumbnail(HENHMETAFILE hEmf, const CString& path);
    // A copy of the drag item's metafile (the caller deletes it); null
    // without a drag item or without a metafile.
    HENHMETAFILE GetDropMetafile() const;
    HENHMETAFILE GetMetafile(int i) const;
    void RemoveAll() override;
    // Told the folder a load shows (the symbol bar's library box).
    std::function<void(const CString& folder)> m_onFolder;

protected:
    void DeleteItemData(int i) override;

private:
    std::vector<HENHMETAFILE> m_metafiles;
};

// The paper template list: one item per ".qzj" file whose layer
// "Attribute" holds a rectangle, the sheet's frame.
class CPaperList : public CThumbList {
    DECLARE_DYNAMIC(CPaperList)
public:
    static constexpr UINT kDragTimer = 4005;
    CPaperList() : CThumbList(kDragTimer) {}
    ~CPaperList() override;
    struct CPaperItem {
        CPaperItem();
        ~CPaperItem();
        std::unique_ptr<CQZVdb> vdb;
        CEntityRect* frame = nullptr;    // owned by vdb
        std::vector<CEntityText*> texts; // owned by vdb, in database order
    };
    int LoadFolder(const CString& folder);
    // The drag item's attribute texts (owned by its database; the caller may
    // edit them); empty without a drag item or texts.
    std::vector<CEntityText*> GetAttributeTexts() const;
    // The sheet of the drag item as a metafile at 300 dpi (description
    // "LUV5") and its margins text (both the caller's); null without a drag
    // item.
    HENHMETAFILE GetDropMetafile(CEntityText** ppMarginsText) const;
    const CPaperItem* GetItem(int i) const;
    void RemoveAll() override;

protected:
    void DeleteItemData(int i) override;

private:
    void AddThumbnail(std::unique_ptr<CPaperItem> item, const CString& path);
    std::vector<std::unique_ptr<CPaperItem>> m_items;
};
