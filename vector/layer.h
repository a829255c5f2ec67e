// CLayer: a layer of the vector database: name, colour, status (bit 0 shown)
// and the two pens that entities on the layer draw with, a solid one and a
// dashed highlight pen for selected entities.
#pragma once

#include "afx.h"

class CPen;

class CLayer : public CObject {
    DECLARE_SERIAL(CLayer)
public:
    CLayer();  // empty name, colour and status 0, no pens (for loading)
    CLayer(const CString& name, COLORREF color, int status);
    ~CLayer() override;

    // Name (archive string), colour int32, status int32; loading reads the
    // status as one byte (non-zero = 1) below schema 52 and rebuilds the pens.
    void Serialize(CArchive& ar) override;

    void SetTempColor(COLORREF color, int penWidth);
    void RestoreColor(int penWidth);

    CString GetName() const { return m_strName; }
    void SetName(const CString& name) { m_strName = name; }
    COLORREF GetColor() const { return m_crColor; }
    int GetStatus() const { return m_nStatus; }
    void SetStatus(int status) { m_nStatus = status; }
    BOOL IsShown() const { return (m_nStatus & 1) != 0; }
    CPen* GetPen() const { return m_pPen; }
    CPen* GetHighlightPen() const { return m_pHighlightPen; }

    CString m_strName;
    COLORREF m_crColor = 0;
    int m_nStatus = 0;
    CPen* m_pPen = nullptr;           // owned
    CPen* m_pHighlightPen = nullptr;  // owned
    COLORREF m_crSaved = 0;

private:
    void BuildPens(int width);
    void DeletePens();
};

// The highlight pen of a colour: geometric, width 2, dashes {3, 7}, in
// ShadeColor(colour, -70), or -85 while the hover highlight is on.
CPen* MakeHighlightPen(COLORREF color);
