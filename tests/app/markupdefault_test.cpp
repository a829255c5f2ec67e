// Markup defaults per kind of object and the 32-bit registry values they are
// read through.
#include "app/markupdefault.h"

#include "app/regvalue.h"
#include "tests/app/settings_fixture.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entellipse.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/entrect.h"
#include "vector/entsymbol.h"
#include "vector/enttext.h"
#include "winapi.h"

#include <memory>
#include <vector>

namespace {

// Must equal the path CMarkupDefault builds from the fixture's application names, as the first
// defaults test compares the two. Its 41 characters also matter to the deletion test, where the
// limit is 40.
const std::string kBase = "Software\\Qentara\\Morvalen 7\\MarkupDefault";

// Filled by position from brace lists throughout the tests, so the field order here, in Of() and
// in the expected lists has to stay the same.
struct Values {
    int color, filled, fillcolor, linewidth, linetype, transp, frame;
};
Values Of(const CMarkupDefault& m) {
    return {m.m_nColor, m.m_nFilled, m.m_nFillcolor, m.m_nLinewidth, m.m_nLinetype, m.m_nTransp, m.m_nFrame};
}
// Compares field by field with EXPECT, so one wrong value does not hide the others and the failure
// names the field.
void ExpectValues(const CMarkupDefault& m, const Values& v) {
    Values got = Of(m);
    EXPECT_EQ(got.color, v.color);
    EXPECT_EQ(got.filled, v.filled);
    EXPECT_EQ(got.fillcolor, v.fillcolor);
    EXPECT_EQ(got.linewidth, v.linewidth);
    EXPECT_EQ(got.linetype, v.linetype);
    EXPECT_EQ(got.transp, v.transp);
    EXPECT_EQ(got.frame, v.frame);
}
// Negative numbers go in as their 32-bit pattern, for example -1 as 0xFFFFFFFF. A failed ASSERT
// leaves only this helper, and the calling test carries on.
void StoreValues(const std::string& key, const std::vector<std::pair<const char*, int>>& values) {
    for (const auto& [name, v] : values)
        ASSERT_EQ(CSettingsStore::ForCurrentUser()->SetInt(key, name, static_cast<DWORD>(v)), ERROR_SUCCESS);
}

using RegValue = PrivateSettingsTest;

TEST_F(RegValue, ReadsTheFirstFourBytesOfAnyTypeLittleEndian) {
    const std::string key = "Software\\Test";
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        int expected;
    };
    // The longest data that is still read. Only the first byte is set, so the little-endian result
    // is 0x2A; the 1025 bytes of 7 would give 0x07070707 if they were read, but the default comes
    // back.
    std::vector<BYTE> exactly1024(1024, 0);
    exactly1024[0] = 0x2A;
    // A value that exists with no bytes reads as 0, not as the default, and short data is filled
    // up with zero bytes: FF FF gives 65535, not -1.
    const std::vector<Case> cases = {
        {"a DWORD", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"REG_SZ ABCD", REG_SZ, {'A', 'B', 'C', 'D', 0}, 0x44434241},
        {"bytes beyond four", REG_BINARY, {1, 2, 3, 4, 5, 6}, 0x04030201},
        {"two bytes, zero-extended", REG_BINARY, {0xFF, 0xFF}, 0x0000FFFF},
        {"one byte of a string", REG_SZ, {'A'}, 0x41},
        {"no bytes", REG_BINARY, {}, 0},
        {"exactly 1024 bytes", REG_BINARY, exactly1024, 0x2A},
        {"1025 bytes keep the default", REG_BINARY, std::vector<BYTE>(1025, 7), -5},
        {"-1 as a DWORD", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Store()->SetValue(key, "V", c.type, c.data.data(), c.data.size()), ERROR_SUCCESS);
        // The default -5 differs from the expected results of the readable cases, so a read that
        // fell back to it cannot pass unnoticed.
        EXPECT_EQ(CRegValue(HKEY_CURRENT_USER, key.c_str(), "V", -5).m_nValue, c.expected);
    }
    // A missing value or key keeps the default.
    EXPECT_EQ(CRegValue(HKEY_CURRENT_USER, key.c_str(), "Missing", 9).m_nValue, 9);
    EXPECT_EQ(CRegValue(HKEY_CURRENT_USER, "Software\\Nothing", "V", -9).m_nValue, -9);
}

TEST_F(RegValue, WritesADwordOfFourBytesAndMakesTheKey) {
    CRegValue v(HKEY_CURRENT_USER, "Software\\New\\Key", "X", 0);
    v.m_nValue = -2;
    EXPECT_TRUE(v.Write());
    // Read back through the store rather than through CRegValue, so that the type and the byte
    // order are checked independently of the class that wrote them.
    CSettingsStore::Value raw;
    ASSERT_TRUE(Store()->GetValue("Software\\New\\Key", "X", &raw));
    EXPECT_EQ(raw.type, DWORD(REG_DWORD));
    // -2 is 0xFFFFFFFE in two's complement, stored with the low byte FE first.
    EXPECT_EQ(raw.data, (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(CRegValue(HKEY_CURRENT_USER, "Software\\New\\Key", "X", 0).m_nValue, -2);
}

using MarkupDefaults = PrivateSettingsTest;

TEST_F(MarkupDefaults, WithoutAnyKeyTheCommonDefaultsApply) {
    CMarkupDefault common("");
    EXPECT_EQ(common.m_strBaseKey, kBase.c_str());
    // An empty kind makes the kind key the base key itself, with no trailing backslash.
    EXPECT_EQ(common.m_strKindKey, kBase.c_str());
    EXPECT_FALSE(common.m_bHasOwnKey);
    ExpectValues(common, {-1, -2, 0xFF0000, 0, 0, 0, 1});
    EXPECT_FALSE(Store()->KeyExists(kBase));   // reading writes nothing
    CMarkupDefault area("Area");
    // Area replaces only the colour, the fill mode and the fill colour; the other four are the
    // common defaults.
    ExpectValues(area, {0x00FF00, 5, 0x00FF00, 0, 0, 0, 1});
}

TEST_F(MarkupDefaults, KindsWithAndWithoutAKeyOfTheirOwn) {
    struct Case {
        const char* what;
        const char* kind;
        std::vector<std::pair<const char*, int>> kindValues;   // none: no kind key
        bool ownKey;
        Values expected;
    };
    // Each number differs from the built-in default and from Area's own, so a result shows where
    // it came from: a line width of 7 was read from the base key, 0 is the built-in default.
    const Values base{0x123456, 3, 0xABCDEF, 7, 2, 1, 0};
    const std::vector<Case> cases = {
        {"Area without its own key: green, mode 5, the base key's width, type, transparency, contour", "Area", {},
         false, {0x00FF00, 5, 0x00FF00, 7, 2, 1, 0}},
        {"area in lower case is not Area: the base key", "area", {}, false, base},
        {"Circle without its own key: the base key", "Circle", {}, false, base},
        {"a kind key without Frame counts as absent", "Circle", {{"Color", 0x111111}, {"Linewidth", 40}}, false,
         base},
        {"a kind key whose Frame is -1 counts as absent", "Circle", {{"Frame", -1}, {"Color", 0x111111}}, false,
         base},
        {"Area with a key whose Frame is -1: green again", "Area", {{"Frame", -1}, {"Color", 0x111111}}, false,
         {0x00FF00, 5, 0x00FF00, 7, 2, 1, 0}},
        {"a kind key with Frame: only its own values, defaults for the rest", "Circle",
         {{"Frame", 0}, {"Color", 0x111111}}, true, {0x111111, -2, 0xFF0000, 0, 0, 0, 0}},
        {"Area with its own key: its own values", "Area", {{"Frame", 1}, {"Filled", -1}}, true,
         {-1, -1, 0xFF0000, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind keys below have to go too: the Linewidth 40 stored by an earlier Circle case
        // would otherwise turn up in the later Circle case that expects 0.
        Store()->DeleteKey(kBase);
        StoreValues(kBase, {{"Color", base.color}, {"Filled", base.filled}, {"Fillcolor", base.fillcolor},
                            {"Linewidth", base.linewidth}, {"Linetype", base.linetype}, {"Transp", base.transp},
                            {"Frame", base.frame}});
        if (!c.kindValues.empty()) StoreValues(kBase + "\\" + c.kind, c.kindValues);
        CMarkupDefault m(c.kind);
        // The path names the kind even when no such key exists; only m_bHasOwnKey tells whether
        // its values were used.
        EXPECT_EQ(m.m_strKindKey, (kBase + "\\" + c.kind).c_str());
        EXPECT_EQ(m.m_bHasOwnKey, c.ownKey ? TRUE : FALSE);
        // Building from a kind name leaves m_strKind empty; building from an object fills it.
        EXPECT_EQ(m.m_strKind, "");
        ExpectValues(m, c.expected);
    }
}

TEST_F(MarkupDefaults, AValueStoredAsAStringReadsItsFirstFourBytes) {
    const char abcd[] = "ABCD";
    // sizeof counts the closing zero, so five bytes are stored, of which the first four make the
    // number, with 'A' (0x41) lowest.
    ASSERT_EQ(Store()->SetValue(kBase, "Color", REG_SZ, abcd, sizeof abcd), ERROR_SUCCESS);
    CMarkupDefault m("");
    EXPECT_EQ(m.m_nColor, 0x44434241);
}

TEST_F(MarkupDefaults, SaveWritesTheSevenValuesToTheKindKeyWhichThenCountsAsOwn) {
    // All seven values set below differ from what an unsaved Text would read, so the second object
    // can only have got them from the saved key.
    CMarkupDefault m("Text");
    m.m_nColor = 0x0000FF;
    m.m_nFilled = -1;
    m.m_nFillcolor = 0x00FFFF;
    m.m_nLinewidth = 5;
    m.m_nLinetype = 1;
    m.m_nTransp = 1;
    m.m_nFrame = 0;
    m.Save();
    const std::string key = kBase + "\\Text";
    EXPECT_EQ(Store()->EnumValues(key).size(), 7u);
    CSettingsStore::Value raw;
    ASSERT_TRUE(Store()->GetValue(key, "Filled", &raw));
    EXPECT_EQ(raw.type, DWORD(REG_DWORD));
    EXPECT_EQ(raw.data, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
    CMarkupDefault again("Text");
    // The key counts as own because Save() wrote Frame as 0; a missing Frame or one of -1 would
    // send the reader back to the base key.
    EXPECT_TRUE(again.m_bHasOwnKey);
    ExpectValues(again, {0x0000FF, -1, 0x00FFFF, 5, 1, 1, 0});
    EXPECT_FALSE(Store()->KeyExists(kBase + "\\Line"));
}

TEST_F(MarkupDefaults, DeleteKindKeyDeletesOnlyPathsLongerThan40Characters) {
    // The program's names: the kind key "...\MarkupDefault\Line" (46) and the
    // base key itself (41) are long enough.
    StoreValues(kBase + "\\Line", {{"Frame", 1}});
    // A key below Line, so that the deletion is tried on a key that is not a leaf.
    StoreValues(kBase + "\\Line\\Sub", {{"X", 1}});
    StoreValues(kBase, {{"Frame", 1}});
    CMarkupDefault m("");
    m.DeleteKindKey("Line");
    EXPECT_FALSE(Store()->KeyExists(kBase + "\\Line"));
    EXPECT_TRUE(Store()->KeyExists(kBase));
    // With an empty kind the path is the base key, at 41 characters just over the limit, so it is
    // deleted.
    m.DeleteKindKey("");
    EXPECT_FALSE(Store()->KeyExists(kBase));

    // A short registry key: "Software\Q\M\MarkupDefault" is 26 characters.
    app_->m_strProfileName = "M";
    // Both names have to be set before shortKey is built, since its base key comes from them.
    app_->SetRegistryKey("Q");
    const std::string shortBase = "Software\\Q\\M\\MarkupDefault";
    StoreValues(shortBase, {{"Frame", 1}});
    StoreValues(shortBase + "\\Line", {{"Frame", 1}});
    // 26 characters, a backslash and 13 make 40, which is kept; 14 make 41, which is deleted.
    const std::string kind40(13, 'k'), kind41(14, 'k');   // paths of 40 and 41 characters
    StoreValues(shortBase + "\\" + kind40, {{"Frame", 1}});
    StoreValues(shortBase + "\\" + kind41, {{"Frame", 1}});
    CMarkupDefault shortKey("");
    EXPECT_EQ(shortKey.m_strBaseKey, shortBase.c_str());
    // The empty kind comes first: were the short base key deleted, the checks below for the keys
    // under it would fail as well.
    for (const std::string& kind : {std::string(), std::string("Line"), kind40, kind41})
        shortKey.DeleteKindKey(kind.c_str());
    EXPECT_TRUE(Store()->KeyExists(shortBase));
    EXPECT_TRUE(Store()->KeyExists(shortBase + "\\Line"));
    EXPECT_TRUE(Store()->KeyExists(shortBase + "\\" + kind40));
    EXPECT_FALSE(Store()->KeyExists(shortBase + "\\" + kind41));
}

TEST_F(MarkupDefaults, TheKindOfAnObject) {
    // Arrow and line differ only in the last argument, which alone decides between the two kinds.
    auto arrow = std::make_unique<CEntityLine>(0, 0, 10, 10, 0, 0, TRUE);
    auto line = std::make_unique<CEntityLine>(0, 0, 10, 10, 0, 0, FALSE);
    // The three polylines share one class, so KindOf() has to tell Line, Freehand and Area apart
    // by the object's state and not by its type.
    auto polyline = std::make_unique<CEntityPolyline>(0, -2, 0, 0, 0, 0, 0);
    auto freehand = std::make_unique<CEntityPolyline>(0, -2, 0, 0, 0, 1, 1);
    auto area = std::make_unique<CEntityPolyline>(1, -1, 0, 0, 0, 0, 1);
    struct Case {
        // Not owned: the unique_ptrs around the table keep the objects alive while it is used.
        CEntity* entity;
        const char* kind;
    };
    auto arc = std::make_unique<CEntityArc>();
    auto circle = std::make_unique<CEntityCircle>();
    auto bezier = std::make_unique<CEntityBezier>();
    auto text = std::make_unique<CEntityText>();
    auto rect = std::make_unique<CEntityRect>();
    auto symbol = std::make_unique<CEntitySymbols>();
    auto ellipse = std::make_unique<CEntityEllipse>();
    // An ellipse has no kind of its own and gives the same empty name as a null pointer.
    const Case cases[] = {
        {arrow.get(), "Arrow"},   {line.get(), "Line"},     {polyline.get(), "Line"}, {freehand.get(), "Freehand"},
        {area.get(), "Area"},     {arc.get(), "Arc"},       {circle.get(), "Circle"}, {bezier.get(), "Bezier"},
        {text.get(), "Text"},     {rect.get(), "Rect"},     {symbol.get(), "Symbol"}, {ellipse.get(), ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CMarkupDefault::KindOf(c.entity), c.kind) << c.kind;

    // From an object: the defaults of its kind, and the kind name is kept.
    CMarkupDefault fromArea(area.get());
    EXPECT_EQ(fromArea.m_strKind, "Area");
    ExpectValues(fromArea, {0x00FF00, 5, 0x00FF00, 0, 0, 0, 1});
    EXPECT_EQ(CMarkupDefault(ellipse.get()).m_strKind, "");
}

TEST_F(MarkupDefaults, ApplyToSetsTheStyleOfANewObject) {
    // The members are changed in memory without Save(), so ApplyTo() has to take the style from
    // them and not from the registry.
    CMarkupDefault m("");
    m.m_nColor = 0x0000FF;
    m.m_nFilled = 3;
    m.m_nFillcolor = 0x00FFFF;
    m.m_nLinewidth = 5;
    m.m_nLinetype = 2;
    m.m_nTransp = 1;
    m.m_nFrame = 0;
    CEntityRect rect(0, 0, 100, 100, -2, 0, 0, 0);
    m.ApplyTo(&rect);
    EXPECT_EQ(rect.GetColor(), COLORREF(0x0000FF));
    EXPECT_EQ(rect.GetFillColor(), COLORREF(0x00FFFF));
    EXPECT_EQ(rect.GetFillMode(), 3);
    EXPECT_EQ(rect.GetLineWidth(), 5);
    EXPECT_EQ(rect.GetLinetype(), 2);
    EXPECT_TRUE(rect.GetTransparent());
    EXPECT_FALSE(rect.GetFrame());
    m.ApplyTo(nullptr);   // nothing for no object
}

}  // namespace
