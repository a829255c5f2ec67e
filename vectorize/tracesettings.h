// The vectorisation parameter set: sixteen integer parameters that the tracers
// and the vector creation read, and the layer rules by layer name. A set lives
// in three forms, all kept here:
//
// - the profile of the application (AfxGetApp()): section "SettingsList"
//   lists the set names as S1, S2, ...; each set has a section named like the
//   set with "TraceSettings" (fifteen numbers, every parameter but dpi) and,
//   per layer rule k, "LN<k>" = layer name and "LS<k>" = "upto width color";
// - the archive form of a document (Serialize; the document reads it as an
//   object through operator>>);
// - the XML element "VSettings" of the document (ReadXml, WriteXml).
//
// InitDefaults writes the nine factory sets, or copies the sets of the older
// edition (profile name "Morvalen 2000") into a profile that has none.
//
// A set name becomes a profile section name. Names that are empty, longer than
// 255 bytes, hold '\' or a control character, or name one of the program's own
// sections are refused (IsValidName): such a set is neither saved nor loaded.
// Every read (profile, archive, XML) that fails leaves the set as it was.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "afx.h"

class CArchive;
class CTXml;

// One layer rule: traced lines up to `upto` wide go to the rule's layer.
class CVLayer : public CObject {
    DECLARE_SERIAL(CVLayer)
public:
    CVLayer() = default;
    CVLayer(int nUpto, int nWidth, int nColor) : upto(nUpto), width(nWidth), color(nColor) {}
    CVLayer(const CVLayer& other) : CObject(), upto(other.upto), width(other.width), color(other.color) {}
    CVLayer& operator=(const CVLayer& other) {
        upto = other.upto;
        width = other.width;
        color = other.color;
        return *this;
    }

    int upto = 0;   // largest traced line width for this layer, 1/100 mm
    int width = 0;  // line width of the entities created on it, 1/100 mm
    int color = 0;  // COLORREF 0x00BBGGRR

    // Three 32-bit integers: upto, width, color.
    void Serialize(CArchive& ar) override;

    friend bool operator==(const CVLayer& a, const CVLayer& b) {
        return a.upto == b.upto && a.width == b.width && a.color == b.color;
    }
};

class CVSettings : public CObject {
    DECLARE_SERIAL(CVSettings)
public:
    // Layer rules by layer name; the set owns them. Iteration is by name.
    using LayerMap = std::map<CString, std::unique_ptr<CVLayer>>;

    CVSettings() = default;
    CVSettings(const CVSettings& other);
    CVSettings(CVSettings&& other) noexcept;
    // Copies the name, the sixteen parameters and a fresh copy of every rule.
    CVSettings& operator=(const CVSettings& other);
    CVSettings& operator=(CVSettings&& other) noexcept;
    ~CVSettings() override = default;

    // Name, parameters and rules (names and values) all equal.
    friend bool operator==(const CVSettings& a, const CVSettings& b);

    CString name;
    int details = 0;
    int nois = 0;
    int lines = 0;
    int lwidth = 0;  // 0 or less: outline tracing; above 0: centre-line tracing
    int dpi = 0;     // resolution of the raster being traced, set by the trace call
    int segs = 0;
    int polarcbez = 0;
    int laysep = 0;
    int penass = 0;
    int minpath = 0;
    int minlink = 0;
    int compdist = 0;
    int angdiff = 0;
    int widthadapt = 0;
    int maxradie = 0;
    int minradie = 0;
    LayerMap layers;

    // The sixteen parameters in storage order (details first, minradie last).
    static constexpr int kParamCount = 16;
    static int CVSettings::* const kParams[kParamCount];

    // Layer rules.
    // The rule of that layer, or null.
    CVLayer* FindLayer(const CString& layerName) const;
    // Enters a rule (replacing one of the same name) and returns it.
    CVLayer* SetLayer(const CString& layerName, int upto, int width, int color);
    void RemoveAllLayers() { layers.clear(); }
    // The rules ordered by upto (then by name), the order the vectoriser uses.
    std::vector<std::pair<CString, CVLayer>> GetLayersByUpto() const;

    // Profile form.
    // FALSE (set unchanged) for a refused name or when the section of that
    // name has no non-empty "TraceSettings". minradie is 0 after a load; dpi
    // is not stored and keeps its value.
    BOOL Load(LPCTSTR setName);
    // Loads the set listed as S<index> (from 1). FALSE when that entry is
    // missing or empty; when the listed set cannot be loaded the entry is
    // removed from the list and FALSE returned.
    BOOL LoadFromList(int index);
    // Writes the set under its name and lists it once. FALSE for a refused
    // name, without an application or when a write fails.
    BOOL Save();
    // Removes this set's name from the list (the list is written back without
    // gaps, in its order, each name once) and the set's values from its
    // section.
    void Delete();
    // With no listed set: copies the older edition's sets, or writes the
    // factory sets when it has none. With listed sets: restores the factory
    // sets over them (the user's own sets stay). Afterwards the set holds
    // "<Morvalen>" when the profile has it.
    void InitDefaults();
    // FALSE for names that cannot be a set's section (see above).
    static BOOL IsValidName(LPCTSTR setName);

    // XML form: WriteXml adds "VSettings" after the current element and leaves
    // it current; ReadXml reads the first "VSettings" of the current level
    // (FALSE, set unchanged, when there is none).
    BOOL WriteXml(CTXml* xml) const;
    BOOL ReadXml(CTXml* xml);

    // Archive form: name, the sixteen parameters, a reserved 0 (read only
    // from document schema 31 on), then the rules as a count and per rule the
    // layer name and a CVLayer object. Loading checks every count against the
    // bytes left and throws CArchiveException on a short or malformed stream,
    // leaving the set unchanged; minradie is 0 after a load.
    void Serialize(CArchive& ar) override;

    // The program's profile names and sections that sets use.
    static constexpr const char* kDefaultName = "<Morvalen>";
    static constexpr const char* kListSection = "SettingsList";
    static constexpr const char* kOlderProfileName = "Morvalen 2000";

private:
    void CopyFrom(const CVSettings& other);
    BOOL LoadFromListIn(int index, bool dropBroken);
};
