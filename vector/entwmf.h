// CEntityWmf: an enhanced-metafile picture placed in the drawing: a turned
// box (turnedbox.h) that shows one metafile of the database's shared
// metafile table. The entity holds one counted reference
// on its metafile: every way of making or loading a picture (construction,
// archive, JSON, property form, copy) takes one and destruction gives it
// back, so the table never frees a metafile that a picture still shows. An
// id the table does not know becomes 0, which draws the placeholder.
//
// The same kind is a document's paper frame (flag 0x20): a sheet whose first,
// hidden attribute holds its "[Format]" print margins.
#pragma once

#include <vector>

#include "vector/turnedbox.h"

// Flags of the entity's flag word that this kind reads.
enum : DWORD {
    WMF_NOHIT = 0x01,        // never hit
    WMF_RECORDDRAW = 0x10,   // only the bitmap records are drawn, record by record
    WMF_PAPER = 0x20,        // a paper frame
    WMF_TINTED = 0x80,       // 1-bit bitmaps in the line colour over a transparent background
};

// A printed paper frame is drawn in black and white while the program setting
// "PWm_PenBW" (IVectorHost::GetPWmPenBW) is on.

class CEntityWmf : public CEntityTurnedBox {
    DECLARE_SERIAL(CEntityWmf)
public:
    CEntityWmf() = default;
    // Registers the handle with the active database (which takes it over).
    CEntityWmf(int x, int y, HENHMETAFILE emf, int layer);
    ~CEntityWmf() override;

    ULONGLONG GetWmfId() const { return m_nWmfId; }
    // An id read from an archive before its database held the metafile
    // takes its reference now (nothing when it holds one already).
    void ResolveWmf(CQZVdb* vdb);
    // The metafile shown (the placeholder for an unknown id); owned by the table.
    HENHMETAFILE GetMetafile() const;

    // Printable area of a paper frame as four device points and the shadow
    // colour; FALSE when the entity carries no hidden "[Format]" attribute
    // with "MargLeft". Without a graph only the test is made.
    BOOL GetFormatMargins(CTGraph* pGraph, POINT* pPoints, COLORREF* pShadow);
    // "Scale: 1:%.2lf" (or the X and Y form) of the picture against its frame.
    void GetScaleText(CString& text, double* pScaleX, double* pScaleY);
    // World rectangle the bitmap occupies inside the bounding rectangle.
    RECT* GetBitmapPlacement(RECT* pRect);
    // Text shown while a corner is dragged ("1 : %.2lf" or the X/Y form).
    const CString& GetDragText() const { return m_strDragText; }

    void Serialize(CArchive& ar) override;
    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
    BOOL DrawRotateFeedback(CTGraph* pGraph, int cx, int cy, double angle) override;
    void ConstrainOrtho(RECT& segment) override { ConstrainCorner(segment, m_nProportion); }
    DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph) override;
    BOOL HitGrip(int x, int y, int tolerance) override;
    RECT* GetBoundRect(RECT* pRect, int margin) override;
    BOOL MoveBy(int dx, int dy) override;
    BOOL Rotate(int cx, int cy, double angle) override;
    BOOL Scale(int cx, int cy, double fx, double fy) override;
    BOOL ExportTo(CVecExport* pExport) override;
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;

    int m_nFrameWidth = 0, m_nFrameHeight = 0;  // rclFrame of the metafile, 1/100 mm
    int m_nProportion = 0;  // 0: a corner drag keeps the frame's proportions
    // Decoded bottom-up bits of the bitmap record and their size; the size
    // follows the quarter turns of the cache.
    std::vector<BYTE> m_bitmapCache;
    int m_nBitmapWidth = 0, m_nBitmapHeight = 0;
    int m_nCacheBpp = 0;

private:
    friend struct WmfRecordAccess;
    // Takes a reference on id (0 for an unknown one) and gives the previous back.
    void TakeWmf(ULONGLONG id);
    void ReleaseOwnWmf();
    void ReadFrameSize();
    ULONGLONG m_nWmfId = 0;
    CQZVdb* m_pRefVdb = nullptr;  // the table that holds this entity's reference
    CString m_strDragText;
};
