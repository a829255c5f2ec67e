// CEntityText: a line or block of text: insertion point (top-left corner of
// the unturned box), the string (lines separated by CR LF), a font (face,
// height in points, weight, italic) and an escapement in tenths of a degree.
// The box is measured with the device text functions and kept in world
// units. Texts are also the attributes that any entity can carry.
#pragma once

#include "vector/entity.h"
#include "platform/gdi/gdidefs.h"

class CFont;

class CEntityText : public CEntity {
    DECLARE_SERIAL(CEntityText)
public:
    CEntityText();
    CEntityText(int x, int y, const CString& text, const CString& face, int height, int weight, BOOL italic,
                COLORREF color, int layer);

    CString GetText() const { return m_strText; }
    void SetText(const CString& text);
    void GetLogFont(LOGFONT* lf) const;
    void SetLogFont(const LOGFONT* lf);
    // Measures the box with the graph; null measures on an A4 sheet fitted
    // into 1000 x 1000 screen pixels, kMeasureNone empties the box.
    void RecalcRect(CTGraph* pGraph);
    static CTGraph* const kMeasureNone;
    POINT GetTopRight() const;
    POINT GetBottomRight() const;
    POINT GetBottomLeft() const;
    // World height of the font: scaled height * 254 / 72.
    int GetWorldFontHeight() const { return static_cast<int>(static_cast<long long>(m_nScaledHeight) * 254 / 72); }

    void Serialize(CArchive& ar) override;
    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
    void ConstrainOrtho(RECT& segment) override;
    DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph) override;
    BOOL HitGrip(int x, int y, int tolerance) override { return FALSE; }
    RECT* GetBoundRect(RECT* pRect, int margin) override;
    BOOL IsSelected() override { return m_bSelected; }
    void SetSelected(int flag) override;
    POINT* GetSnapPoint(POINT* p) override;
    void SetLayer(int layer) override;
    void SetColor(COLORREF color) override;
    BOOL MoveBy(int dx, int dy) override;
    BOOL Rotate(int cx, int cy, double angle) override;
    BOOL Scale(int cx, int cy, double fx, double fy) override;
    POINT* GetStartPoint(POINT* p) override;
    POINT* GetMidPoint(POINT* p) override;
    POINT* GetEndPoint(POINT* p) override;
    BOOL ExportTo(CVecExport* pExport) override;
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;
    virtual BOOL DrawTransformFeedback(CTGraph* pGraph, int cx, int cy, double angle, double scale);

    int m_nX = 0, m_nY = 0;
    CString m_strText;
    CString m_strFace;
    int m_nHeight = 0;  // points
    int m_nWeight = 0;
    int m_nItalic = 0;
    int m_nEscapement = 0;    // tenths of a degree, counter-clockwise on screen
    int m_nScaledHeight = 0;  // 1/1000 points
    CRect m_rcBox;            // world units at escapement 0

private:
    void RecordTextUndo();
    CFont* MakeFont(CTGraph* pGraph, BOOL keepZero) const;
    void BoxFromDevice(CTGraph* pGraph, const RECT& r);
    void Corners(POINT pts[4]) const;
    void ClearState();
};

// CR LF written as two bytes 0xA5 in the JSON and property forms, and back.
CString EncodeTextBreaks(const CString& text);
CString DecodeTextBreaks(const CString& text);
