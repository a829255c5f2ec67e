// CPenTable: 254 pen widths in 1/100 mm (pen n uses width[n - 1]) with a
// scale applied when a width is read, and an optional owner that can load a
// plot style table (".ctb") and report its line weights.
//
// Stored forms:
// - ".pen" text: one decimal width a line ("%d\n"), pen 1 first; trailing pens
//   that repeat the width before them are left out (one line at least). When
//   read, pens without a line take the last width read.
// - profile: "Penlist11" (widths 0..84), "Penlist12" (85..169), "Penlist13"
//   (170..253), each field three lower-case hex digits without separator.
// Widths lie in 0..4095: values outside are clamped when read and written.
// Nothing here throws: a file that cannot be read, a ".pen" without a number
// line and a profile value that is not exactly its hex fields give FALSE and
// leave the table as it was.
//
// Built with MORVALEN_PENTABLE_PLUGIN (the CAD plug-in's build) there is no
// owner and no ".ctb" reading, the open dialog offers ".pen" files only, and the
// shared dialogs are deleted by FreeDialogs instead of by every destructor.
#pragma once

#include <cstddef>

#include "afxstr.h"
#include "vector/vecexport.h"
#include "wintypes.h"

#ifndef MORVALEN_PENTABLE_PLUGIN
// The drawing host whose drawing context can hold a plot style table. The
// CAD host implements it; the table never owns it.
class IPenTableOwner {
public:
    virtual ~IPenTableOwner() = default;
    // Loads the plot style table file into the drawing context; FALSE when
    // it cannot be read.
    virtual BOOL LoadPlotStyleTable(const CString& path) = 0;
    // Releases the loaded table (nothing when none is loaded).
    virtual void ReleasePlotStyleTable() = 0;
    virtual BOOL HasPlotStyleTable() const = 0;
    // Line weight of a pen (1..253) in millimetres; -1 when the table leaves
    // it to the object.
    virtual double GetPenLineWeight(int pen) const = 0;
};
#endif

class CPenTable : public IPenTable {
public:
    static constexpr int kPens = 254;
    static constexpr int kMaxWidth = 4095;

#ifndef MORVALEN_PENTABLE_PLUGIN
    // From the profile section when it is not empty and holds a table, else
    // all widths 18.
    CPenTable(IPenTableOwner* owner, const CString& section, double scale);
#else
    CPenTable(const CString& section, double scale);
#endif
    ~CPenTable() override;
    CPenTable(const CPenTable&) = delete;
    CPenTable& operator=(const CPenTable&) = delete;

    // width[min(index, 253)] x scale, rounded; indexes below 0 read width[0].
    int GetWidth(int index) const override;
    int GetMaxWidth() const override;
    // Millimetres of a pen number; pens below 1 read pen 1, above 253 width[253].
    // With a plot style table loaded in the owner: the owner's line weight.
    double GetWidthMM(int pen) const;
    // Takes the other table's widths as read (scaled, rounded), its scale and owner.
    void Copy(const CPenTable& other);

    // An empty path asks with the shared open dialog (Cancel: FALSE).
    BOOL LoadFile(CString path);
    // An empty path asks with the shared save dialog. FALSE when the file
    // cannot be written (the old file then stays whole).
    BOOL SaveFile(CString path);
    BOOL LoadFromProfile(const CString& section);
    void SaveToProfile(const CString& section) const;
#ifdef MORVALEN_PENTABLE_PLUGIN
    // Deletes the shared file dialogs.
    static void FreeDialogs();
#endif

    double GetScale() const { return m_dScale; }

    // Widths in 1/100 mm; the pen-width dialog edits them.
    int m_nWidth[kPens];

private:
    void ReleaseOwnerTable();
#ifndef MORVALEN_PENTABLE_PLUGIN
    IPenTableOwner* m_pOwner = nullptr;
#endif
    double m_dScale = 1.0;
};

// The readers of outside data, for the table and the fuzz target. Each fills
// widths only on success.
// ".pen" text: up to 254 lines; FALSE when no line starts with a number.
BOOL ParsePenText(const char* data, size_t size, int (&widths)[CPenTable::kPens]);
// One profile value: exactly count fields of three hex digits.
BOOL ParsePenProfileValue(const CString& value, int count, int* widths);
