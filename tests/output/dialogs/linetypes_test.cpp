// The line-type editor: the segments parser, the pattern pen, the working copy
// that reaches the database only on OK, the default line types and the
// preview and list pictures.
#include "output/dialogs/linetypes.h"

#include <climits>
#include <string>
#include <vector>

#include "common/txml.h"
#include "tests/vectorize/dialogs/vdialogstest.h"
#include "tests/view/viewtest.h"
#include "vector/entline.h"
#include "view/viewhost.h"

namespace {

using D = CDLinetypes;

// The parser's rules: comma, dot, semicolon and colon all separate fields, so "25.10" gives two
// lengths, 25 and 10. Blanks around a number and letters after its digits are skipped. The first
// field that gives no positive number ends the list, which is why "50,0,10" keeps only 50 and
// "dash" keeps nothing. A number too large for an int becomes INT_MAX and reading goes on.
TEST(LinetypeSegments, TextsGiveTheirLeadingPositiveNumbers) {
    // A text of 120 valid numbers, of which the parser must keep the first 100: the cap on the
    // length of a pattern.
    std::string hundredAndTwenty;
    std::vector<int> firstHundred;
    for (int i = 1; i <= 120; ++i) {
        hundredAndTwenty += std::to_string(i) + ",";
        if (i <= 100) firstHundred.push_back(i);
    }
    struct Case {
        std::string text;
        std::vector<int> values;
    } cases[] = {
        {"50,25.10;5", {50, 25, 10, 5}},
        {"50,0,10", {50}},
        {"50,", {50}},
        {"", {}},
        {"dash", {}},
        {" 7 : 8", {7, 8}},
        {"12abc,3", {12, 3}},
        {"5;;6", {5}},          // the empty field reads as no number
        {"-5,5", {}},           // a negative length ends the list
        {"5,-5,6", {5}},
        {"99999999999,1", {INT_MAX, 1}},
        {hundredAndTwenty, firstHundred},
    };
    // Values are compared as whole vectors, so an extra length fails as surely as a missing one.
    for (const Case& c : cases) EXPECT_EQ(ParseLinetypeSegments(c.text.c_str()), c.values) << c.text;
    EXPECT_TRUE(ParseLinetypeSegments(nullptr).empty());
    // The way back, from a pattern to text: the lengths are joined with commas, whichever
    // separators they were typed with, and an empty pattern gives an empty text.
    CLinetype lt;
    for (int v : {50, 25, 10}) lt.m_aDashes.Add(v);
    EXPECT_EQ(LinetypeSegmentsText(lt), "50,25,10");
    EXPECT_EQ(LinetypeSegmentsText(CLinetype()), "");
}

// A value v becomes v * 0.4 pixels, rounded to the nearest: 50 gives 20, 250 gives 100, 2 gives
// 0.8 and so 1, 3 gives 1.2 and so 1, 4 gives 1.6 and so 2. A value of 1 gives 0.4 and ends as a
// length of 0.
TEST(LinetypeSegments, PenLengthsAreFourTenthsOfAPixelPerValueRounded) {
    const int values[] = {50, 50, 1, 2, 3, 4, 250};
    EXPECT_EQ(LinetypePenStyle(values, 7, 100), (std::vector<DWORD>{20, 20, 0, 1, 1, 2, 100}));
    // The last argument limits the number of entries: with 2 only the first two of the seven
    // values are used, while the 100 above leaves room for all of them.
    EXPECT_EQ(LinetypePenStyle(values, 7, 2), (std::vector<DWORD>{20, 20}));
    CPen pen;
    // A pattern with no lengths makes no pen, and the caller learns it from the result; it has to
    // check that before drawing.
    EXPECT_FALSE(CreateLinetypePen(pen, values, 0, 100));
    EXPECT_TRUE(CreateLinetypePen(pen, values, 2, 100));
}

// The program settings as the dialog stores and saves them.
class SettingsHost : public CTestViewHost {
public:
    void StoreSetting(LPCTSTR key, const CString& value) override { strings[key] = value.GetString(); }
    // Keeps a copy of the stored line types at each save, so a test can tell how often and with
    // what content the settings were saved. If nothing was stored under that key, the copy is an
    // empty string.
    BOOL SaveSettings() override {
        saved.push_back(strings["Linetypes"]);
        return TRUE;
    }
    std::vector<std::string> saved;
};

CLinetype Type(const char* name, std::vector<int> values) {
    CLinetype lt;
    lt.m_strName = name;
    for (int v : values) lt.m_aDashes.Add(v);
    return lt;
}

// Each test starts from four line types, A to D, with the same pattern 10,5, so that after
// deletions or renames a row is known by its name alone.
class LinetypesTest : public VDialogsTest {
protected:
    void SetUp() override {
        VDialogsTest::SetUp();
        // Emptied first, so that the row numbers in the tests hold whatever line types a new
        // database starts with.
        vdb.m_aLinetypes.RemoveAll();
        for (const char* name : {"A", "B", "C", "D"}) vdb.m_aLinetypes.Add(Type(name, {10, 5}));
    }
    static std::vector<std::string> Names(const CLinetypeArray& a) {
        std::vector<std::string> names;
        for (const CLinetype& lt : a) names.push_back(lt.m_strName.GetString());
        return names;
    }
    // Gives the 0-based row, or -1 when no row is selected.
    static int Selected(CWnd* d) { return static_cast<CListBox*>(d->GetDlgItem(D::IDC_LIST))->GetCurSel(); }
    // The blue pixels of a row of the window's painted surface, '#' blue.
    static std::string BlueRow(CWnd* w, int y, int from, int to) {
        CSize size;
        // The surface holds four bytes a pixel, row after row, blue first; hence the p[2], p[1],
        // p[0] order when the colour is put together.
        const BYTE* px = AfxGetSurface(w->m_hWnd, &size);
        std::string row;
        // With no surface, or a row outside it, the result is an empty string, and a row that runs
        // past the right edge comes out shorter. A comparison with the full expected row then
        // fails instead of reading beyond the pixels.
        for (int x = from; px && x < to && x < size.cx && y >= 0 && y < size.cy; ++x) {
            const BYTE* p = px + (static_cast<size_t>(y) * size.cx + x) * 4;
            row += RGB(p[2], p[1], p[0]) == RGB(0, 0, 255) ? '#' : '.';
        }
        return row;
    }

    // The host is declared before the scope that takes its address: members are destroyed in
    // reverse order, so the scope ends while the host still exists.
    SettingsHost host;
    ScopedViewHost scope{&host};
    CQZVdb vdb;
};

TEST_F(LinetypesTest, OpensOnTheFirstAndShowsTheSelectedOnesFields) {
    vdb.SetLinetype(1, Type("Dash dot", {50, 25, 10, 25}));
    CDLinetypes dlg(&vdb);
    CString name, segments, secondName, secondSegments;
    // The steps are handed over before DoModal and run while it keeps the dialog open. What they
    // find goes into locals captured by reference, which are compared after the dialog has closed.
    DriveModal({[&](CWnd* d) {
        name = TextOf(d, D::IDC_DESCRIPTION);
        segments = TextOf(d, D::IDC_SEGMENTS);
        // Selecting a row as the user does must refill both fields; they are read again only after
        // this.
        AfxUserSelect(d->GetDlgItem(D::IDC_LIST), 1);
        secondName = TextOf(d, D::IDC_DESCRIPTION);
        secondSegments = TextOf(d, D::IDC_SEGMENTS);
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(segments, "10,5");
    EXPECT_EQ(secondName, "Dash dot");
    EXPECT_EQ(secondSegments, "50,25,10,25");
}

// The first new type is called "New", the next ones take the first free number from 2 on. They are
// added at the end, and row 0 stays selected through all three clicks.
TEST_F(LinetypesTest, NewNumbersItsNamesAndOkAppendsThemWithoutMovingTheSelection) {
    CDLinetypes dlg(&vdb);
    int selected = -1;
    DriveModal({[&](CWnd* d) {
        for (int i = 0; i < 3; ++i) Click(d, D::IDC_NEW);
        selected = Selected(d);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(Names(vdb.m_aLinetypes), (std::vector<std::string>{"A", "B", "C", "D", "New", "New (2)", "New (3)"}));
    // Index 6 is the third new type, after A to D and two others; a new type starts with the
    // pattern 50,50.
    EXPECT_EQ(LinetypeSegmentsText(vdb.m_aLinetypes[6]), "50,50");
}

TEST_F(LinetypesTest, DeletionsReachTheDatabaseOnlyOnOkInTheirOrder) {
    // Entities of the removed types become solid, later ones move down.
    auto line = [&](int linetype) {
        // An entity's line type number is 1-based, with 0 for solid: line(2) is drawn with
        // m_aLinetypes[1], which is B.
        auto* e = new CEntityLine(0, 0, 100, 0, 0, 0, FALSE);
        e->SetLinetype(linetype);
        vdb.AddEntity(e, nullptr);
        return e;
    };
    CEntity* onB = line(2);
    CEntity* onC = line(3);
    CEntity* onD = line(4);
    struct Case {
        const char* what;
        // Row numbers count in the list as it stands at that step, not as it was on opening.
        // Deleting row 1 twice from A, B, C, D removes B, then C, which has moved up to row 1.
        std::vector<int> steps;  // row to delete; -1 "New"
        bool ok;
        std::vector<std::string> names;
    } cases[] = {
        {"row 1 twice", {1, 1}, true, {"A", "D"}},
        {"cancelled", {1, 1}, false, {"A", "D"}},  // the database as the case before left it
        {"a new one deleted", {-1, 2}, true, {"A", "D"}},
        {"the last, then the one before", {1, 0}, true, {}},
    };
    // The cases share one database and build on each other, so their order matters: the first
    // leaves A and D, the next two must keep these, and the last removes D and then A.
    for (const Case& c : cases) {
        CDLinetypes dlg(&vdb);
        // Starts at a value that is neither a row nor the -1 of an empty list, so steps that never
        // ran can't pass for a cleared selection.
        int selectedAfter = -2;
        CString fieldsAfter;
        DriveModal({[&](CWnd* d) {
            for (int step : c.steps) {
                if (step < 0) {
                    Click(d, D::IDC_NEW);
                    continue;
                }
                AfxUserSelect(d->GetDlgItem(D::IDC_LIST), step);
                Click(d, D::IDC_DELETE);
            }
            selectedAfter = Selected(d);
            // Both fields are joined, so one comparison with an empty text shows that neither kept
            // anything of the deleted type.
            fieldsAfter = TextOf(d, D::IDC_DESCRIPTION) + TextOf(d, D::IDC_SEGMENTS);
            Click(d, c.ok ? IDOK : IDCANCEL);
        }});
        dlg.DoModal();
        EXPECT_EQ(Names(vdb.m_aLinetypes), c.names) << c.what;
        if (c.names.empty()) {
            EXPECT_EQ(selectedAfter, -1) << c.what;
            EXPECT_EQ(fieldsAfter, "") << c.what << ": the fields are cleared";
        }
    }
    // B and C were removed by the first case, so their entities are solid from then on. D's entity
    // went from 4 to 2 there, as two types before it had gone, and became 0 when the last case
    // deleted D itself.
    EXPECT_EQ(onB->GetLinetype(), 0);
    EXPECT_EQ(onC->GetLinetype(), 0);
    EXPECT_EQ(onD->GetLinetype(), 0) << "D went last";
}

// Traced: deleting A leaves B, C, D with row 0 selected, now B. Deleting row 2, the last, leaves
// B, C and moves the selection back to row 1, C. Deleting row 1 leaves B alone on row 0. The
// fields must follow the selection each time.
TEST_F(LinetypesTest, DeletingMovesTheSelectionToTheSameRowOrTheOneBefore) {
    CDLinetypes dlg(&vdb);
    std::vector<int> selections;
    std::vector<CString> shown;
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_DELETE);  // row 0 is selected on opening
        for (int i = 0; i < 2; ++i) {
            selections.push_back(Selected(d));
            shown.push_back(TextOf(d, D::IDC_DESCRIPTION));
            // Row 2 in the first round and row 1 in the second: the last row of the list both
            // times, so that no row is left to move up into its place.
            AfxUserSelect(d->GetDlgItem(D::IDC_LIST), 2 - i);
            Click(d, D::IDC_DELETE);
        }
        selections.push_back(Selected(d));
        shown.push_back(TextOf(d, D::IDC_DESCRIPTION));
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    EXPECT_EQ(selections, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(shown, (std::vector<CString>{"B", "C", "B"}));
    // All four are still there, since the deletions were made in the working copy and the dialog
    // was cancelled.
    EXPECT_EQ(vdb.m_aLinetypes.GetSize(), 4);
}

// Save acts on the selected row of the working copy. A type may keep its own name, so the check
// for a taken name has to leave out the row being saved; only a name used by another row brings
// the message.
TEST_F(LinetypesTest, SaveRenamesAndRepatternsRefusingAnotherOnesName) {
    struct Case {
        const char* what;
        const char* name;
        const char* segments;
        const char* shownName;
        const char* shownSegments;
        bool refused;
    } cases[] = {
        {"own name, new values", "A", "30,10;5", "A", "30,10,5", false},
        {"new name", "Fine", "2,2", "Fine", "2,2", false},
        {"another one's name", "C", "2,2", "C", "2,2", true},
        {"no usable first number", "Other", "x,5", "Other", "x,5", false},
    };
    for (const Case& c : cases) {
        // The message boxes are collected over the whole test, so they are cleared for each case
        // to count only its own.
        boxes.clear();
        CDLinetypes dlg(&vdb);
        CString shownName, shownSegments;
        DriveModal({[&](CWnd* d) {
            TypeAndLeave(d, D::IDC_DESCRIPTION, c.name);
            TypeAndLeave(d, D::IDC_SEGMENTS, c.segments);
            Click(d, D::IDC_SAVE);
            shownName = TextOf(d, D::IDC_DESCRIPTION);
            // After a successful save the field shows the parsed values written out again:
            // "30,10;5" comes back as "30,10,5".
            shownSegments = TextOf(d, D::IDC_SEGMENTS);
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
        EXPECT_EQ(shownName, c.shownName) << c.what;
        EXPECT_EQ(shownSegments, c.shownSegments) << c.what;
        EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u) << c.what;
        if (c.refused && !boxes.empty()) {
            EXPECT_EQ(boxes[0], "A line type with that name already exsist");
        }
        // Two ways to leave the type as it was: a refused name, with a message, and segments whose
        // first field is no number, without one. In both the typed texts stay in the fields.
        const bool changed = !c.refused && std::string(c.segments) != "x,5";
        // The dialog object outlives its window, so its working copy can still be read here: it
        // has the saved change although the dialog was cancelled.
        EXPECT_EQ(dlg.m_aLinetypes[0].m_strName, changed ? c.name : "A") << c.what;
        EXPECT_EQ(LinetypeSegmentsText(dlg.m_aLinetypes[0]), changed ? c.shownSegments : "10,5") << c.what;
        EXPECT_EQ(Names(vdb.m_aLinetypes), (std::vector<std::string>{"A", "B", "C", "D"})) << "cancelled";
    }
}

TEST_F(LinetypesTest, SaveAsDefaultStoresTheWorkingCopyAtOnceEvenWhenCancelled) {
    CDLinetypes dlg(&vdb);
    size_t savedWhileOpen = 0;
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_NEW);
        Click(d, D::IDC_SAVE_DEFAULT);
        // Counted while the dialog is still open: the settings are saved by the click itself, not
        // when the dialog closes.
        savedWhileOpen = host.saved.size();
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(savedWhileOpen, 1u);
    ASSERT_EQ(host.saved.size(), 1u);
    // The saved text is read back through the XML reader, so the test checks what a later start
    // would load and does not depend on how the text is laid out.
    CLinetypeArray back;
    CTXml xml;
    ASSERT_TRUE(xml.SetDoc(host.saved[0].c_str()));
    ReadLinetypes(back, xml, 0);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"A", "B", "C", "D", "New"}));
    EXPECT_EQ(LinetypeSegmentsText(back[4]), "50,50");
    EXPECT_EQ(vdb.m_aLinetypes.GetSize(), 4) << "the database is not touched";
}

TEST_F(LinetypesTest, ThePreviewFollowsTheTypedSegmentsAlongTheStripsTop) {
    CDLinetypes dlg(&vdb);
    std::string dashed, none, other;
    DriveModal({[&](CWnd* d) {
        CWnd* strip = &dlg.m_preview;
        // The dialog gives the end points of the preview line, so the test reads the same row of
        // pixels that the line is drawn on.
        CPoint from, to;
        dlg.GetPreviewLine(from, to);
        EXPECT_EQ(from.x, 0);
        TypeAndLeave(d, D::IDC_SEGMENTS, "50,50");
        // Changing the text only asks for a repaint; the pending messages must be handled before
        // the surface is read, or the old picture would be compared.
        AfxPumpAll();
        // A pen 3 wide along the strip's top.
        for (int y : {0, 2}) EXPECT_EQ(BlueRow(strip, y, 0, 80), BlueRow(strip, from.y, 0, 80)) << y;
        // Rows 0 and 2 show the line and row 3 has no blue, which fixes both its width of 3 and
        // its place at the strip's top.
        EXPECT_EQ(BlueRow(strip, 3, 0, 80).find('#'), std::string::npos);
        dashed = BlueRow(strip, from.y, 0, 80);
        // The field is changed without being left, so the preview has to follow each change of the
        // text. "x" gives no lengths, and then no line is drawn.
        AfxUserSetText(d->GetDlgItem(D::IDC_SEGMENTS), "x");
        AfxPumpAll();
        none = BlueRow(strip, from.y, 0, 80);
        AfxUserSetText(d->GetDlgItem(D::IDC_SEGMENTS), "25,25");
        AfxPumpAll();
        other = BlueRow(strip, from.y, 0, 40);
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    // 50,50 at 0.4 pixels a value is 20 on and 20 off, twice in 80 pixels; 25,25 below is 10 and
    // 10.
    EXPECT_EQ(dashed, std::string(20, '#') + std::string(20, '.') + std::string(20, '#') + std::string(20, '.'));
    EXPECT_EQ(none, std::string(80, '.'));
    EXPECT_EQ(other, "##########..........##########..........");
}

TEST_F(LinetypesTest, TheListDrawsEachPatternInTheLeftTwoThirdsOfItsRow) {
    vdb.SetLinetype(1, Type("Long", {100, 50}));
    CDLinetypes dlg(&vdb);
    std::string first, second;
    int width = 0;
    DriveModal({[&](CWnd* d) {
        CWnd* list = d->GetDlgItem(D::IDC_LIST);
        AfxPumpAll();
        CRect r;
        list->GetClientRect(&r);
        width = r.Width();
        // The pattern is drawn through the middle of a row, so the second row is read one item
        // height further down.
        first = BlueRow(list, CMyListBox::kItemHeight / 2, 0, r.Width());
        second = BlueRow(list, CMyListBox::kItemHeight + CMyListBox::kItemHeight / 2, 0, r.Width());
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    // The division comes first and drops the remainder: a width of 200 gives 66 * 2 - 10 = 122,
    // the first pixel after the line.
    const int end = width / 3 * 2 - 10;
    // Leaves room for the whole 40-pixel dash of "Long", which starts at x = 5, and for part of
    // the gap after it.
    ASSERT_GT(end, 60);
    // "A": 10, 5 gives 4 on, 2 off from x = 5; "Long": 40 on, 20 off.
    std::string a(5, '.'), longer(5, '.');
    for (int x = 5; x < end; ++x) {
        // The pattern starts afresh at x = 5, so the phase is counted from there: for "A" pixels 5
        // to 8 are blue, 9 and 10 are the gap, and 11 begins the next dash.
        a += (x - 5) % 6 < 4 ? '#' : '.';
        longer += (x - 5) % 60 < 40 ? '#' : '.';
    }
    a += std::string(width - end, '.');
    longer += std::string(width - end, '.');
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, longer);
}

}  // namespace
