// Watermarks: short light-grey texts laid diagonally across printed sheets.
// The program keeps them as an XML list ("WaterMarks" of the program
// settings); the first entry is the one that prints. CWaterMarkLayout reads
// the list, places the current entry on a page rectangle as a text entity
// and draws it onto a device; the editor dialog builds on it.
#pragma once

#include <ctime>

#include "afxstr.h"
#include "afxtempl.h"
#include "atltypes.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CEntityText;
class CQZVdb;
class CTGraph;

// One watermark. Corners are fractions of the page: x of its width from the
// left edge, y of its height from the top edge.
class CWaterMark {
public:
    BYTE m_bInUse = 0;  // linked elsewhere: may not be deleted
    CString m_strId;    // "{GUID}"
    CString m_strText;  // lines separated by CR LF, with macros
    CString m_strFont;  // face name
    double m_ul[2] = {0, 0};
    double m_ur[2] = {0, 0};
    double m_ll[2] = {0, 0};
};

class CWaterMarks : public CArray<CWaterMark, const CWaterMark&> {
public:
    // Appends every "WaterMark" element under the root "WaterMarks" of the
    // text; an entry without id gets a new GUID text. Returns the number of
    // entries read (0 for an empty or unreadable text).
    int Read(const CString& xml);
    // The XML of the whole list: "inuse" (only when set), "id", "text",
    // "font", "ul", "ur", "ll", corners in thousandths of the page.
    CString Write() const;
};

// The default of the "WaterMarks" setting and the list a new watermark of the
// editor is read from.
extern const char kDefaultWaterMarks[];
extern const char kNewWaterMark[];

// The wall clock the macros read; tests register one of their own.
class IWaterMarkClock {
public:
    virtual ~IWaterMarkClock() = default;
    virtual time_t Now();
};
IWaterMarkClock& GetWaterMarkClock();
IWaterMarkClock* SetWaterMarkClock(IWaterMarkClock* clock);
using ScopedWaterMarkClock = CScopedSetter<IWaterMarkClock*, &SetWaterMarkClock>;

// Expands "#TIME" (the locale's time), "#DATE" (the locale's date; "#DATE(n)"
// with n not 0 is today plus n days, the parenthesis taken with it) and
// "#USER" (the login name). Time and date use the user's LC_TIME locale.
// Each search goes on after the inserted text.
CString ExpandWaterMarkMacros(const CString& text);

// The list of one print or editor run and the text entity of its current
// watermark. While an object exists vector undo is suspended.
class CWaterMarkLayout {
public:
    // Reads the list from the caller's text (which the editor writes back).
    explicit CWaterMarkLayout(CString* pText);
    virtual ~CWaterMarkLayout();
    CWaterMarkLayout(const CWaterMarkLayout&) = delete;
    CWaterMarkLayout& operator=(const CWaterMarkLayout&) = delete;

    // Builds the text entity of the current watermark for a page rectangle in
    // world units. Nothing without a current watermark.
    void MakeTextEntity(int left, int top, int right, int bottom);
    // Draws the entity onto the graph's device: a white memory picture with
    // the grey text, combined with the target by AND.
    void DrawWaterMark(CTGraph* pGraph);
    // Fits the entity into the rectangle of the last MakeTextEntity: centred
    // and shrunk when larger, shifted inside when it sticks out.
    void FitIntoRect();

    CWaterMark* GetCurrent() { return m_nCurrent >= 0 && m_nCurrent < m_list.GetSize() ? &m_list[m_nCurrent] : nullptr; }

    CString* m_pText;
    CWaterMarks m_list;
    int m_nCurrent = -1;
    BOOL m_bHasWaterMark = FALSE;
    CEntityText* m_pEntity = nullptr;
    CRect m_rcWorld;

private:
    CQZVdb* m_pOwnVdb = nullptr;
};

// The watermark of one printed page: when the list in xml has an entry, its
// text entity is made for the world rectangle, measured for the graph and
// drawn. FALSE when there is nothing to draw.
BOOL DrawPageWaterMark(const CString& xml, CTGraph* pGraph, const CRect& world);
