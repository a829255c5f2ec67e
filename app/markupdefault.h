// The defaults of new markup objects for one kind of object ("Line",
// "Arrow", "Freehand", "Area", "Arc", "Circle", "Bezier", "Text", "Rect",
// "Symbol", or the empty kind for the common defaults), kept in the registry
// under the base key "Software\<registry key>\<profile name>\MarkupDefault":
// a kind with a key of its own (a subkey of the base key holding "Frame")
// takes its own values, every other kind the base key's. Every value is a
// REG_DWORD named as its member without the prefix ("Color", "Filled",
// "Fillcolor", "Linewidth", "Linetype", "Transp", "Frame"). Registry failures
// are silent: a failed read keeps the default, a failed write is skipped.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CEntity;

class CMarkupDefault {
public:
    // The defaults of a kind (Load); the kind name member stays empty.
    explicit CMarkupDefault(LPCTSTR pszKind = "");
    // The defaults of the object's kind (KindOf); the kind name member is set.
    explicit CMarkupDefault(CEntity* pEntity);
    virtual ~CMarkupDefault();

    // The kind of an object: line (2) and polyline (32): "Arrow" for a line
    // with its arrow flag, else "Freehand" for a freehand polyline, else "Area"
    // for an area polyline, else "Line"; 4 "Arc", 8 "Circle", 16 "Bezier",
    // 64 "Text", 128 "Rect", 512 "Symbol"; any other the empty kind.
    static CString KindOf(CEntity* pEntity);

    // Reads the defaults of a kind. A kind key whose "Frame" is missing or -1
    // counts as absent. "Area" (exactly so) without a key of its own is green
    // with fill mode 5 and takes the rest from the base key.
    void Load(LPCTSTR pszKind);
    // Writes the seven values to the kind key, creating it.
    void Save();
    // Deletes the key of the kind (the base key for the empty kind) with its
    // values and subkeys, but only when its path is longer than 40 characters.
    void DeleteKindKey(LPCTSTR pszKind);
    // Sets on an object: colour, fill (colour and mode), line width, line
    // type, transparency, contour. Nothing for no object.
    void ApplyTo(CEntity* pEntity) const;

    CString m_strBaseKey;
    CString m_strKindKey;
    BOOL m_bHasOwnKey = FALSE;
    CString m_strKind;
    int m_nColor = -1;            // COLORREF; -1 the colour of the object's layer
    int m_nFilled = -2;           // -2 not filled, -1 solid, 0..5 hatch
    int m_nFillcolor = 0xFF0000;  // COLORREF
    int m_nLinewidth = 0;
    int m_nLinetype = 0;          // 0 solid, n the document's n-th line type
    int m_nTransp = 0;
    int m_nFrame = 1;

private:
    CString KeyOfKind(LPCTSTR pszKind) const;
};
