// The UI kit: dialog and property-sheet bases with the program's look, the
// ribbon (categories, context categories, panels and elements, quick access
// toolbar, application button and backstage view), the ribbon status bar with
// panes and a progress element, docking panes, the caption bar, tooltips and
// balloon tips. These are models: their state is updated by the command and
// update-command-UI machinery and shown by the display backend.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "afxcmn.h"
#include "afxdlgs.h"

class CBCGPRibbonBar;
class CBCGPRibbonPanel;
class CBCGPRibbonCategory;

// Look -----------------------------------------------------------------------

class CBCGPVisualManager : public CObject {
    DECLARE_DYNAMIC(CBCGPVisualManager)
public:
    static void SetDefaultManager(CRuntimeClass* pClass) { DefaultClass() = pClass; }
    static CRuntimeClass*& DefaultClass() {
        static CRuntimeClass* c = nullptr;
        return c;
    }
};

class CBCGPDialog : public CDialog {
    DECLARE_DYNAMIC(CBCGPDialog)
public:
    CBCGPDialog() = default;
    explicit CBCGPDialog(UINT nIDTemplate, CWnd* pParent = nullptr) : CDialog(nIDTemplate, pParent) {}
    void EnableVisualManagerStyle(BOOL bEnable = TRUE, BOOL bNCArea = FALSE) { m_bVisualManagerStyle = bEnable; }
    void SetBackgroundColor(COLORREF color, BOOL bRepaint = TRUE) { m_clrBackground = color; }
    BOOL m_bVisualManagerStyle = FALSE;
    COLORREF m_clrBackground = 0xFFFFFFFF;

    // The kit's dialog layout: anchored controls grow with the dialog.
    // EnableLayout takes the client size now as the base; an anchor keeps the
    // control's place and widens (bSizeHorz) or heightens (bSizeVert) it by
    // what the dialog gained over the base. FALSE for a control that does
    // not exist or before the layout is enabled.
    void EnableLayout(BOOL bEnable = TRUE);
    BOOL AddLayoutAnchor(UINT nID, BOOL bSizeHorz, BOOL bSizeVert = FALSE);
    BOOL IsLayoutEnabled() const { return m_bLayout; }

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    struct LayoutAnchor {
        UINT id;
        CRect rect;   // in the client area at the base size
        BOOL horz, vert;
    };
    BOOL m_bLayout = FALSE;
    CSize m_sizeLayoutBase = CSize(0, 0);
    std::vector<LayoutAnchor> m_anchors;
};

class CBCGPPropertyPage : public CPropertyPage {
    DECLARE_DYNAMIC(CBCGPPropertyPage)
public:
    CBCGPPropertyPage() = default;
    explicit CBCGPPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0) : CPropertyPage(nIDTemplate, nIDCaption) {}
};

class CBCGPPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(CBCGPPropertySheet)
public:
    enum PropSheetLook { PropSheetLook_Tabs, PropSheetLook_OutlookBar, PropSheetLook_Tree, PropSheetLook_OneNoteTabs, PropSheetLook_List };
    CBCGPPropertySheet() = default;
    explicit CBCGPPropertySheet(UINT nIDCaption, CWnd* pParent = nullptr, UINT iSelectPage = 0)
        : CPropertySheet(nIDCaption, pParent, iSelectPage) {}
    explicit CBCGPPropertySheet(LPCTSTR caption, CWnd* pParent = nullptr, UINT iSelectPage = 0)
        : CPropertySheet(caption, pParent, iSelectPage) {}
    // The Outlook-bar look lays the sheet out with a navigation pane of the
    // width at the left, its buttons showing the icons of SetIconsList.
    void SetLook(PropSheetLook look, int nNavBarWidth = 100);
    // Page icons: the bitmap's images, one per page in page order.
    BOOL SetIconsList(UINT uiImageListResID, int cx, COLORREF clrTransparent = RGB(255, 0, 255));
    CImageList m_Icons;
    PropSheetLook m_look = PropSheetLook_Tabs;
    int m_nNavBarWidth = 100;
};

// Ribbon elements ------------------------------------------------------------

class CBCGPBaseRibbonElement : public CObject {
    DECLARE_DYNAMIC(CBCGPBaseRibbonElement)
public:
    enum class Kind { Button, CheckBox, Edit, ComboBox, Slider, Gallery, ColorButton, Separator, Label, MainButton, StatusPane, Progress, ButtonsGroup, Custom };
    CBCGPBaseRibbonElement() = default;
    ~CBCGPBaseRibbonElement() override = default;
    virtual Kind GetKind() const { return Kind::Custom; }

    UINT GetID() const { return m_nID; }
    void SetID(UINT nID) { m_nID = nID; }
    virtual void SetText(LPCTSTR text) { m_strText = text ? text : ""; Changed(); }
    LPCTSTR GetText() const { return m_strText; }
    void SetToolTipText(LPCTSTR t) { m_strToolTip = t ? t : ""; }
    // The tooltip and the description: the ones set, else the two parts of
    // the command's string ("description\ntooltip"; a string without a line
    // feed is the description alone).
    CString GetToolTipText() const;
    void SetDescription(LPCTSTR t) { m_strDescription = t ? t : ""; }
    CString GetDescription() const;
    // The key tip: the keys that act on the element while key tips show.
    void SetKeys(LPCTSTR keys, LPCTSTR menuKeys = nullptr) { m_strKeys = keys ? keys : ""; }
    CString GetKeys() const { return m_strKeys; }
    BOOL IsDisabled() const { return m_bIsDisabled; }
    BOOL IsChecked() const { return m_bIsChecked; }
    BOOL IsVisible() const { return m_bIsVisible; }
    void SetVisible(BOOL b) { m_bIsVisible = b; Changed(); }
    void SetData(DWORD_PTR d) { m_dwData = d; }
    DWORD_PTR GetData() const { return m_dwData; }
    CBCGPRibbonPanel* GetParentPanel() const { return m_pParentPanel; }
    // The element this one is a sub-item of (a group's button, a drop-down
    // entry); null for an element of a panel, bar or tab row.
    CBCGPBaseRibbonElement* GetParentElement() const { return m_pParentElement; }
    // Draws the element again at once; m_nRedrawCount counts the redraws.
    void Redraw() {
        ++m_nRedrawCount;
        Changed();
    }
    int m_nRedrawCount = 0;
    CBCGPRibbonBar* GetTopLevelRibbonBar() const;
    virtual CWnd* GetParentWnd() const;

    // Sub-items (drop-down entries, gallery menus).
    void AddSubItem(CBCGPBaseRibbonElement* pSubItem, int nIndex = -1);
    int GetSubItemCount() const { return static_cast<int>(m_arSubItems.size()); }
    CBCGPBaseRibbonElement* GetSubItem(int i) const { return i >= 0 && i < GetSubItemCount() ? m_arSubItems[i].get() : nullptr; }
    void RemoveAllSubItems() { m_arSubItems.clear(); }
    // A drop-down menu from the resource table (or an existing menu).
    void SetMenu(HMENU hMenu, BOOL bIsDefaultCommand = FALSE, BOOL bRightAlign = FALSE);
    void SetMenu(UINT uiMenuResID, BOOL bIsDefaultCommand = FALSE, BOOL bRightAlign = FALSE);
    const CMenu* GetMenu() const { return m_menu.get(); }
    // The menu resource the drop-down came from; 0 for none or a menu handle.
    UINT GetMenuResID() const { return m_nMenuRes; }
    BOOL m_bRightAlignMenu = FALSE;
    BOOL m_bIsDefaultCommand = FALSE;

    // The user acts on the element: sends the command to the frame when enabled.
    virtual BOOL OnClick();
    // The update handler of the command, through the routing of pTarget.
    virtual void UpdateState(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
    CBCGPBaseRibbonElement* FindByID(UINT nID);
    void CollectByID(UINT nID, std::vector<CBCGPBaseRibbonElement*>& out);

    // Drawing ---------------------------------------------------------------
    // The display paints an element's image and label through these hooks
    // into a bitmap (RenderImage, RenderLabel) and shows that bitmap, so that
    // what an element draws itself is what the screen shows. Derived
    // elements replace the hooks.
    //
    // The image list the element's image indexes refer to: its group's own
    // list for a button of a buttons group, else its category's small or
    // large list; null when it has none.
    virtual CImageList* GetImageList(BOOL bLarge) const;
    // The bitmap resource that the element's image came from (the category
    // keeps which resource each image index was appended from); 0 for none.
    UINT GetImageResource(BOOL bLarge) const;
    // The size of the element's image: the image list's size, 32 x 32 large
    // and 16 x 16 small without one.
    CSize GetImageSize(BOOL bLarge) const;
    // Draws the element's image into the rectangle (the place where the kit
    // shows the small or large image). The kit draws the image of the
    // element's index from its image list, else its icon.
    virtual void OnDrawImage(CDC* pDC, CRect rectImage, BOOL bLarge);
    // Draws the element's label into the rectangle, single line, vertically
    // centred, '&' marking the access key; clrText -1 is the ribbon's text
    // colour (TextColor()).
    virtual void OnDrawLabel(CDC* pDC, CRect rectText, COLORREF clrText = static_cast<COLORREF>(-1));
    // The ribbon's text colour for the element: the visual manager's menu
    // text colour inside a popup menu, else black.
    virtual COLORREF TextColor() const { return RGB(0, 0, 0); }
    // The element's size in its panel; the kit's: large 42 x 66, a separator
    // 4 x 66, small elements 22 high with the label's width beside the image.
    virtual CSize GetRegularSize(CDC* pDC);
    // FALSE for elements that keyboard navigation of the ribbon passes over.
    virtual BOOL IsTabStop() const { return m_nID != 0 && GetKind() != Kind::Separator && GetKind() != Kind::Label; }
    // A new 32-bit bitmap of the image size filled with clrBack, the image
    // drawn into it through OnDrawImage; the caller deletes it (DeleteObject).
    HBITMAP RenderImage(BOOL bLarge, COLORREF clrBack = RGB(255, 255, 255));
    // A new 32-bit bitmap of the size with the label drawn through OnDrawLabel.
    HBITMAP RenderLabel(CSize size, COLORREF clrBack = RGB(255, 255, 255), COLORREF clrText = static_cast<COLORREF>(-1));
    // The popup menu of the kit that shows the element, set by the display
    // while the element sits in one; null in a panel or bar.
    BOOL IsInMenu() const { return m_pParentMenu != nullptr; }
    CBCGPBaseRibbonElement* m_pParentMenu = nullptr;

    // Where the element lies in its bar's client area (set by the display
    // when it lays the bar out); empty while it is not shown.
    CRect m_rect;
    UINT m_nID = 0;
    CString m_strText, m_strToolTip, m_strDescription, m_strKeys;
    int m_nSmallImageIndex = -1;
    int m_nLargeImageIndex = -1;
    BOOL m_bIsDisabled = FALSE;
    BOOL m_bIsChecked = FALSE;
    BOOL m_bIsVisible = TRUE;
    BOOL m_bIsLarge = FALSE;
    DWORD_PTR m_dwData = 0;
    CBCGPRibbonPanel* m_pParentPanel = nullptr;
    CBCGPBaseRibbonElement* m_pParentElement = nullptr;
    UINT m_nMenuRes = 0;
    CBCGPRibbonBar* m_pRibbonBar = nullptr;
    CWnd* m_pOwnerWnd = nullptr;   // status bar or ribbon window that holds it
    std::vector<std::unique_ptr<CBCGPBaseRibbonElement>> m_arSubItems;
    std::shared_ptr<CMenu> m_menu;
    std::shared_ptr<CMenu> m_keepAlive;

protected:
    void Changed() const;
};

class CBCGPRibbonButton : public CBCGPBaseRibbonElement {
    DECLARE_DYNAMIC(CBCGPRibbonButton)
public:
    CBCGPRibbonButton() = default;
    CBCGPRibbonButton(UINT nID, LPCTSTR lpszText, int nSmallImageIndex = -1, int nLargeImageIndex = -1, BOOL bAlwaysShowDescription = FALSE);
    CBCGPRibbonButton(UINT nID, LPCTSTR lpszText, HICON hIcon, BOOL bAlwaysShowDescription = FALSE, HICON hIconSmall = nullptr);
    Kind GetKind() const override { return Kind::Button; }
    void SetImageIndex(int nIndex, BOOL bLargeImage) { (bLargeImage ? m_nLargeImageIndex : m_nSmallImageIndex) = nIndex; }
    int GetImageIndex(BOOL bLargeImage) const { return bLargeImage ? m_nLargeImageIndex : m_nSmallImageIndex; }
    HICON m_hIcon = nullptr;
    HICON m_hIconSmall = nullptr;
};

class CBCGPRibbonMainButton : public CBCGPRibbonButton {
    DECLARE_DYNAMIC(CBCGPRibbonMainButton)
public:
    CBCGPRibbonMainButton() = default;
    Kind GetKind() const override { return Kind::MainButton; }
    void SetImage(UINT uiBmpResID) { m_nImageRes = uiBmpResID; }
    UINT m_nImageRes = 0;
};

class CBCGPRibbonCheckBox : public CBCGPBaseRibbonElement {
    DECLARE_DYNAMIC(CBCGPRibbonCheckBox)
public:
    CBCGPRibbonCheckBox() = default;
    CBCGPRibbonCheckBox(UINT nID, LPCTSTR lpszText) {
        m_nID = nID;
        m_strText = lpszText ? lpszText : "";
    }
    Kind GetKind() const override { return Kind::CheckBox; }
};

class CBCGPRibbonEdit : public CBCGPBaseRibbonElement {
    DECLARE_DYNAMIC(CBCGPRibbonEdit)
public:
    CBCGPRibbonEdit() = default;
    CBCGPRibbonEdit(UINT nID, int nWidth, LPCTSTR lpszLabel = nullptr, int nImage = -1);
    Kind GetKind() const override { return Kind::Edit; }
    void SetEditText(CString strText);
    CString GetEditText() const { return m_strEdit; }
    // The user typed a text: kept and the command sent.
    void OnUserEdit(LPCTSTR text);
    // The display tells when the element's edit field takes and loses the
    // keyboard focus.
    void OnUserFocus(BOOL bFocus) { m_bHasFocus = bFocus; }
    BOOL HasFocus() const { return m_bHasFocus; }
    int m_nWidth = 0;
    CString m_strEdit;
    BOOL m_bHasFocus = FALSE;
};

class CBCGPRibbonComboBox : public CBCGPRibbonEdit {
    DECLARE_DYNAMIC(CBCGPRibbonComboBox)
public:
    CBCGPRibbonComboBox() = default;
    CBCGPRibbonComboBox(UINT nID, BOOL bHasEditBox = TRUE, int nWidth = -1, LPCTSTR lpszLabel = nullptr, int nImage = -1);
    Kind GetKind() const override { return Kind::ComboBox; }
    INT_PTR AddItem(LPCTSTR lpszItem, DWORD_PTR dwData = 0);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    LPCTSTR GetItem(int i) const { return i >= 0 && i < GetCount() ? m_items[i].first.GetString() : nullptr; }
    DWORD_PTR GetItemData(int i) const { return i >= 0 && i < GetCount() ? m_items[i].second : 0; }
    int GetCurSel() const { return m_nCurSel; }
    BOOL SelectItem(int i);
    BOOL SelectItem(LPCTSTR lpszText);
    BOOL SelectItem(DWORD_PTR dwData);
    int FindItem(LPCTSTR lpszText) const;
    void RemoveAllItems();
    BOOL DeleteItem(int i);
    // The user picked an item: selected and the command sent.
    void OnUserSelect(int i);
    BOOL m_bHasEditBox = TRUE;
    std::vector<std::pair<CString, DWORD_PTR>> m_items;
    int m_nCurSel = -1;
};

class CBCGPRibbonSlider : public CBCGPBaseRibbonElement {
    DECLARE_DYNAMIC(CBCGPRibbonSlider)
public:
    CBCGPRibbonSlider() = default;
    explicit CBCGPRibbonSlider(UINT nID, int nWidth = 100) : m_nWidth(nWidth) { m_nID = nID; }
    Kind GetKind() const override { return Kind::Slider; }
    void SetRange(int nMin, int nMax);
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void SetPos(int nPos, BOOL bRedraw = TRUE);
    int GetPos() const { return m_nPos; }
    void OnUserMove(int pos);
    int m_nWidth, m_nMin = 0, m_nMax = 100, m_nPos = 0;
};

// A gallery of icons from a bitmap resource (or an image list), iconWidth each.
class CBCGPRibbonPaletteButton : public CBCGPRibbonButton {
    DECLARE_DYNAMIC(CBCGPRibbonPaletteButton)
public:
    CBCGPRibbonPaletteButton() = default;
    CBCGPRibbonPaletteButton(UINT nID, LPCTSTR lpszText, int nSmallImageIndex, int nLargeImageIndex, UINT uiImagesPaletteResID = 0,
                             int cxPaletteImage = 0);
    Kind GetKind() const override { return Kind::Gallery; }
    void SetIconsInRow(int n) { m_nIconsInRow = n; }
    // A group of the next nItems items under a name ("" for none).
    void AddGroup(LPCTSTR lpszGroupName, int nItems) { m_groups.emplace_back(lpszGroupName ? lpszGroupName : "", nItems); }
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    CString GetGroupName(int i) const { return i >= 0 && i < GetGroupCount() ? m_groups[static_cast<size_t>(i)].first : CString(); }
    int GetGroupItemCount(int i) const { return i >= 0 && i < GetGroupCount() ? m_groups[static_cast<size_t>(i)].second : 0; }
    // The drop-down of the gallery can be resized by the user (only in
    // height with bVerticalOnly). Sub-items (AddSubItem) show below the items.
    void EnableMenuResize(BOOL bEnable = TRUE, BOOL bVerticalOnly = FALSE) {
        m_bMenuResize = bEnable;
        m_bMenuResizeVertical = bEnable && bVerticalOnly;
    }
    BOOL IsMenuResizeEnabled() const { return m_bMenuResize; }
    BOOL IsMenuResizeVertical() const { return m_bMenuResizeVertical; }
    BOOL m_bMenuResize = FALSE, m_bMenuResizeVertical = FALSE;
    void SetItemToolTip(int nItem, LPCTSTR text);
    CString GetItemToolTip(int nItem) const;
    int GetCount() const { return m_nItems; }
    void SetCount(int n) { m_nItems = n; Changed(); }
    int GetSelectedItem() const { return m_nSelected; }
    void SelectItem(int nItem);
    static int GetLastSelectedItem(UINT uiCmdID);
    void OnUserSelect(int nItem);

    // Hooks of galleries whose items the element draws itself ---------------
    // TRUE when the items are texts shown as a list (one per row).
    virtual BOOL IsTextList() const { return FALSE; }
    // The size of one item: the set item size, else the image width and the
    // image strip's height.
    virtual CSize GetItemSize() const;
    void SetItemSize(CSize size) { m_sizeItem = size; }
    // Measures what the items need before the size is asked (the element's
    // own texts); called with the ribbon window's font selected.
    virtual void OnCalcTextSize(CDC* pDC) {}
    // Draws item nIndex into the rectangle; clrText -1 is the ribbon's text
    // colour. The kit's own draws the item's image from the strip.
    virtual void OnDrawPaletteIcon(CDC* pDC, CRect rectIcon, int nIndex, COLORREF clrText);
    // Removes every item and group.
    virtual void RemoveAll();
    // The kit's copy for the quick access toolbar and menus.
    virtual void CopyFrom(const CBCGPRibbonPaletteButton& src);
    // TRUE while the gallery shows its items inside the ribbon (not collapsed
    // into a drop-down button); set by the display.
    BOOL m_bInRibbon = TRUE;
    // The ribbon's text colour, used for clrText -1.
    static COLORREF RibbonTextColor() { return RGB(0, 0, 0); }
    CSize m_sizeItem = CSize(0, 0);
    UINT m_uiImagesRes = 0;
    int m_cxImage = 0;
    int m_nIconsInRow = 0;
    int m_nItems = 0;
    int m_nSelected = -1;
    std::vector<std::pair<CString, int>> m_groups;
    std::vector<CString> m_itemTips;
};

class CBCGPRibbonColorButton : public CBCGPRibbonPaletteButton {
    DECLARE_DYNAMIC(CBCGPRibbonColorButton)
public:
    CBCGPRibbonColorButton() = default;
    CBCGPRibbonColorButton(UINT nID, LPCTSTR lpszText, int nSmallImageIndex, COLORREF color = RGB(0, 0, 0));
    Kind GetKind() const override { return Kind::ColorButton; }
    void SetColor(COLORREF color) { m_Color = color; Changed(); }
    COLORREF GetColor() const { return m_Color; }
    void EnableAutomaticButton(LPCTSTR lpszLabel, COLORREF colorAutomatic, BOOL bEnable = TRUE) {
        m_strAutomatic = bEnable && lpszLabel ? lpszLabel : "";
        m_ColorAutomatic = colorAutomatic;
    }
    void EnableOtherButton(LPCTSTR lpszLabel) { m_strOther = lpszLabel ? lpszLabel : ""; }
    void SetPalette(const std::vector<COLORREF>& colors) { m_palette = colors; }
    // The user picked a colour: kept and the command sent.
    void OnUserColor(COLORREF color);

    // Named colour groups of the popup ---------------------------------------
    // The name shown as a colour's tooltip, kept for the whole program;
    // GetColorName gives "" for a colour without one.
    static void SetColorName(COLORREF color, const CString& strName);
    static CString GetColorName(COLORREF color);
    // Boxes per row of the popup and the size of one box in pixels.
    void SetColumns(int nColumns) { m_nColumns = nColumns > 0 ? nColumns : 1; }
    int GetColumns() const { return m_nColumns; }
    void SetColorBoxSize(CSize size) { m_sizeBox = size; }
    CSize GetColorBoxSize() const { return m_sizeBox; }
    // A group of colours under a name ("" for none). With bContiguousColumns
    // the colours fill the group's rows column by column (a column's colours
    // are consecutive in the list), else row by row.
    void AddColorsGroup(LPCTSTR lpszName, const std::vector<COLORREF>& colors, BOOL bContiguousColumns = FALSE);
    void RemoveAllColorGroups() { m_colorGroups.clear(); }
    struct ColorGroup {
        CString name;
        std::vector<COLORREF> colors;
        BOOL contiguous = FALSE;
    };
    int GetColorGroupCount() const { return static_cast<int>(m_colorGroups.size()); }
    const ColorGroup* GetColorGroup(int i) const { return i >= 0 && i < GetColorGroupCount() ? &m_colorGroups[static_cast<size_t>(i)] : nullptr; }
    // The rows of boxes a group shows, GetColumns() a row (the last row may be
    // shorter); empty for a group that does not exist.
    std::vector<std::vector<COLORREF>> GetColorRows(int nGroup) const;
    std::vector<ColorGroup> m_colorGroups;
    int m_nColumns = 8;
    CSize m_sizeBox = CSize(22, 22);
    COLORREF m_Color = 0;
    COLORREF m_ColorAutomatic = 0;
    CString m_strAutomatic, m_strOther;
    std::vector<COLORREF> m_palette;
};

class CBCGPRibbonSeparator : public CBCGPBaseRibbonElement {
    DECLARE_DYNAMIC(CBCGPRibbonSeparator)
public:
    explicit CBCGPRibbonSeparator(BOOL bIsHoriz = FALSE) {}
    Kind GetKind() const override { return Kind::Separator; }
};

class CBCGPRibbonLabel : public CBCGPBaseRibbonElement {
    DECLARE_DYNAMIC(CBCGPRibbonLabel)
public:
    explicit CBCGPRibbonLabel(LPCTSTR lpszText = nullptr, BOOL bIsMultiLine = FALSE) { m_strText = lpszText ? lpszText : ""; }
    Kind GetKind() const override { return Kind::Label; }
};

// Buttons side by side in one row (the status bar's page buttons). The buttons
// are the group's sub-items; the group keeps its own image list.
class CBCGPRibbonButtonsGroup : public CBCGPBaseRibbonElement {
    DECLARE_DYNAMIC(CBCGPRibbonButtonsGroup)
public:
    CBCGPRibbonButtonsGroup() = default;
    Kind GetKind() const override { return Kind::ButtonsGroup; }
    // The group takes ownership.
    void AddButton(CBCGPBaseRibbonElement* pButton) { AddSubItem(pButton); }
    int GetCount() const { return GetSubItemCount(); }
    CBCGPBaseRibbonElement* GetButton(int i) const { return GetSubItem(i); }
    // The group's images, cx x cy each (an empty list of that size).
    void SetImageSize(CSize size);
    // Appends every image of the bitmap resource to the group's list; the
    // index of its first image, -1 when the bitmap cannot be read.
    int AddImageResource(UINT nBitmapID);
    UINT GetImageResourceAt(int nIndex) const {
        return nIndex >= 0 && nIndex < static_cast<int>(m_imageRes.size()) ? m_imageRes[static_cast<size_t>(nIndex)] : 0;
    }
    CImageList m_images;
    std::vector<UINT> m_imageRes;   // the resource of each image index
};

// Panels and categories ------------------------------------------------------

class CBCGPRibbonPanel : public CObject {
    DECLARE_DYNAMIC(CBCGPRibbonPanel)
public:
    CBCGPRibbonPanel(LPCTSTR lpszName = nullptr, HICON hIcon = nullptr);
    ~CBCGPRibbonPanel() override = default;
    // The panel takes ownership of the element.
    virtual void Add(CBCGPBaseRibbonElement* pElem);
    void Insert(CBCGPBaseRibbonElement* pElem, int nIndex);
    void AddSeparator() { Add(new CBCGPRibbonSeparator(TRUE)); }
    int GetCount() const { return static_cast<int>(m_arElements.size()); }
    CBCGPBaseRibbonElement* GetElement(int i) const { return i >= 0 && i < GetCount() ? m_arElements[i].get() : nullptr; }
    CBCGPBaseRibbonElement* FindByID(UINT nID) const;
    LPCTSTR GetName() const { return m_strName; }
    void SetName(LPCTSTR name) { m_strName = name ? name : ""; }
    void EnableLaunchButton(UINT uiCmdID, int nIconIndex = -1) { m_nLaunchID = uiCmdID; }
    CBCGPRibbonCategory* GetParentCategory() const { return m_pParent; }
    CString m_strName;
    HICON m_hIcon = nullptr;
    UINT m_nLaunchID = 0;
    CBCGPRibbonCategory* m_pParent = nullptr;
    std::vector<std::unique_ptr<CBCGPBaseRibbonElement>> m_arElements;
};

class CBCGPRibbonCategory : public CObject {
    DECLARE_DYNAMIC(CBCGPRibbonCategory)
public:
    CBCGPRibbonCategory(CBCGPRibbonBar* pParent, LPCTSTR lpszName, UINT uiSmallImagesResID, UINT uiLargeImagesResID,
                        CSize sizeSmallImage = CSize(16, 16), CSize sizeLargeImage = CSize(32, 32));
    ~CBCGPRibbonCategory() override = default;
    CBCGPRibbonPanel* AddPanel(LPCTSTR lpszPanelName, HICON hIcon = nullptr, CRuntimeClass* pRTI = nullptr);
    int GetPanelCount() const { return static_cast<int>(m_arPanels.size()); }
    CBCGPRibbonPanel* GetPanel(int i) const { return i >= 0 && i < GetPanelCount() ? m_arPanels[i].get() : nullptr; }
    BOOL RemovePanel(int nIndex, BOOL bDelete = TRUE);
    LPCTSTR GetName() const { return m_strName; }
    void SetName(LPCTSTR name) { m_strName = name ? name : ""; }
    UINT GetContextID() const { return m_uiContextID; }
    BOOL IsVisible() const { return m_bIsVisible; }
    BOOL IsActive() const;
    void SetKeys(LPCTSTR keys) { m_strKeys = keys ? keys : ""; }
    CImageList& GetSmallImages() { return m_SmallImages; }
    CImageList& GetLargeImages() { return m_LargeImages; }
    // Appends every image of the bitmap resource to the small or large list
    // and keeps which resource the images came from; the index of its first
    // image, -1 when the bitmap cannot be read.
    int AddImageResource(UINT nBitmapID, BOOL bLarge);
    // The resource an image index came from; 0 for none.
    UINT GetImageResource(int nIndex, BOOL bLarge) const;
    CBCGPBaseRibbonElement* FindByID(UINT nID) const;
    CBCGPRibbonBar* GetParentRibbonBar() const { return m_pParentRibbonBar; }

    CString m_strName, m_strKeys;
    UINT m_uiContextID = 0;
    CString m_strContextName;
    COLORREF m_clrContext = 0;
    BOOL m_bIsVisible = TRUE;
    BOOL m_bIsBackstage = FALSE;
    CImageList m_SmallImages, m_LargeImages;
    UINT m_uiSmallImagesRes = 0, m_uiLargeImagesRes = 0;
    std::vector<UINT> m_smallRes, m_largeRes;   // the resource of each image index
    CBCGPRibbonBar* m_pParentRibbonBar = nullptr;
    std::vector<std::unique_ptr<CBCGPRibbonPanel>> m_arPanels;
};

// The backstage view: commands and pages (dialog templates with their class).
class CBCGPRibbonBackstageViewPanel : public CBCGPRibbonPanel {
    DECLARE_DYNCREATE(CBCGPRibbonBackstageViewPanel)
public:
    CBCGPRibbonBackstageViewPanel() = default;
    CBCGPBaseRibbonElement* AddCommand(UINT uiCommandID, LPCTSTR lpszLabel, int nImageIndex = -1);
    CBCGPBaseRibbonElement* AddView(UINT uiCommandID, LPCTSTR lpszLabel, UINT uiDlgTemplateID, CRuntimeClass* pRTI, int nImageIndex = -1);
    struct View {
        CBCGPBaseRibbonElement* element;
        UINT dialog;
        CRuntimeClass* pageClass;
    };
    std::vector<View> m_views;
    // The view of an entry; null for a command entry.
    const View* FindView(const CBCGPBaseRibbonElement* pEntry) const;
};

// The recent files of the application (its recent file list) in a list box
// of a backstage page, newest first.
class CBCGPRecentFilesListBox : public CListBox {
    DECLARE_DYNAMIC(CBCGPRecentFilesListBox)
public:
    CBCGPRecentFilesListBox() = default;
    // Fills the list from the application's recent file list.
    void FillList();
    // Opens the chosen file: the backstage view (the page's parent) closes,
    // then the main window runs the recent-file command of the entry. FALSE
    // without a choice.
    BOOL OpenSelected();
};

// The backstage view while it is open: a window over the frame's client
// area. Its entries are the backstage category's elements; a view entry
// shows its page, a dialog of the entry's run-time class created from the
// entry's template as a child of this window. A WM_CLOSE to the window (a
// page's buttons send one) closes the backstage.
class CBCGPRibbonBackstageView : public CWnd {
    DECLARE_DYNAMIC(CBCGPRibbonBackstageView)
public:
    explicit CBCGPRibbonBackstageView(CBCGPRibbonBar* pRibbon) : m_pRibbon(pRibbon) {}
    ~CBCGPRibbonBackstageView() override;
    BOOL Create(CWnd* pParent, const CRect& rect);
    CBCGPRibbonBar* GetRibbonBar() const { return m_pRibbon; }
    // The entries in order (the elements of the backstage panels).
    std::vector<CBCGPBaseRibbonElement*> GetEntries() const;
    // Shows the page of a view entry: the previous page is destroyed, the new
    // one created by its run-time class. FALSE for a command entry, a class
    // that is not a dialog, or a page that cannot be created.
    BOOL SelectView(CBCGPBaseRibbonElement* pEntry);
    CBCGPBaseRibbonElement* GetSelectedEntry() const { return m_pSelected; }
    CDialog* GetPage() const { return m_pPage.get(); }
    // Destroys the page's window and this one; the objects stay.
    void Close();
    // The user acts on an entry: a view shows its page; a command closes the
    // backstage first and then runs.
    BOOL ClickEntry(CBCGPBaseRibbonElement* pEntry);
    // The entry whose label has the access key ('&' letter, any case) acts as
    // clicked; FALSE when no entry has it.
    BOOL OnAccessKey(TCHAR ch);
    // The letter after the single '&' of a label, lower case; 0 for none.
    static TCHAR AccessKey(LPCTSTR lpszLabel);
    // The watermark picture (a PNG resource) shown on the page's base.
    UINT m_nWatermark = 0;
    COLORREF m_clrPage = RGB(255, 255, 255);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CBCGPRibbonBar* m_pRibbon;
    CBCGPBaseRibbonElement* m_pSelected = nullptr;
    std::unique_ptr<CDialog> m_pPage;
};

#define BCGP_RIBBON_BAR_ID 59398

class CBCGPRibbonBar : public CWnd {
    DECLARE_DYNAMIC(CBCGPRibbonBar)
public:
    CBCGPRibbonBar() = default;
    ~CBCGPRibbonBar() override = default;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = BCGP_RIBBON_BAR_ID);
    CBCGPRibbonCategory* AddCategory(LPCTSTR lpszName, UINT uiSmallImagesResID, UINT uiLargeImagesResID,
                                     CSize sizeSmallImage = CSize(16, 16), CSize sizeLargeImage = CSize(32, 32), int nInsertAt = -1,
                                     CRuntimeClass* pRTI = nullptr);
    CBCGPRibbonCategory* AddContextCategory(LPCTSTR lpszName, LPCTSTR lpszContextName, UINT uiContextID, COLORREF clrContext,
                                            UINT uiSmallImagesResID, UINT uiLargeImagesResID,
                                            CSize sizeSmallImage = CSize(16, 16), CSize sizeLargeImage = CSize(32, 32));
    CBCGPRibbonCategory* AddBackstageCategory(LPCTSTR lpszName, UINT uiSmallImagesResID, CSize sizeSmallImage = CSize(16, 16));
    CBCGPRibbonCategory* GetBackstageCategory() const { return m_pBackstage.get(); }
    CBCGPRibbonCategory* GetMainCategory() const { return m_pBackstage.get(); }
    BOOL IsBackstageViewActive() const { return m_bBackstageActive; }
    void SetBackstageMode(BOOL bSet = TRUE) { m_bBackstageMode = bSet; }
    BOOL IsBackstageMode() const { return m_bBackstageMode; }
    // Opens the backstage view: its window is created over the parent
    // frame's client area and the first view entry shows its page. FALSE
    // without a backstage category or when the window cannot be created.
    virtual BOOL ShowBackstageView();
    // Closes it: the page and the window are destroyed.
    virtual void CloseBackstageView();
    void ShowBackstage(BOOL bShow) {
        if (bShow) ShowBackstageView();
        else CloseBackstageView();
    }
    CBCGPRibbonBackstageView* GetBackstageView() const { return m_pBackstageView.get(); }
    // The watermark the backstage pages show (a PNG resource id).
    void SetBackstageWatermark(UINT nImageID) { m_nBackstageWatermark = nImageID; }
    UINT m_nBackstageWatermark = 0;

    // Key tips --------------------------------------------------------------
    // The elements that show a key tip while key tips are on: the main
    // button, then the tab row's elements, each with its keys set.
    std::vector<CBCGPBaseRibbonElement*> GetKeyTipElements() const;
    // The element of the key tip keys (any case); null for none.
    CBCGPBaseRibbonElement* FindByKeys(LPCTSTR lpszKeys) const;
    // The user typed a key tip: the main button opens the backstage view, an
    // element with a drop-down menu drops it down, another element is
    // clicked. FALSE when no element has those keys.
    BOOL OnKeyTip(LPCTSTR lpszKeys);
    // The element whose drop-down menu is open (the display shows it); null
    // for none.
    void DropDown(CBCGPBaseRibbonElement* pElement);
    void CloseDropDown() { DropDown(nullptr); }
    CBCGPBaseRibbonElement* GetDroppedDown() const { return m_pDroppedDown; }
    CBCGPBaseRibbonElement* m_pDroppedDown = nullptr;

    int GetCategoryCount() const { return static_cast<int>(m_arCategories.size()); }
    CBCGPRibbonCategory* GetCategory(int i) const { return i >= 0 && i < GetCategoryCount() ? m_arCategories[i].get() : nullptr; }
    int GetCategoryIndex(CBCGPRibbonCategory* p) const;
    BOOL SetActiveCategory(CBCGPRibbonCategory* pCategory, BOOL bForceRestore = FALSE);
    CBCGPRibbonCategory* GetActiveCategory() const { return m_pActive; }
    BOOL RemoveCategory(int nIndex);
    BOOL ShowContextCategories(UINT uiContextID, BOOL bShow = TRUE);
    BOOL HideAllContextCategories();
    BOOL ActivateContextCategory(UINT uiContextID);

    void SetApplicationButton(CBCGPRibbonMainButton* pButton, CSize sizeButton);
    CBCGPRibbonMainButton* GetMainButton() const { return m_pMainButton; }
    // Elements at the right end of the tab row; the bar takes ownership.
    void AddToTabs(CBCGPBaseRibbonElement* pElement);
    int GetTabElementCount() const { return static_cast<int>(m_arTabElements.size()); }
    CBCGPBaseRibbonElement* GetTabElement(int i) const { return i >= 0 && i < GetTabElementCount() ? m_arTabElements[i].get() : nullptr; }
    void SetQuickAccessCommands(const std::vector<UINT>& lstCommands, BOOL bRecalcLayout = TRUE);
    void SetQuickAccessDefaultState(const std::vector<UINT>& lstCommands) { SetQuickAccessCommands(lstCommands); }
    void GetQuickAccessCommands(std::vector<UINT>& lstCommands) const { lstCommands = m_qat; }
    void SetElementKeys(UINT uiCmdID, LPCTSTR lpszKeys, LPCTSTR lpszMenuKeys = nullptr);
    void SetScenicLook(BOOL bScenicLook = TRUE, BOOL bRecalc = TRUE) { m_bScenic = bScenicLook; }
    void EnableMinimizeButton(BOOL bEnable = TRUE) { m_bMinimizeButton = bEnable; }
    void ForceRecalcLayout() { RecalcLayout(); }
    void RecalcLayout();
    BOOL IsRibbonMinimized() const { return FALSE; }

    CBCGPBaseRibbonElement* FindByID(UINT uiCmdID, BOOL bVisibleOnly = FALSE, BOOL bExcludeQAT = FALSE) const;
    void GetElementsByID(UINT uiCmdID, std::vector<CBCGPBaseRibbonElement*>& arButtons) const;
    // Every element of the bar: categories, backstage, tab row and main button.
    void ForEachElement(const std::function<void(CBCGPBaseRibbonElement*)>& fn) const;
    // The visible element whose rectangle holds the point (client
    // coordinates): the tab row, the main button and, with
    // bCheckActiveCategory, the active category's elements; null for none.
    CBCGPBaseRibbonElement* HitTest(CPoint point, BOOL bCheckActiveCategory = FALSE) const;

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    // The user clicks the element with this id (the first visible one).
    BOOL ClickElement(UINT nID);
    // A counter that grows on every change of the model (the display rebuilds).
    DWORD GetVersion() const { return m_dwVersion; }
    void Changed() {
        ++m_dwVersion;
        if (m_hWnd && AfxGetBackend()) AfxGetBackend()->OnChanged(m_hWnd);
    }

    std::vector<std::unique_ptr<CBCGPRibbonCategory>> m_arCategories;
    std::unique_ptr<CBCGPRibbonCategory> m_pBackstage;
    std::unique_ptr<CBCGPRibbonBackstageView> m_pBackstageView;
    std::vector<std::unique_ptr<CBCGPRibbonBackstageView>> m_retiredViews;   // closed, deleted at the next opening
    std::vector<std::unique_ptr<CBCGPBaseRibbonElement>> m_arTabElements;
    CBCGPRibbonCategory* m_pActive = nullptr;
    CBCGPRibbonMainButton* m_pMainButton = nullptr;
    CSize m_sizeMainButton;
    std::vector<UINT> m_qat;
    BOOL m_bBackstageMode = FALSE;
    BOOL m_bBackstageActive = FALSE;
    BOOL m_bScenic = FALSE;
    BOOL m_bMinimizeButton = FALSE;
    DWORD m_dwVersion = 0;
};

// Status bar -----------------------------------------------------------------

class CBCGPRibbonStatusBarPane : public CBCGPRibbonButton {
    DECLARE_DYNAMIC(CBCGPRibbonStatusBarPane)
public:
    CBCGPRibbonStatusBarPane() = default;
    CBCGPRibbonStatusBarPane(UINT nCmdID, LPCTSTR lpszText, BOOL bIsStatic = FALSE, HICON hIcon = nullptr,
                             LPCTSTR lpszAlmostLargeText = nullptr);
    Kind GetKind() const override { return Kind::StatusPane; }
    void SetAlmostLargeText(LPCTSTR t) { m_strAlmostLargeText = t ? t : ""; }
    BOOL m_bIsStatic = FALSE;
    CString m_strAlmostLargeText;
    int m_nWidth = 0;  // pixels the pane takes in the bar
};

class CBCGPRibbonProgressBar : public CBCGPBaseRibbonElement {
    DECLARE_DYNAMIC(CBCGPRibbonProgressBar)
public:
    CBCGPRibbonProgressBar() = default;
    CBCGPRibbonProgressBar(UINT nID, int nWidth = 90, int nHeight = 22) : m_nWidth(nWidth), m_nHeight(nHeight) { m_nID = nID; }
    Kind GetKind() const override { return Kind::Progress; }
    void SetRange(int nMin, int nMax);
    void SetPos(int nPos, BOOL bRedraw = TRUE);
    int GetPos() const { return m_nPos; }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void SetInfiniteMode(BOOL bSet = TRUE) { m_bInfinite = bSet; Changed(); }
    int m_nWidth = 90, m_nHeight = 22, m_nMin = 0, m_nMax = 100, m_nPos = 0;
    BOOL m_bInfinite = FALSE;
};

class CBCGPRibbonStatusBar : public CWnd {
    DECLARE_DYNAMIC(CBCGPRibbonStatusBar)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = AFX_IDW_STATUS_BAR);
    // The bar's size: the window's width and the kit's height for the
    // elements (kHeight). The window takes this height when it is created
    // and on RecalcLayout.
    static constexpr int kHeight = 24;
    virtual CSize CalcSize() const;
    // The bar takes ownership. Extended elements sit at the right end.
    void AddElement(CBCGPBaseRibbonElement* pElement, LPCTSTR lpszLabel, BOOL bIsVisible = TRUE);
    void AddExtendedElement(CBCGPBaseRibbonElement* pElement, LPCTSTR lpszLabel, BOOL bIsVisible = TRUE);
    void AddSeparator();
    // An element added and removed while the program runs (a progress bar);
    // the bar takes ownership. RemoveElement deletes the element of that id
    // (FALSE when there is none).
    void AddDynamicElement(CBCGPBaseRibbonElement* pElement);
    BOOL RemoveElement(UINT uiID);
    // The width left free by the elements: the window's width less the width
    // of every visible pane, edit, combo box and progress bar (m_nWidth).
    int GetSpace() const;
    // Draws the whole bar again at once; m_nRedrawCount counts the redraws.
    void RedrawBar() {
        ++m_nRedrawCount;
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Changed();
    }
    int m_nRedrawCount = 0;
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_arElements.size()); }
    int GetExCount() const { return static_cast<int>(m_arExElements.size()); }
    CBCGPBaseRibbonElement* GetElement(int i) const { return i >= 0 && i < GetCount() ? m_arElements[i].get() : nullptr; }
    CBCGPBaseRibbonElement* GetExElement(int i) const { return i >= 0 && i < GetExCount() ? m_arExElements[i].get() : nullptr; }
    CBCGPBaseRibbonElement* FindByID(UINT uiCmdID) const;
    CString GetLabel(CBCGPBaseRibbonElement* p) const;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    void RecalcLayout();
    // WM_SETTEXT (the frame's message text, CFrameWnd::SetMessageText) is
    // shown by the first element of the main part.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Changed() {
        ++m_dwVersion;
        if (m_hWnd && AfxGetBackend()) AfxGetBackend()->OnChanged(m_hWnd);
    }
    DWORD m_dwVersion = 0;
    std::vector<std::unique_ptr<CBCGPBaseRibbonElement>> m_arElements, m_arExElements;
    std::vector<std::pair<CBCGPBaseRibbonElement*, CString>> m_labels;
};

// Docking panes, caption bar -------------------------------------------------

#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT)
#define CBRS_FLOAT_MULTI 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_BCGP_REGULAR_TABS 0x0001
#define CBRS_BCGP_CLOSE 0x0100
#define CBRS_BCGP_FLOAT 0x0200
#define CBRS_BCGP_RESIZE 0x0400
#define CBRS_BCGP_AUTOHIDE 0x0800
#define CBRS_BCGP_AUTO_ROLLUP 0x1000

class CBCGPFrameImpl;
class CBCGPDockingControlBar : public CWnd {
    DECLARE_DYNAMIC(CBCGPDockingControlBar)
public:
    CBCGPDockingControlBar() = default;
    ~CBCGPDockingControlBar() override;
    BOOL Create(LPCTSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID, DWORD dwStyle,
                DWORD dwTabbedStyle = CBRS_BCGP_REGULAR_TABS, DWORD dwBCGStyle = CBRS_BCGP_RESIZE | CBRS_BCGP_CLOSE | CBRS_BCGP_FLOAT | CBRS_BCGP_AUTOHIDE);
    void EnableDocking(DWORD dwAlignment) { m_dwEnabledAlign = dwAlignment; }
    BOOL SetAutoHideMode(BOOL bMode, DWORD dwAlignment, void* pCurrAutoHideBar = nullptr, BOOL bUseTimer = TRUE);
    BOOL IsAutoHideMode() const { return m_bAutoHide; }
    DWORD GetCurrentAlignment() const { return m_dwAlign; }
    // The one side the bar takes: a left or right bit of its alignment wins
    // over a top or bottom one, the left over the right, the top over the
    // bottom; the left without any.
    DWORD DockedSide() const {
        if (m_dwAlign & CBRS_ALIGN_LEFT) return CBRS_ALIGN_LEFT;
        if (m_dwAlign & CBRS_ALIGN_RIGHT) return CBRS_ALIGN_RIGHT;
        if (m_dwAlign & CBRS_ALIGN_TOP) return CBRS_ALIGN_TOP;
        if (m_dwAlign & CBRS_ALIGN_BOTTOM) return CBRS_ALIGN_BOTTOM;
        return CBRS_ALIGN_LEFT;
    }
    BOOL IsHorizontalSide() const { return (DockedSide() & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0; }
    void ShowControlBar(BOOL bShow, BOOL bDelay, BOOL bActivate);
    void SetIcon(HICON hIcon, BOOL bBig) { m_hIcon = hIcon; }
    CString GetCaption() const {
        CString s;
        GetWindowText(s);
        return s;
    }
    DWORD m_dwEnabledAlign = 0, m_dwAlign = CBRS_ALIGN_LEFT, m_dwBCGStyle = 0;
    BOOL m_bAutoHide = FALSE;
    BOOL m_bDocked = FALSE;
    HICON m_hIcon = nullptr;
    int m_nDockedWidth = 0;    // the width it was created with (docked at the left or right)
    int m_nDockedHeight = 0;   // the height it was created with (docked at the top or bottom)
    CBCGPFrameImpl* m_pDockSite = nullptr;
};

class CBCGPCaptionBar : public CWnd {
    DECLARE_DYNAMIC(CBCGPCaptionBar)
public:
    enum BarElementAlignment { ALIGN_INVALID, ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTER };
    BOOL Create(DWORD dwStyle, CWnd* pParentWnd, UINT uID, int nHeight = -1, BOOL bIsMessageBarMode = FALSE);
    void SetText(const CString& strText, BarElementAlignment = ALIGN_LEFT) { SetWindowText(strText); }
    CString GetText() const {
        CString s;
        GetWindowText(s);
        return s;
    }
    void SetButton(LPCTSTR lpszLabel, UINT uiCmdUI, BarElementAlignment = ALIGN_LEFT, BOOL bHasDropDownArrow = TRUE) {
        m_strButton = lpszLabel ? lpszLabel : "";
        m_nButtonCmd = uiCmdUI;
    }
    void RemoveButton() { m_strButton.Empty(), m_nButtonCmd = 0; }
    BOOL m_bMessageBarMode = FALSE;
    CString m_strButton;
    UINT m_nButtonCmd = 0;
};

// Frames with the kit's bars -------------------------------------------------

// The parameters of MDI tabs: with custom tooltips the frame is asked for
// each tab's tooltip text.
struct CBCGPMDITabParams {
    BOOL m_bTabCustomTooltips = FALSE;
    BOOL m_bTabCloseButton = TRUE;
    BOOL m_bTabIcons = TRUE;
};


class CBCGPFrameImpl {
public:
    CBCGPFrameImpl() = default;
    ~CBCGPFrameImpl();
    CBCGPFrameImpl(const CBCGPFrameImpl&) = delete;
    CBCGPFrameImpl& operator=(const CBCGPFrameImpl&) = delete;
    void EnableDocking(DWORD dwAlign) { m_dwDockAlign = dwAlign; }
    void EnableAutoHideBars(DWORD dwAlign) { m_dwAutoHideAlign = dwAlign; }
    DWORD m_dwDockAlign = 0, m_dwAutoHideAlign = 0;
    std::vector<CBCGPDockingControlBar*> m_docked;
    // The docked bars in docking order, each taking its side of what the
    // bars before it left: the full height at the left or right, the full
    // width at the top or bottom. A bar at the top or bottom is at most half
    // of the height left, so that the client area keeps room.
    void Layout(CRect& rest) const;
};

class CBCGPMDITabs;
class CBCGPMDIFrameWnd : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CBCGPMDIFrameWnd)
public:
    void EnableDocking(DWORD dwDockStyle) { m_Impl.EnableDocking(dwDockStyle); }
    // Bars may be auto-hidden at these sides; with bActivateOnMouseClick a
    // bar slides out on a click of its tab (else when the mouse rests on it).
    void EnableAutoHideBars(DWORD dwStyle, BOOL bActivateOnMouseClick = FALSE) {
        m_Impl.EnableAutoHideBars(dwStyle);
        m_bAutoHideOnClick = bActivateOnMouseClick;
    }
    BOOL m_bAutoHideOnClick = FALSE;
    void DockControlBar(CBCGPDockingControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void ShowControlBar(CWnd* pBar, BOOL bShow, BOOL bDelay, BOOL bActivate);
    // MDI tabs: their row is made at once (when the window exists), so that
    // the client area keeps its size as documents come and go.
    void EnableMDITabs(BOOL bEnable = TRUE) {
        m_bMDITabs = bEnable;
        UpdateMDITabs();
    }
    // Tabbed groups of MDI children, with the tabs' parameters.
    void EnableMDITabbedGroups(BOOL bEnable, const CBCGPMDITabParams& params) {
        m_bMDITabs = bEnable;
        m_bMDITabbedGroups = bEnable;
        m_mdiTabParams = params;
        UpdateMDITabs();
    }
    BOOL m_bMDITabbedGroups = FALSE;
    CBCGPMDITabParams m_mdiTabParams;
    void EnableWindowsDialog(UINT uiMenuCmdID, LPCTSTR lpszMenuText, BOOL bShowAllways = FALSE, BOOL bShowHelpButton = FALSE) {
        m_nWindowsDialogCmd = uiMenuCmdID;
        m_strWindowsDialogText = lpszMenuText ? lpszMenuText : "";
        m_bWindowsDialogAlways = bShowAllways;
        m_bWindowsDialogHelp = bShowHelpButton;
    }
    CString m_strWindowsDialogText;
    BOOL m_bWindowsDialogAlways = FALSE, m_bWindowsDialogHelp = FALSE;
    // User-defined toolbars get the ids uiFirstID to uiLastID and keep their
    // state under the workspace's registry entry lpszRegEntry (null: the
    // workspace's own). FALSE for an empty range.
    BOOL InitUserToolbars(LPCTSTR lpszRegEntry, UINT uiFirstID, UINT uiLastID) {
        if (uiFirstID == 0 || uiFirstID > uiLastID) return FALSE;
        m_strUserToolbarsEntry = lpszRegEntry ? lpszRegEntry : "";
        m_nUserToolbarFirst = uiFirstID;
        m_nUserToolbarLast = uiLastID;
        return TRUE;
    }
    CString m_strUserToolbarsEntry;
    UINT m_nUserToolbarFirst = 0, m_nUserToolbarLast = 0;
    // The command states, and the MDI tabs taken again from the children.
    void OnIdleUpdateCmdUI() override;
    // Docked bars take their width at their side; auto-hidden ones a tab
    // strip; the MDI tabs, while they show, a row at the top of the rest.
    void LayoutSideBars(CRect& rest) override;
    // The MDI tabs made (once the window exists and tabs are on) and taken
    // again from the children; the layout follows when their row comes or goes.
    void UpdateMDITabs();
    CBCGPFrameImpl m_Impl;
    BOOL m_bMDITabs = FALSE;
    // The MDI tabs (made with the first update) and their window's id.
    static constexpr UINT kMDITabsId = 0xE8F0;
    std::unique_ptr<CBCGPMDITabs> m_pMDITabs;
    ~CBCGPMDIFrameWnd() override;
    static const int kAutoHideStrip = 22;
    UINT m_nWindowsDialogCmd = 0;
};

class CBCGPMDIChildWnd : public CMDIChildWnd {
    DECLARE_DYNCREATE(CBCGPMDIChildWnd)
public:
    // The icon the window's MDI tab shows: its own small icon.
    virtual HICON GetFrameIcon() { return GetIcon(FALSE); }

protected:
    // The frame's MDI tabs take the new window first, so that it and its
    // view are made in the client area that is left below their row.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    DECLARE_MESSAGE_MAP()
};

class CBCGPFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CBCGPFrameWnd)
public:
    void EnableDocking(DWORD dwDockStyle) { m_Impl.EnableDocking(dwDockStyle); }
    void DockControlBar(CBCGPDockingControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void LayoutSideBars(CRect& rest) override;
    CBCGPFrameImpl m_Impl;
};

// Classic bars (kept by frames that run in ribbon mode, never shown there) -----

// Images of toolbar buttons: a strip of bitmaps cut into images.
class CBCGPToolBarImages : public CObject {
public:
    BOOL Load(UINT uiResID, int cx = 16, COLORREF clrTransparent = RGB(192, 192, 192));
    BOOL Load(LPCTSTR lpszBmpFileName, int cx = 16);
    int GetCount() const { return m_images.GetImageCount(); }
    BOOL IsValid() const { return GetCount() > 0; }
    void SetImageSize(CSize size) { m_size = size; }
    CImageList m_images;
    CSize m_size = CSize(16, 16);
};

// A classic toolbar: its buttons are push buttons labelled with their
// command's tooltip text, its replaced buttons combo or edit boxes, in rows as
// wide as the toolbar (a separator leaves a gap). A button or box sends its
// command to the toolbar's frame (a box's selection with code CBN_SELCHANGE, a
// typed text with code 0x400, as the kit's boxes do).
class CBCGPToolBar : public CWnd {
    DECLARE_DYNAMIC(CBCGPToolBar)
public:
    ~CBCGPToolBar() override;
    // The height the buttons take at the width (rows of kRowHeight).
    int CalcHeight(int width) const;
    // Moves the buttons' windows to their rectangles (m_rects) after an owner
    // changed them.
    void PlaceButtons();
    // Asks the target for each button's state (enabled, and checked where
    // its handler says so); frames do it when idle for their toolbars.
    void UpdateButtons(CCmdTarget* pTarget);
    // The toolbars that have windows.
    static std::vector<CBCGPToolBar*>& LiveToolBars();
    enum { kRowHeight = 34, kMinBoxWidth = 72 };
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = 0, DWORD dwStyle = WS_CHILD | WS_VISIBLE, CRect rcBorders = CRect(1, 1, 1, 1),
                  UINT nID = AFX_IDW_TOOLBAR);
    BOOL LoadToolBar(UINT uiResID);
    void SetWindowText(LPCTSTR t) { m_strName = t ? t : ""; }
    // The index of the button whose rectangle (m_rects, set by the display)
    // holds the point; -1 for none.
    int HitTest(CPoint point) const;
    UINT GetItemID(int nIndex) const { return nIndex >= 0 && nIndex < static_cast<int>(m_buttons.size()) ? m_buttons[nIndex] : 0; }
    std::vector<UINT> m_buttons;   // command ids, 0 for separators
    std::vector<CRect> m_rects;
    // The image of the command's button: its place among the toolbar's
    // buttons without the separators; -1 when the toolbar has none.
    int GetCommandImage(UINT uiCmd) const;
    // Every button of the command becomes the control (a copy is kept); the
    // number of buttons replaced.
    int ReplaceButton(UINT uiCmd, const CObject& control);
    // The control that replaced the command's button, or null.
    CObject* GetControl(UINT uiCmd) const;
    std::map<UINT, std::shared_ptr<CObject>> m_controls;
    CString m_strName;

    // Menus show the images of the toolbar resource's buttons, taken from
    // the bitmap resource: the pairs (toolbar, bitmap) added so far.
    static BOOL AddToolBarForImageCollection(UINT uiResID, UINT uiBmpResID = 0);
    static std::vector<std::pair<UINT, UINT>>& ImageCollection();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The windows of the buttons, made and placed again at the width.
    void LayoutButtons(int width);
    CSize ButtonSize(UINT id) const;
    std::vector<std::unique_ptr<CWnd>> m_children;
    std::vector<std::pair<size_t, CWnd*>> m_childOf; // (button index, its window)
};

// A combo box button of a classic toolbar. The kit re-creates saved toolbar
// buttons by class, so derived buttons are serialisable.
class CBCGPToolbarComboBoxButton : public CObject {
    DECLARE_SERIAL(CBCGPToolbarComboBoxButton)
public:
    CBCGPToolbarComboBoxButton() = default;
    CBCGPToolbarComboBoxButton(UINT uiID, int iImage, DWORD dwStyle = 0, int iWidth = 0)
        : m_nID(uiID), m_iImage(iImage), m_dwStyle(dwStyle), m_nWidth(iWidth) {}
    // Combo boxes of toolbars drawn flat (kit-wide).
    static void SetFlatMode(BOOL bFlat = TRUE) { FlatMode() = bFlat; }
    static BOOL& FlatMode() {
        static BOOL flat = FALSE;
        return flat;
    }
    // The text the button shows: its stored text (the box on the screen
    // shows it too).
    virtual LPCTSTR GetText() const { return m_strText; }
    void SetText(LPCTSTR lpszText);
    // The entries of its list, in order (the box on the screen lists them).
    int AddItem(LPCTSTR lpszItem);
    void RemoveAllItems();
    const std::vector<CString>& GetItems() const { return m_items; }
    UINT m_nID = 0;
    int m_iImage = -1;
    DWORD m_dwStyle = 0;
    int m_nWidth = 0;
    CString m_strText;
    std::vector<CString> m_items;
    // The box the toolbar shows for the button (null before it has a window).
    CComboBox* m_pWndCombo = nullptr;
};
// A read-only or editable edit box of a classic toolbar.
class CBCGPToolbarEditBoxButton : public CObject {
    DECLARE_SERIAL(CBCGPToolbarEditBoxButton)
public:
    CBCGPToolbarEditBoxButton() = default;
    CBCGPToolbarEditBoxButton(UINT uiID, int iImage, DWORD dwStyle = 0, int iWidth = 0)
        : m_nID(uiID), m_iImage(iImage), m_dwStyle(dwStyle), m_nWidth(iWidth) {}
    UINT m_nID = 0;
    int m_iImage = -1;
    DWORD m_dwStyle = 0;
    int m_nWidth = 0;
};
class CBCGPDropDownToolBar : public CBCGPToolBar {
    DECLARE_DYNAMIC(CBCGPDropDownToolBar)
};
class CBCGPMenuBar : public CBCGPToolBar {
    DECLARE_DYNAMIC(CBCGPMenuBar)
};

// Tooltips and balloon tips --------------------------------------------------

#define BCGP_TOOLTIP_TYPE_ALL 0xFFFF

struct CBCGPToolTipParams {
    BOOL m_bVislManagerTheme = FALSE;
    BOOL m_bBoldLabel = TRUE;
    BOOL m_bDrawDescription = TRUE;
    BOOL m_bDrawIcon = TRUE;
    BOOL m_bRoundedCorners = FALSE;
    BOOL m_bBalloonTooltip = FALSE;
    int m_nMaxDescrWidth = 200;
};

// Tooltip window styles and delay kinds.
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

// The kit's tooltip window: a label, a description and an icon drawn through
// four hooks that derived controls replace (icon size, icon, label,
// description). The tip is painted into its window's surface; Draw paints it
// into any device context, so that off-screen tests see the same pixels.
class CBCGPToolTipCtrl : public CWnd {
    DECLARE_DYNCREATE(CBCGPToolTipCtrl)
public:
    CBCGPToolTipCtrl() = default;
    ~CBCGPToolTipCtrl() override = default;
    // A hidden pop-up owned by pParentWnd (kept as the owner); the tip styles
    // are TTS_* bits.
    virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    CWnd* GetOwnerWnd() const { return m_pOwner; }
    DWORD GetTipStyle() const { return m_dwTipStyle; }

    void SetParams(const CBCGPToolTipParams* pParams) { m_Params = pParams ? *pParams : CBCGPToolTipParams(); }
    const CBCGPToolTipParams& GetParams() const { return m_Params; }
    void SetDescription(const CString& strDescription) { m_strDescription = strDescription; }
    CString GetDescription() const { return m_strDescription; }
    // The label is the window text.
    CString GetLabel() const {
        CString s;
        GetWindowText(s);
        return s;
    }
    void SetDelayTime(DWORD dwDuration, int nTime);
    int GetDelayTime(DWORD dwDuration) const;
    void SetMaxTipWidth(int nWidth) { m_nMaxTipWidth = nWidth; }
    int GetMaxTipWidth() const { return m_nMaxTipWidth; }
    void SetTitle(UINT nIcon, LPCTSTR lpszTitle) {
        m_nTitleIcon = nIcon;
        m_strTitle = lpszTitle ? lpszTitle : "";
    }
    void SetTipBkColor(COLORREF c) { m_clrBack = c; }
    void SetTipTextColor(COLORREF c) { m_clrText = c; }
    // The tool the tip shows its text for.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText);
    // A mouse message for the tool: a move shows the tip at once at the
    // message's point (screen coordinates).
    void RelayEvent(const MSG* pMsg);

    // Shows the tip at the point (screen coordinates): OnShow, then sized by
    // Draw, painted and made visible. Hide hides it.
    void Popup(CPoint ptScreen);
    void Hide() { ShowWindow(SW_HIDE); }
    // Paints the whole tip into the context at its origin (or only measures
    // it); returns its size.
    CSize Draw(CDC* pDC, BOOL bCalcOnly);

    // Hooks -------------------------------------------------------------------
    // Before the tip shows.
    virtual void OnShow() {}
    // The icon's size; 0 x 0 for none (the kit draws no default icon).
    virtual CSize GetIconSize() { return CSize(0, 0); }
    // Draws the icon into the rectangle; FALSE when nothing was drawn.
    virtual BOOL OnDrawIcon(CDC* pDC, CRect rectImage) { return FALSE; }
    // Draws (or measures) the label in the rectangle; returns the size used.
    virtual CSize OnDrawLabel(CDC* pDC, CRect rect, BOOL bCalcOnly);
    // Draws (or measures) the description; returns the size used.
    virtual CSize OnDrawDescription(CDC* pDC, CRect rect, BOOL bCalcOnly);

    // The kit's fonts for tips (regular and bold).
    CFont* GetRegularFont();
    CFont* GetBoldFont();

    CBCGPToolTipParams m_Params;
    CString m_strDescription, m_strTitle, m_strToolText;
    CWnd* m_pOwner = nullptr;
    CWnd* m_pTool = nullptr;
    DWORD m_dwTipStyle = 0;
    int m_nAutoPop = 5000, m_nInitial = 500, m_nReshow = 100;
    int m_nMaxTipWidth = -1;
    UINT m_nTitleIcon = 0;
    COLORREF m_clrBack = RGB(255, 255, 225), m_clrText = RGB(0, 0, 0);
    CSize m_sizeTip;
    static const int kMargin = 4;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CFont> m_regular, m_bold;
};

// Tooltip texts per tool (window and id) and the one balloon tip shown.
class CBCGPTooltipManager {
public:
    static CBCGPTooltipManager& Get();
    // The tooltip kinds (BCGP_TOOLTIP_* bits) that use the control class pRTC
    // (null: the kit's own) and the parameters.
    void SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC = nullptr, CBCGPToolTipParams* pParams = nullptr) {
        m_nCustomTypes = nTypes;
        m_pToolTipClass = pRTC;
        if (pParams) m_params = *pParams;
    }
    void AddTool(CWnd* pWnd, UINT nID, LPCTSTR text, LPCTSTR description = nullptr);
    void RemoveTool(CWnd* pWnd, UINT nID);
    BOOL GetTool(CWnd* pWnd, UINT nID, CString* text, CString* description = nullptr) const;
    struct Balloon {
        HWND owner = nullptr;
        CString title, text;
        int icon = 0;
        bool shown = false;
    };
    void ShowBalloon(CWnd* pOwner, LPCTSTR title, LPCTSTR text, int icon = 0);
    void HideBalloon() { m_balloon.shown = false; }
    const Balloon& GetBalloon() const { return m_balloon; }
    CBCGPToolTipParams m_params;
    UINT m_nCustomTypes = 0;
    CRuntimeClass* m_pToolTipClass = nullptr;
    // Forgets every tool, the balloon and the parameters (the kit's clean-up).
    void Reset();

private:
    std::map<std::pair<HWND, UINT>, std::pair<CString, CString>> m_tools;
    Balloon m_balloon;
};

// Tab control ------------------------------------------------------------------

// The message a tab control sends its parent before a tab becomes active:
// wParam the tab's index; a non-zero answer keeps the old tab.
UINT BCGPChangingActiveTabMessage();
#define BCGM_ON_CHANGING_ACTIVE_TAB BCGPChangingActiveTabMessage()

// The message an MDI tab with custom tooltips sends the main frame for a
// tab's tip: lParam points to the info below, which the frame fills.
class CBCGPTabWnd;
struct CBCGPTabToolTipInfo {
    CString m_strText;
    CBCGPTabWnd* m_pTabWnd = nullptr;
    int m_nTabIndex = -1;
};
UINT BCGPGetTabTooltipMessage();
#define BCGM_ON_GET_TAB_TOOLTIP BCGPGetTabTooltipMessage()
// The messages of the kit's toolbars to their frame: a toolbar reset to its
// resource (wParam the toolbar's resource id), a toolbar's context menu and
// the help request of the customisation dialog.
UINT BCGPResetToolbarMessage();
UINT BCGPToolbarMenuMessage();
UINT BCGPCustomizeHelpMessage();
#define BCGM_RESETTOOLBAR BCGPResetToolbarMessage()
#define BCGM_TOOLBARMENU BCGPToolbarMenuMessage()
#define BCGM_CUSTOMIZEHELP BCGPCustomizeHelpMessage()

// A tab control whose tabs show windows, one at a time. Style 2 shares the
// tab row with a horizontal scroll bar (the shown window's).
class CBCGPTabWnd : public CWnd {
    DECLARE_DYNAMIC(CBCGPTabWnd)
public:
    enum Style { STYLE_3D = 0, STYLE_FLAT = 1, STYLE_FLAT_SHARED_HORZ_SCROLL = 2 };
    enum Location { LOCATION_BOTTOM = 0, LOCATION_TOP = 1 };
    BOOL Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location = LOCATION_BOTTOM,
                BOOL bCloseBtn = FALSE);
    void AddTab(CWnd* pTabWnd, LPCTSTR lpszTabLabel, UINT uiImageId = static_cast<UINT>(-1));
    void SetTabLabel(int iTab, LPCTSTR lpszLabel);
    // The icon a tab shows before its label (not owned; null for none).
    void SetTabHicon(int iTab, HICON hIcon);
    HICON GetTabHicon(int iTab) const { return iTab >= 0 && iTab < GetTabsNum() ? m_tabs[iTab].icon : nullptr; }
    // The handle of the tab's window (kept, so that it can be asked for
    // after the window has gone).
    HWND GetTabHwnd(int iTab) const { return iTab >= 0 && iTab < GetTabsNum() ? m_tabs[iTab].hWnd : nullptr; }
    // The height of the tab row on the screen.
    static constexpr int kRowHeight = 24;
    // Whether the row of tabs shows: with two tabs or more (one tab is the
    // window alone), unless it is hidden.
    virtual BOOL IsRowShown() const { return !m_bRowHidden && GetTabsNum() > 1; }
    // Hides the row whatever its tabs, or lets it show again.
    void HideRow(BOOL bHide) {
        m_bRowHidden = bHide;
        PlaceActiveWindow();
    }
    BOOL m_bRowHidden = FALSE;
    // The user clicked tab iTab, or its close box.
    virtual void OnClickTab(int iTab) { SetActiveTab(iTab); }
    virtual void OnCloseTab(int iTab) {}
    // The tip of tab iTab: its text and description. With custom tooltips the
    // frame is asked (BCGM_ON_GET_TAB_TOOLTIP); FALSE: no tip.
    BOOL GetTabTooltip(int iTab, CString* pText, CString* pDescription);
    BOOL m_bCustomTooltips = FALSE;
    int GetTabsNum() const { return static_cast<int>(m_tabs.size()); }
    CWnd* GetTabWnd(int iTab) const { return iTab >= 0 && iTab < GetTabsNum() ? m_tabs[iTab].pWnd : nullptr; }
    CString GetTabLabel(int iTab) const { return iTab >= 0 && iTab < GetTabsNum() ? m_tabs[iTab].label : CString(); }
    // The tab that shows the window; -1 for none.
    int GetTabFromHwnd(HWND hWnd) const;
    BOOL RemoveTab(int iTab);
    // Asks the parent first (BCGM_ON_CHANGING_ACTIVE_TAB); FALSE when it
    // refused or there is no such tab.
    BOOL SetActiveTab(int iTab);
    int GetActiveTab() const { return m_iActiveTab; }
    void SetFlatFrame(BOOL bFlat = TRUE, BOOL bRepaint = TRUE) { m_bFlatFrame = bFlat; }
    void SetTabBorderSize(int nTabBorderSize, BOOL bRepaint = TRUE) { m_nTabBorderSize = nTabBorderSize; }
    // The tips of the tabs (their text and description; no window of its
    // own until the display shows it).
    CBCGPToolTipCtrl& GetToolTipCtrl() { return m_wndToolTip; }
    // Places the row and the active tab's window again (after the parent
    // laid its windows out).
    void RecalcLayout() { PlaceActiveWindow(); }
    CBCGPToolTipCtrl m_wndToolTip;
    Style m_style = STYLE_3D;
    Location m_location = LOCATION_BOTTOM;
    BOOL m_bCloseBtn = FALSE, m_bFlatFrame = FALSE;
    int m_nTabBorderSize = 3;

protected:
    struct Tab {
        CWnd* pWnd;
        CString label;
        UINT image;
        HICON icon = nullptr;
        HWND hWnd = nullptr;   // the window's handle when the tab was added
    };
    std::vector<Tab> m_tabs;
    // Puts the active tab's window above the row in the parent (the tab
    // control and its windows are siblings there).
    void PlaceActiveWindow();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
    int m_iActiveTab = -1;
};

// The MDI tabs of a frame: one tab per MDI child window in the order they
// were opened, labelled with the child's caption and showing its frame icon.
// A click activates the child, its close box closes it as the child's own
// close does. The row is always there (empty without children).
class CBCGPMDITabs : public CBCGPTabWnd {
    DECLARE_DYNAMIC(CBCGPMDITabs)
public:
    BOOL Create(CBCGPMDIFrameWnd* pFrame, UINT nID);
    // Takes the frame's children again: new ones at the end, closed ones
    // gone, labels and icons as they are now, the active child's tab
    // active. TRUE when anything changed.
    BOOL Sync();
    BOOL IsRowShown() const override { return TRUE; }
    void OnClickTab(int iTab) override;
    void OnCloseTab(int iTab) override;
    CBCGPMDIFrameWnd* m_pFrame = nullptr;
};

// Kit-wide options a main frame sets at creation -----------------------------------

// The 2013 look: its accent colour draws the active tab, the focused
// elements and the selection of the kit's controls (the display reads it).
class CBCGPVisualManager2013 : public CBCGPVisualManager {
    DECLARE_DYNCREATE(CBCGPVisualManager2013)
public:
    static void SetAccentColorRGB(COLORREF clr) { AccentColor() = clr; }
    static COLORREF GetAccentColorRGB() { return AccentColor(); }
    static COLORREF& AccentColor() {
        static COLORREF clr = RGB(43, 87, 154);
        return clr;
    }
};

// Options of the kit's toolbars and docking that hold for the whole process.
struct CBCGPKitOptions {
    int nDropDownDelay = 500;       // ms before a drop-down toolbar button opens its bar
    BOOL bAltCustomization = FALSE; // Alt + drag moves a toolbar button
    BOOL bSmartDocking = FALSE;     // docking shows the smart-docking markers
    // The user images of toolbar buttons (not owned; null for none).
    CBCGPToolBarImages* pUserImages = nullptr;
};
CBCGPKitOptions& BCGPKitOptions();


// A user tool: a labelled command with its arguments, run on its command id.
class CBCGPUserTool : public CObject {
    DECLARE_SERIAL(CBCGPUserTool)
public:
    CBCGPUserTool() = default;
    ~CBCGPUserTool() override = default;
    // Runs the command with the arguments; FALSE when it cannot be started.
    virtual BOOL Invoke() { return FALSE; }
    CString m_strLabel, m_strCommand, m_strArguments, m_strInitialDirectory;
    UINT m_uiCmdId = 0;
};

// The user tools of the application's command range (the workspace makes it
// in EnableUserTools and owns it).
class CBCGPUserToolsManager {
public:
    CBCGPUserToolsManager(UINT uiCmdFirst, UINT uiCmdLast, CRuntimeClass* pToolClass)
        : m_uiCmdFirst(uiCmdFirst), m_uiCmdLast(uiCmdLast), m_pToolClass(pToolClass) {}
    ~CBCGPUserToolsManager();
    CBCGPUserToolsManager(const CBCGPUserToolsManager&) = delete;
    CBCGPUserToolsManager& operator=(const CBCGPUserToolsManager&) = delete;
    // A new tool of the tool class with the next free command id; null when
    // the range is full.
    CBCGPUserTool* CreateNewTool();
    const std::vector<CBCGPUserTool*>& GetUserTools() const { return m_tools; }
    CBCGPUserTool* FindTool(UINT uiCmdId) const;
    // Runs the tool of the command; FALSE for none.
    BOOL InvokeTool(UINT uiCmdId) {
        CBCGPUserTool* pTool = FindTool(uiCmdId);
        return pTool && pTool->Invoke();
    }
    UINT m_uiCmdFirst, m_uiCmdLast;
    CRuntimeClass* m_pToolClass;

private:
    std::vector<CBCGPUserTool*> m_tools;
};
// The manager of the running workspace, or null while user tools are off.
CBCGPUserToolsManager* BCGPGetUserToolsManager();

// Shows popup menus for the application's windows (the workspace makes it in
// InitContextMenuManager and owns it).
class CBCGPContextMenuManager {
public:
    // Shows the popup at the screen point with the owner's command states;
    // the chosen command goes to the owner: at once through its own routing
    // with bOwnMessage, else posted as WM_COMMAND. Returns the command, 0
    // when none was chosen.
    UINT ShowPopupMenu(CMenu* pPopup, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage = FALSE);
};
// The manager of the running workspace, or null before InitContextMenuManager.
CBCGPContextMenuManager* BCGPGetContextMenuManager();

// The application's side of the kit --------------------------------------------

// The kit's state kept per application: the profile section it keeps its
// state under, the global managers it has started and the user tools' command
// range. The application derives from it beside CWinApp.
class CBCGPWorkspace {
public:
    explicit CBCGPWorkspace(BOOL bResourceSmartUpdate = FALSE) : m_bResourceSmartUpdate(bResourceSmartUpdate) {}
    virtual ~CBCGPWorkspace();
    CBCGPWorkspace(const CBCGPWorkspace&) = delete;
    CBCGPWorkspace& operator=(const CBCGPWorkspace&) = delete;

    // The section below the application's profile key ("Workspace" by default).
    BOOL SetRegistryBase(LPCTSTR lpszSectionName = nullptr);
    CString GetRegistryBase() const { return m_strRegSection; }

    BOOL InitContextMenuManager();
    CBCGPContextMenuManager* GetContextMenuManager() const { return m_pContextMenuManager.get(); }
    BOOL InitKeyboardManager() { return m_bKeyboardManager = TRUE; }
    BOOL InitShellManager() { return m_bShellManager = TRUE; }
    BOOL InitTooltipManager() { return m_bTooltipManager = TRUE; }
    // Up to uiCmdLast - uiCmdFirst + 1 user tools, their commands uiCmdFirst
    // onwards; uiCmdToolsDummy stands in the menu for the tools' list.
    BOOL EnableUserTools(UINT uiCmdToolsDummy, UINT uiCmdFirst, UINT uiCmdLast, CRuntimeClass* pToolRTC = nullptr,
                         UINT uArgMenuID = 0, UINT uInitDirMenuID = 0);

    BOOL m_bResourceSmartUpdate;
    CString m_strRegSection = "Workspace";
    BOOL m_bContextMenuManager = FALSE, m_bKeyboardManager = FALSE, m_bShellManager = FALSE, m_bTooltipManager = FALSE;
    UINT m_nUserToolsDummy = 0, m_nUserToolFirst = 0, m_nUserToolLast = 0;
    CRuntimeClass* m_pUserToolClass = nullptr;
    std::unique_ptr<CBCGPUserToolsManager> m_pUserToolsManager;
    std::unique_ptr<CBCGPContextMenuManager> m_pContextMenuManager;
};

// Releases the kit's global state: the tooltip manager's tools and parameters.
void BCGCBProCleanUp();

// Text dumps for tests: one line per item, two blanks of indent per level.
// The ribbon: the main button with its key tip, the quick access toolbar, the
// tab row's elements, the backstage entries (commands and views with their
// dialog template and page class), then every category with its context,
// visibility and panels; an element line holds its class, id, label, tooltip,
// large and small image resources, key tip, menu resource and "hidden". The
// status bar: its main and extended elements in order with their labels.
CString DumpRibbon(const CBCGPRibbonBar& bar);
CString DumpStatusBar(const CBCGPRibbonStatusBar& bar);
