// Layers and their pens.
#include "vector/layer.h"

#include "platform/gdi/dc.h"
#include "vector/entity.h"
#include "vector/vglobals.h"

// Keeps a layer's two pens in step with its colour. The constructor that takes a colour, loading
// and both colour changes end in BuildPens, which deletes the old pair and makes a new one. A pen
// pointer fetched from the layer earlier is therefore dead after any of these calls.
IMPLEMENT_SERIAL(CLayer, CObject, 1)

CPen* MakeHighlightPen(COLORREF color) {
    // The shade is fixed when the pen is made: toggling g_bHoverHighlight shows only after the
    // pens are rebuilt.
    LOGBRUSH lb{BS_SOLID, ShadeColor(color, g_bHoverHighlight ? -85 : -70), 0};
    static const DWORD kDashes[2] = {3, 7};
    auto* pen = new CPen(PS_GEOMETRIC | PS_USERSTYLE, 2, &lb, 2, kDashes);
    if (!pen->GetSafeHandle()) {
        delete pen;
        return nullptr;
    }
    return pen;
}

CLayer::CLayer() = default;

CLayer::CLayer(const CString& name, COLORREF color, int status) : m_strName(name), m_crColor(color), m_nStatus(status) {
    BuildPens(0);
}

CLayer::~CLayer() { DeletePens(); }

void CLayer::BuildPens(int width) {
    DeletePens();
    m_pPen = new CPen(PS_SOLID, width, m_crColor);
    m_pHighlightPen = MakeHighlightPen(m_crColor);
}

void CLayer::DeletePens() {
    delete m_pPen;
    delete m_pHighlightPen;
    m_pPen = m_pHighlightPen = nullptr;
}

void CLayer::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName;
        ar << static_cast<int>(m_crColor) << m_nStatus;
        return;
    }
    CString name;
    int color = 0, status = 0;
    ar >> name;
    ar >> color;
    if (g_nSchemaVersion < 52) {
        BYTE b = 0;
        ar >> b;
        status = b ? 1 : 0;
    } else {
        ar >> status;
    }
    m_strName = name;
    m_crColor = static_cast<COLORREF>(color);
    m_nStatus = status;
    BuildPens(0);
}

void CLayer::SetTempColor(COLORREF color, int penWidth) {
    // There is one slot for the saved colour, so a second call before RestoreColor would replace
    // the real colour with the first temporary one.
    m_crSaved = m_crColor;
    m_crColor = color;
    BuildPens(penWidth);
}

void CLayer::RestoreColor(int penWidth) {
    m_crColor = m_crSaved;
    BuildPens(penWidth);
}
