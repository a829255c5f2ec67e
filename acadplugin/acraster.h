// CAcraster: the plug-in's handle on one raster image entity of the current
// drawing and its image definition, with an editable copy of the
// definition's pixels.
//
// Simple edits change the copy in place (dots and the selection filled in
// the pen colour, mirrors, quarter turns, a new size); nothing reaches the
// drawing until ReplaceImage moves the copy into the definition and queues
// the deferred save of that definition (CSaveRaster, at most one per
// definition). ExportTiff writes the copy for the edits the main program
// does on a file.
//
// Open count: -1 a wrapper that was never opened (a failed build, or one
// made over a definition whose image its creator keeps); 0 closed; n > 0
// open by n nested Open calls. While open and not suspended the entity and
// the definition are open in the database and the copy exists; Suspend
// closes them (for host prompts and database writes) and keeps the copy.
//
// Pixel coordinates: origin at the top left of the image, y down; the
// selection region is kept in them and always lies inside the image.
#pragma once

#include <functional>
#include <memory>

#include "afxwin.h"
#include "platform/acadhost/acgeom.h"
#include "platform/acadhost/acraster.h"

namespace Atil {
class Image;
}
class CPenTable;
class CRasterRequest;

class CAcraster {
public:
    // The selected entity, opened for write (open count 1); on failure the
    // wrapper stays unopened (open count -1) and is fit only to be deleted.
    explicit CAcraster(const ads_name& name);
    // A wrapper over an open definition and an image the caller keeps:
    // open count -1, no entity; nothing is locked or opened.
    CAcraster(AcDbRasterImageDef* def, Atil::Image* image);
    // Closes what is open; a definition this wrapper loaded is unloaded again.
    virtual ~CAcraster();
    CAcraster(const CAcraster&) = delete;
    CAcraster& operator=(const CAcraster&) = delete;

    // Nested opens of a closed wrapper's entity and definition (TRUE at once
    // when already open or never opened); FALSE when the entity is gone.
    BOOL Open(BOOL forWrite = TRUE);
    void Close();
    // TRUE closes the database objects and keeps the copy; FALSE opens them
    // again for write and reads the entity anew. Nothing when closed.
    void Suspend(BOOL suspend);
    // Makes a load the wrapper did permanent (the raster chosen as current).
    void KeepLoaded();
    // The definition id, pixel transform and display options of the open entity.
    void ReadEntity();
    int OpenCount() const { return m_nOpen; }
    BOOL IsSuspended() const { return m_bSuspended; }

    // Geometry.
    CSize GetImageSize() const;
    CRect GetImageRect() const;
    CRect GetSelectionBox() const;
    void SelectAll();
    // FALSE exactly when the selection is the one rectangle of the whole image.
    BOOL HasSelection() const;
    CRgn* GetSelection() { return m_pRegion; }
    AcGePoint3d PixelToWorld(int x, int y) const;
    CPoint WorldToPixel(const AcGePoint3d& p) const;
    CPoint PixelToScreen(int x, int y) const;
    CPoint ScreenToPixel(int x, int y) const;
    CRect GetScreenRect() const;
    // out: the selection's rectangles on the view that touch the screen;
    // the result is the number of rectangles of the selection.
    int BuildScreenRegion(CRgn& out) const;
    // The entity's origin, the x of its u vector and the y of its v vector.
    AcGePoint3d GetOrientation(double& uX, double& vY) const;

    // Identity and state.
    void GetAdsName(ads_name& name) const;
    AcDbObjectId GetObjectId() const { return m_id; }
    CString GetFilePath() const;  // "File not found" when the definition names none
    int& GetDpi() { return m_nDpi; }
    int GetColorDepth() const;
    int GetColorCount() const;  // 2 for a black-and-white copy, else 0
    BOOL IsShown() const { return m_bShown; }
    void SetShown(BOOL shown);
    BOOL IsTransparent() const { return m_bTransparent; }
    void SetTransparent(BOOL transparent);
    BOOL IsModified() const { return m_bModified; }
    Atil::Image* GetImage() { return m_pImage; }
    AcDbRasterImageDef* GetDefinition() { return m_pDef; }
    AcDbRasterImage* GetEntity() { return m_pEntity; }

    // The pen: flag 0 ink (black), 1 background (white).
    BYTE SetPenColor(COLORREF color);
    static COLORREF PenFlagToColor(BOOL flag) { return flag ? 0xFFFFFF : 0; }
    BYTE GetPenColorFlag() const { return m_nPenFlag; }
    BYTE SetPenColorFlag(BOOL flag);
    int SetPenWidth(int width);
    int GetPenWidth() const { return m_nPenWidth; }

    // Local edits of the copy.
    void PaintDot(int x, int y);
    void FillRegion();
    void FlipH();  // top and bottom exchanged
    void FlipV();  // left and right exchanged
    void Rotate90(BOOL plus);
    void Resize(int dpi, int width, int height);
    BOOL ExportTiff(const CString& path);
    // Commits the copy into the drawing (and queues its save when asked).
    void ReplaceImage(BOOL queueSave);

    // Edits done by the main program on a TIFF of the copy (acrasterreq.cpp).
    // Each returns TRUE when the main program did it; the copy then holds
    // what it wrote (modified FALSE; the drawing shows it after ReplaceImage).
    // A failed request leaves the copy as it was.
    //
    // The main program's save filter of the raster's file. With formatCode
    // given: *formatCode becomes the code of the savable format at the
    // 0-based *filterIndex; with only filterIndex: *filterIndex becomes the
    // list position of the file's own format (-1: none). Empty on failure,
    // the values unchanged.
    CString GetSaveFilter(int* filterIndex, int* formatCode);
    // The copy (or the region of it) saved to path in the format. Over the
    // raster's own file the new file is written beside it first and replaces
    // it only once written (see acrasterreq.cpp).
    BOOL SaveToFile(const CString& path, int formatCode, CRgn* region);
    // The copy cut to the region's bounding box; the entity's origin moves to
    // the box's lower-left corner, its vectors kept; the whole image selected.
    BOOL Crop(CRgn* region);
    // The selection put on the clipboard by the main program; nothing changes.
    BOOL CopyRegion();
    // The clipboard's picture pasted at the pixel (x, y).
    BOOL PasteRaster(int x, int y, BOOL transparent);
    BOOL Invert();
    // Turned by angle (radians) about the pixel (x, y), the selection only
    // when useRegion; the whole image selected afterwards.
    BOOL Rotate(BOOL useRegion, BOOL transparent, double angle, int x, int y);
    // mode 1 removes specks up to size, 0 fills holes up to size.
    BOOL DespeckleOrFill(int mode, int size, BOOL useRegion);
    // The rasterize dialog: shown with its "Only selected area" preset; TRUE
    // for its Start, with the pen table it made.
    using RasterizeDialog = std::function<BOOL(BOOL onlySelected, std::unique_ptr<CPenTable>& pens)>;
    // Draws chosen entities of the drawing into the copy: asks for a
    // selection (every answer but a selection ends it), leaves out the
    // raster itself, asks the dialog, and sends the entities, the pens and
    // the copy. FALSE when anything ends it or the entities lie beside the
    // raster ("No raster under the entities").
    BOOL Rasterize(const RasterizeDialog& dialog);

    // The dpi of a definition: 25.4 / millimetres per pixel in x, truncated,
    // at least 1; 300 for a definition without a resolution.
    static int DpiOf(const AcDbRasterImageDef* def);

protected:
    // Pastes a one-colour rectangle of the pen colour (clipped to the image).
    bool PaintRect(const CRect& r);
    // The copy replaced by a read of it in the orientation.
    void Reorient(int orientation);
    static bool LockDocument();
    static void UnlockDocument();
    // Opens entity and definition (and loads the definition) by the stored name.
    bool OpenObjects(AcDb::OpenMode mode, bool loadIfNeeded);
    void CloseObjects();
    void ResetRegion();
    // Reads the edited TIFF back into the copy (through a definition of its own).
    bool Reload(const CString& path);
    // The request steps of the edits: the copy exported to a new file of the
    // exchange folder, which the request names, the request sent, and the
    // file read back into the copy when reload is set.
    BOOL SendEdit(CRasterRequest& request, bool reload);

    Atil::Image* m_pImage = nullptr;
    ads_name m_name{0, 0};
    AcDbObjectId m_id;
    AcDbRasterImage* m_pEntity = nullptr;
    AcDbRasterImageDef* m_pDef = nullptr;
    AcDbObjectId m_defId;
    AcGeMatrix3d m_xform;
    CRgn* m_pRegion = nullptr;
    int m_nOpen = -1;
    BOOL m_bLoadedByWrapper = FALSE;
    BYTE m_nPenFlag = 0;
    int m_nPenWidth = 1;
    BOOL m_bModified = FALSE;
    int m_nDpi = 300;
    BOOL m_bShown = TRUE;
    BOOL m_bTransparent = FALSE;
    BOOL m_bSuspended = FALSE;
    bool m_bOwnsImage = true;  // false while the copy is the creator's (a wrapper over a definition)
};

// The current raster of a handler's scope: the application's current raster
// opened (one that cannot be opened, its entity erased or its drawing
// closed, is deleted and the application's pointer cleared; Get is then
// null), closed at the end while it still is the current one.
class CCurentRaster {
public:
    CCurentRaster();
    ~CCurentRaster();
    CCurentRaster(const CCurentRaster&) = delete;
    CCurentRaster& operator=(const CCurentRaster&) = delete;
    CAcraster* Get() const { return m_pRaster; }
    CAcraster* operator->() const { return m_pRaster; }
    explicit operator bool() const { return m_pRaster != nullptr; }

private:
    CAcraster* m_pRaster = nullptr;
};

// Deletes the application's current raster and clears its pointer.
void DropCurrentRaster();
