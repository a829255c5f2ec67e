// CEntitySymbols: one of the built-in outline symbols (symbols.h) placed in
// the drawing: a turned box (turnedbox.h) into which the outline is stretched
// and drawn with the entity's pen and fill. Its attributes take no part in
// drawing, moving or hits.
#pragma once

#include "vector/turnedbox.h"

class CEntitySymbols : public CEntityTurnedBox {
    DECLARE_SERIAL(CEntitySymbols)
public:
    CEntitySymbols() = default;
    CEntitySymbols(int x1, int y1, int x2, int y2, int symbol, int fillMode, COLORREF color, int layer,
                   COLORREF fillColor);

    void Serialize(CArchive& ar) override;
    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
    void ConstrainOrtho(RECT& segment) override { ConstrainCorner(segment, m_nSquare); }
    DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph) override;
    BOOL ExportTo(CVecExport* pExport) override;
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;

    int m_nSymbol = 0;
    int m_nSquare = 0;  // 0, 1 or 2: a corner drag keeps the rectangle square
};
