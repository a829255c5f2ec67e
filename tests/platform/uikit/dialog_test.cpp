// Dialogs from templates with data exchange and validation, controls driven as
// the user would, and property sheets with Apply.
#include "tests/platform/uikit/uikit_test_util.h"
#include "platform/mfc/win/wndstate.h"

namespace {

// Runs real dialogs and sheets without a user: a test queues steps with DriveModal, then calls
// DoModal, which runs them in turn while the window is open. Steps act through the AfxUser
// helpers, and the results are read from the dialog's fields once DoModal has returned. The
// templates are registered in SetUp, since creating a dialog or page looks its id up there.
// Message boxes end up in the fixture's list called boxes, where the refusals are checked.
enum { IDD_CALIB = 467, IDC_LEFT = 1008, IDC_RIGHT = 1006, IDC_UNIT = 1153, IDC_TYPE0 = 1109, IDC_TYPE1 = 1111,
       IDC_ONLY = 1088, IDC_BASE = 1137, IDC_COLOR0 = 1201, IDC_COLOR1 = 1202, IDC_COLOR2 = 1203, IDC_COUNT = 1300 };

void RegisterCalibration() {
    AFX_DLGTEMPLATE t;
    t.id = IDD_CALIB;
    t.caption = "Calibration";
    t.size = CSize(220, 140);
    // WS_GROUP begins a new group, so the two type buttons and the three colour buttons exclude
    // each other only within their own group. The check box's WS_GROUP ends the colour group.
    t.items = {
        Item(IDC_LEFT, AfxCtl::Edit, "", 10, 10, 60, 14),
        Item(IDC_RIGHT, AfxCtl::Edit, "", 80, 10, 60, 14),
        Item(IDC_UNIT, AfxCtl::ComboBox, "", 10, 30, 80, 60, CBS_DROPDOWNLIST | WS_TABSTOP),
        Item(IDC_TYPE0, AfxCtl::RadioButton, "Calibrate", 10, 50, 80, 10, WS_GROUP | WS_TABSTOP),
        Item(IDC_TYPE1, AfxCtl::RadioButton, "Simple scaling", 10, 62, 80, 10),
        Item(IDC_COLOR0, AfxCtl::RadioButton, "2 colors", 100, 50, 60, 10, WS_GROUP | WS_TABSTOP),
        Item(IDC_COLOR1, AfxCtl::RadioButton, "16 colors", 100, 62, 60, 10),
        Item(IDC_COLOR2, AfxCtl::RadioButton, "256 colors", 100, 74, 60, 10),
        Item(IDC_ONLY, AfxCtl::CheckBox, "Only selected area", 10, 90, 100, 10, WS_GROUP | WS_TABSTOP),
        Item(IDC_BASE, AfxCtl::CheckBox, "Baseline", 120, 90, 60, 10),
        Item(IDC_COUNT, AfxCtl::Edit, "", 10, 104, 40, 14),
        Item(IDOK, AfxCtl::Button, "Continue", 100, 120, 50, 14, WS_GROUP | WS_TABSTOP),
        Item(IDCANCEL, AfxCtl::Button, "Cancel", 160, 120, 50, 14),
    };
    AfxGetResources().AddDialog(t);
}

// The dialog under test, with its starting values in public fields. A test sets them before
// DoModal; OnInitDialog of the base loads them into the controls through DoDataExchange, and OK
// runs the same exchange the other way.
class CTestCalib : public CBCGPDialog {
public:
    CTestCalib() : CBCGPDialog(IDD_CALIB) {}
    double m_left = 1, m_right = 1;
    int m_unit = 2, m_type = 0, m_colors = 1, m_only = 0, m_base = 0, m_count = 7;
    int selChanges = 0, initCalls = 0;
    CComboBox m_comboUnit;

protected:
    BOOL OnInitDialog() override {
        ++initCalls;
        CBCGPDialog::OnInitDialog();
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        // Must come first: the combo box calls below need m_comboUnit attached to its window.
        DDX_Control(pDX, IDC_UNIT, m_comboUnit);
        // Fills the list only when loading and only once, so that a repeated load adds no second
        // set. It has to happen before DDX_CBIndex, which can select index 2 only if the items are
        // there.
        if (!pDX->m_bSaveAndValidate && m_comboUnit.GetCount() == 0) {
            for (LPCTSTR u : {"Millimeter", "Centimeter", "Meter", "Kilometer", "Inch"}) m_comboUnit.AddString(u);
            // enabled only when it starts checked
            GetDlgItem(IDC_ONLY)->EnableWindow(m_only != 0);
        }
        DDX_Text(pDX, IDC_LEFT, m_left);
        // A range check belongs directly after the exchange of its own field, because a refusal
        // puts the focus on the control exchanged last.
        DDV_MinMaxDouble(pDX, m_left, 0.0001, 100000);
        DDX_Text(pDX, IDC_RIGHT, m_right);
        DDV_MinMaxDouble(pDX, m_right, 0.0001, 100000);
        DDX_CBIndex(pDX, IDC_UNIT, m_unit);
        // Named by the first button of the group; the value is the position within the group, so 1
        // stands for IDC_TYPE1.
        DDX_Radio(pDX, IDC_TYPE0, m_type);
        DDX_Radio(pDX, IDC_COLOR0, m_colors);
        DDX_Check(pDX, IDC_ONLY, m_only);
        DDX_Check(pDX, IDC_BASE, m_base);
        DDX_Text(pDX, IDC_COUNT, m_count);
        DDV_MinMaxInt(pDX, m_count, 1, 10000);
    }
    // Counts selection notices, so a test can tell a user's choice from the index set by the
    // exchange.
    afx_msg void OnUnitChange() { ++selChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestCalib, CBCGPDialog)
    ON_CBN_SELCHANGE(IDC_UNIT, &CTestCalib::OnUnitChange)
END_MESSAGE_MAP()

class DialogTest : public FrameworkTest {
protected:
    // The base fixture is set up first, then the template is added that the tests create their
    // dialogs from.
    void SetUp() override {
        FrameworkTest::SetUp();
        RegisterCalibration();
    }
};

// Replaces the whole text of the control as if typed; the dialog must be open, or GetDlgItem finds
// no control.
void Type(CWnd* dlg, int id, LPCTSTR text) { AfxUserSetText(dlg->GetDlgItem(id), text); }
void Click(CWnd* dlg, int id) { AfxUserClick(dlg->GetDlgItem(id)); }

TEST_F(DialogTest, OutOfRangeDoubleIsRefusedWithTheRangeMessageAndTheDialogStaysOpen) {
    CTestCalib dlg;
    bool stillOpenAfterRefusal = false;
    // Queued before DoModal, because that call does not return until the dialog ends. The second
    // OK is the one that succeeds.
    DriveModal({
        [](CWnd* d) { Type(d, IDC_LEFT, "0"); },
        [](CWnd* d) { Click(d, IDOK); },
        [&](CWnd* d) {
            // Stored in a variable of the test, as the dialog's window is gone when the checks
            // after DoModal run.
            stillOpenAfterRefusal = d->IsWindow() && d->IsWindowVisible();
            // the focus went back to the refused field
            EXPECT_EQ(CWnd::GetFocus(), d->GetDlgItem(IDC_LEFT));
            Type(d, IDC_LEFT, "2.5");
        },
        [](CWnd* d) { Click(d, IDOK); },
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter a number between 0.0001 and 100000.");
    EXPECT_TRUE(stillOpenAfterRefusal);
    EXPECT_DOUBLE_EQ(dlg.m_left, 2.5);
    EXPECT_EQ(dlg.initCalls, 1);
    // The dialog object outlives its window, and its handle is reset once the modal loop has
    // ended.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_comboUnit.m_hWnd, nullptr);   // detached with the window
}

// A display double: gives dialog base units and records the focus changes the
// framework reports, with the edit's selection at that moment.
class RecordingDisplay : public CWndBackend {
public:
    bool WaitEvents(DWORD) override { return false; }   // no display events: a modal loop left alone ends
    int MessageBox(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
    CSize DialogBaseUnits() override { return base; }
    void OnFocus(HWND h) override {
        // A window without state is recorded with -1 for both ends, which no real selection has.
        AFX_WNDSTATE* st = AfxGetWndState(h);
        focused.push_back({h, st ? st->ctl.selStart : -1, st ? st->ctl.selEnd : -1});
    }
    struct Focus {
        HWND h;
        int selStart, selEnd;
    };
    // Left at 0 x 0 unless a test sets it, which makes the framework fall back on its own base
    // units.
    CSize base;
    std::vector<Focus> focused;
};
// Installs a display for one scope. It must be declared after the display it is given: locals are
// destroyed in reverse order, so the backend is taken out before the display object goes away.
struct ScopedDisplay {
    explicit ScopedDisplay(CWndBackend* b) { AfxSetBackend(b); }
    ~ScopedDisplay() { AfxSetBackend(nullptr); }
};

TEST_F(DialogTest, RefusedFieldIsSelectedWhenTheDisplayGivesItTheFocus) {
    RecordingDisplay display;
    ScopedDisplay scoped(&display);
    CTestCalib dlg;
    HWND left = nullptr;
    DriveModal({
        [&](CWnd* d) {
            // The handle is taken while the dialog is open, since the control has none after
            // DoModal.
            left = d->GetDlgItem(IDC_LEFT)->m_hWnd;
            Type(d, IDC_LEFT, "0");
        },
        [](CWnd* d) { Click(d, IDOK); },
        [](CWnd* d) { Click(d, IDCANCEL); },
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    // OK's button took the focus, the refused field got it back, then Cancel's button.
    ASSERT_GE(display.focused.size(), 3u);
    // Counted from the end, so that focus changes during the opening of the dialog do not matter.
    // The last entry is Cancel's button, the one before it the refused field.
    const RecordingDisplay::Focus& refused = display.focused[display.focused.size() - 2];
    EXPECT_EQ(refused.h, left);
    EXPECT_EQ(refused.selStart, 0);
    EXPECT_EQ(refused.selEnd, 1);   // all of "0"
}

TEST_F(DialogTest, DialogUnitsFollowTheDisplaysBaseUnits) {
    // Horizontal units are quarters and vertical units eighths of the base units. With 6 x 13, 220
    // gives 220 * 6 / 4 = 330 and 120 gives 120 * 13 / 8 = 195. With 7 x 15, -3 gives -5.25 and
    // becomes -5, and 3 gives 5.625 and becomes 6, so each edge is rounded to the nearest pixel.
    struct Case {
        CSize base;
        CRect du, px;
    } cases[] = {
        {CSize(0, 0), CRect(0, 0, 220, 120), CRect(0, 0, 330, 195)},      // no base units: 6 x 13
        {CSize(8, 17), CRect(0, 0, 220, 120), CRect(0, 0, 440, 255)},
        {CSize(8, 17), CRect(124, 40, 214, 50), CRect(248, 85, 428, 106)}, // 106.25 rounds down
        {CSize(7, 15), CRect(-3, -5, 1, 3), CRect(-5, -9, 2, 6)},          // halves round away from zero
    };
    for (const Case& c : cases) {
        RecordingDisplay display;
        display.base = c.base;
        ScopedDisplay scoped(&display);
        EXPECT_EQ(AfxDialogUnitsToPixels(c.du), c.px) << c.base.cx << " x " << c.base.cy;
    }
    // The last ScopedDisplay has ended here, so no backend is installed and the 6 x 13 fallback
    // applies again.
    EXPECT_EQ(AfxDialogUnitsToPixels(CRect(0, 0, 220, 120)), CRect(0, 0, 330, 195));   // without a display
}

// Keys pressed in a native control: the dialog keys are the framework's, the others the control's.
TEST_F(DialogTest, NativeControlsKeysPassTheDialogKeysFirst) {
    // Pairs a key with whether the framework takes it and how the dialog then ends. The digit and
    // the arrow belong to the edit control, so they must come back as not taken.
    struct Case {
        UINT vk;
        BOOL taken;
        INT_PTR result;   // IDABORT: the dialog stayed open
    } cases[] = {{VK_ESCAPE, TRUE, IDCANCEL}, {VK_RETURN, TRUE, IDOK}, {'7', FALSE, IDABORT}, {VK_LEFT, FALSE, IDABORT}};
    for (const Case& c : cases) {
        CTestCalib dlg;
        // -1 equals neither TRUE nor FALSE, so the check below also fails if the step never ran.
        BOOL taken = -1;
        DriveModal({
            [&](CWnd* d) { taken = AfxUserNativeKey(d->GetDlgItem(IDC_COUNT), c.vk); },
            [](CWnd* d) {
                // Escape and Return have already ended the dialog by now. Only a dialog still
                // running is closed with IDABORT, so the result of the key is not overwritten.
                if (d->ContinueModal()) static_cast<CDialog*>(d)->EndDialog(IDABORT);
            },
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.vk;
        EXPECT_EQ(taken, c.taken) << c.vk;
    }
}

TEST_F(DialogTest, TextExchangeFailuresNameTheirReason) {
    // Separates text that cannot be read from a value out of range. "1e6" reads as a number and
    // fails only the range, "99999999999" does not fit an int and so counts as no integer, and
    // "nan" counts as no number. Blanks around a number are accepted, and the upper limits 100000
    // and 10000 themselves are allowed.
    struct Case {
        int id;
        LPCTSTR text;
        const char* message;   // null: accepted
    } cases[] = {
        {IDC_LEFT, "abc", "Please enter a number."},
        {IDC_LEFT, "1e6", "Please enter a number between 0.0001 and 100000."},
        {IDC_LEFT, "-1", "Please enter a number between 0.0001 and 100000."},
        {IDC_LEFT, " 100000 ", nullptr},
        {IDC_LEFT, "nan", "Please enter a number."},
        {IDC_COUNT, "12x", "Please enter an integer."},
        {IDC_COUNT, "99999999999", "Please enter an integer."},
        {IDC_COUNT, "0", "Please enter an integer between 1 and 10000."},
        {IDC_COUNT, "10000", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fixture keeps the list for the whole test, so each case has to start with an empty
        // one.
        boxes.clear();
        CTestCalib dlg;
        // Only one field is changed; the others keep valid starting values, so the single message
        // can come from this case alone.
        DriveModal({[&](CWnd* d) { Type(d, c.id, c.text); }, [](CWnd* d) { Click(d, IDOK); }});
        INT_PTR r = dlg.DoModal();   // a refused value leaves it open; the driver then gives up: cancelled
        if (c.message) {
            EXPECT_EQ(r, IDCANCEL);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.message);
        } else {
            EXPECT_EQ(r, IDOK);
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(DialogTest, InitialValuesAreShownAndCancelKeepsTheFields) {
    CTestCalib dlg;
    dlg.m_left = 0.25;
    dlg.m_type = 1;
    // Read while the dialog is open and compared after it closes.
    CString shown;
    int typeChecked = -1;
    DriveModal({[&](CWnd* d) {
                    d->GetDlgItemText(IDC_LEFT, shown);
                    typeChecked = d->IsDlgButtonChecked(IDC_TYPE1);
                    // A valid new value, so it is Cancel and not a refusal that keeps 9 out of
                    // m_left.
                    Type(d, IDC_LEFT, "9");
                },
                [](CWnd* d) { AfxUserKeyPress(d, VK_ESCAPE); }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, "0.25");
    EXPECT_EQ(typeChecked, 1);
    EXPECT_DOUBLE_EQ(dlg.m_left, 0.25);
}

TEST_F(DialogTest, CheckBoxIsUsableOnlyWhenItStartsChecked) {
    for (int start : {0, 1}) {
        SCOPED_TRACE(start);
        CTestCalib dlg;
        // Must be set before DoModal, since the first exchange decides from it whether the box is
        // enabled.
        dlg.m_only = start;
        BOOL enabled = FALSE;
        DriveModal({[&](CWnd* d) {
                        enabled = d->GetDlgItem(IDC_ONLY)->IsWindowEnabled();
                        // Clicked in both runs. Starting at 0 the box is disabled and stays 0;
                        // starting at 1 the click clears it, so both runs end at 0.
                        Click(d, IDC_ONLY);   // a disabled box ignores the click
                    },
                    [](CWnd* d) { AfxUserKeyPress(d, VK_RETURN); }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(enabled, start != 0);
        EXPECT_EQ(dlg.m_only, 0);   // started unchecked and stayed so, or was unchecked by the click
    }
}

TEST_F(DialogTest, RadioGroupsAreIndependentAndGiveTheIndex) {
    CTestCalib dlg;
    dlg.m_type = 0;
    dlg.m_colors = 2;
    int colour2AfterTypeClick = -1;
    DriveModal({[&](CWnd* d) {
                    // Moves the type group from 0 to 1. The colour group, started at index 2, has
                    // to keep its button, which the next line records.
                    Click(d, IDC_TYPE1);
                    colour2AfterTypeClick = d->IsDlgButtonChecked(IDC_COLOR2);
                    EXPECT_EQ(d->IsDlgButtonChecked(IDC_TYPE0), 0u);
                    // Selecting the first colour must clear the third, since they share a group.
                    Click(d, IDC_COLOR0);
                    EXPECT_EQ(d->IsDlgButtonChecked(IDC_COLOR2), 0u);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(colour2AfterTypeClick, 1);
    EXPECT_EQ(dlg.m_type, 1);
    EXPECT_EQ(dlg.m_colors, 0);
}

TEST_F(DialogTest, ComboIndexAndItsNotification) {
    CTestCalib dlg;
    // Index 4 is the last of the five units, "Inch", and is what the closed combo box shows on
    // opening.
    dlg.m_unit = 4;
    CString shownText;
    DriveModal({[&](CWnd* d) {
                    d->GetDlgItem(IDC_UNIT)->GetWindowText(shownText);
                    AfxUserSelect(d->GetDlgItem(IDC_UNIT), 1);
                    AfxUserSelect(d->GetDlgItem(IDC_UNIT), 9);   // no such item: ignored
                },
                [](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shownText, "Inch");
    EXPECT_EQ(dlg.m_unit, 1);
    // Only the choice of item 1 counts: setting the initial index sends no notice, and neither
    // does the pick that was ignored.
    EXPECT_EQ(dlg.selChanges, 1);
}

TEST_F(DialogTest, MissingTemplateFailsWithoutAWindow) {
    // No template is registered under this id, so DoModal has nothing to build and returns -1 at
    // once.
    CDialog dlg(9999);
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST_F(DialogTest, ModelessDialogLivesUntilDestroyed) {
    CTestCalib dlg;
    // Create returns with the dialog initialised and no modal loop running, so the test acts on it
    // directly and needs no DriveModal.
    ASSERT_TRUE(dlg.Create(IDD_CALIB));
    EXPECT_EQ(dlg.initCalls, 1);
    EXPECT_FALSE(dlg.IsWindowVisible());   // the template has no WS_VISIBLE
    dlg.ShowWindow(SW_SHOW);
    AfxUserSetText(dlg.GetDlgItem(IDC_RIGHT), "4");
    AfxUserClick(dlg.GetDlgItem(IDOK));
    EXPECT_TRUE(dlg.IsWindow());   // EndDialog of a modeless dialog only hides it
    EXPECT_FALSE(dlg.IsWindowVisible());
    // OK stored the edited value before hiding the window.
    EXPECT_DOUBLE_EQ(dlg.m_right, 4);
    // The window still exists after OK and belongs to a dialog on the stack, so it is destroyed
    // before that object goes out of scope.
    dlg.DestroyWindow();
}

// Property sheets -------------------------------------------------------------

enum { IDD_PAGE1 = 108, IDD_PAGE2 = 109, IDC_NAME = 1011 };

// A page with one number from 0 to 10 that counts its OnApply calls and sets its own bit in a
// variable shared with the other page. The variable is held by pointer, so it must outlive the
// page.
class CCountPage : public CBCGPPropertyPage {
public:
    CCountPage(UINT id, unsigned bit, unsigned* applied) : CBCGPPropertyPage(id), bit_(bit), applied_(applied) {}
    int m_value = 5;
    int applies = 0;
    BOOL OnApply() override {
        ++applies;
        *applied_ |= bit_;
        // The base decides the result; the count and the bit are set whatever it returns.
        return CBCGPPropertyPage::OnApply();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_NAME, m_value);
        DDV_MinMaxInt(pDX, m_value, 0, 10);
    }
    BOOL OnInitDialog() override {
        // The base call fills the edit, which can raise a change notice. That is why ready_ is set
        // only after it.
        CBCGPPropertyPage::OnInitDialog();
        ready_ = true;   // the edit's own filling is no user change
        return TRUE;
    }
    afx_msg void OnNameChange() {
        // Enables the sheet's Apply button, but only once the first filling is over.
        if (ready_) SetModified(TRUE);
    }
    bool ready_ = false;
    DECLARE_MESSAGE_MAP()

private:
    unsigned bit_;
    unsigned* applied_;
};
BEGIN_MESSAGE_MAP(CCountPage, CBCGPPropertyPage)
    ON_EN_CHANGE(IDC_NAME, &CCountPage::OnNameChange)
END_MESSAGE_MAP()

class SheetTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Both pages use the same control id, which is no clash because each page is the parent of
        // its own edit. The captions become the page titles in the navigation pane.
        for (UINT id : {IDD_PAGE1, IDD_PAGE2}) {
            AFX_DLGTEMPLATE t;
            t.id = id;
            t.caption = id == IDD_PAGE1 ? "Markup layer" : "DWG layer";
            t.size = CSize(200, 120);
            t.style = WS_CHILD;
            t.items = {Item(IDC_NAME, AfxCtl::Edit, "", 10, 10, 80, 14)};
            AfxGetResources().AddDialog(t);
        }
    }
};

// The sheet "Layer" with both counting pages; applied collects the pages' bits.
struct TwoPageSheet {
    // Declared first because the pages take its address. The sheet comes last, so it is destroyed
    // before the pages it refers to.
    unsigned applied = 0;
    // The bits 2 and 4 do not overlap: 2 means only the first page was applied, 6 means both were.
    CCountPage p1{IDD_PAGE1, 2, &applied}, p2{IDD_PAGE2, 4, &applied};
    CBCGPPropertySheet sheet{"Layer"};
    TwoPageSheet() {
        sheet.AddPage(&p1);
        sheet.AddPage(&p2);
    }
};

TEST_F(SheetTest, ApplyReachesEveryCreatedPageAndUpdatesTheButton) {
    TwoPageSheet two;
    unsigned& applied = two.applied;
    CCountPage &p1 = two.p1, &p2 = two.p2;
    CBCGPPropertySheet& sheet = two.sheet;
    // Each flag starts at the opposite of the expected value, so a step that did not run makes its
    // check fail.
    BOOL applyBefore = TRUE, applyAfterEdit = FALSE, applyAfterApply = TRUE;
    DriveModal({
        [&](CWnd* s) {
            applyBefore = s->GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled();
            // Setting the text as a user raises the change notice, and through it SetModified
            // enables Apply.
            AfxUserSetText(p1.GetDlgItem(IDC_NAME), "8");
            applyAfterEdit = s->GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled();
        },
        [&](CWnd* s) {
            AfxUserClick(s->GetDlgItem(ID_APPLY_NOW));
            applyAfterApply = s->GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled();
        },
        [&](CWnd*) { EXPECT_EQ(applied, 2u); },   // page 2 was never shown: not created, not applied
        [&](CWnd*) { AfxUserSelect(sheet.GetTabControl(), 1); },
        [&](CWnd* s) { AfxUserClick(s->GetDlgItem(IDOK)); },
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_FALSE(applyBefore);
    EXPECT_TRUE(applyAfterEdit);
    EXPECT_FALSE(applyAfterApply);
    EXPECT_EQ(p1.m_value, 8);
    EXPECT_EQ(p1.applies, 2);   // the Apply button, then OK
    // The second page came into being when its tab was selected, after Apply had been pressed, so
    // only OK reached it.
    EXPECT_EQ(p2.applies, 1);
    EXPECT_EQ(applied, 6u);
}

TEST_F(SheetTest, PageLeavesEscapeToTheSheet) {
    TwoPageSheet two;
    CCountPage& p1 = two.p1;
    CBCGPPropertySheet& sheet = two.sheet;
    BOOL taken = TRUE, pageShown = FALSE;
    DriveModal({
        [&](CWnd*) {
            // The key goes to an edit inside the page. The page must not treat it as its own
            // Cancel, so it comes back as not taken and the page stays visible.
            taken = AfxUserNativeKey(p1.GetDlgItem(IDC_NAME), VK_ESCAPE);
            pageShown = p1.IsWindowVisible();
        },
        [&](CWnd* s) { AfxUserClick(s->GetDlgItem(IDCANCEL)); },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_FALSE(taken);
    EXPECT_TRUE(pageShown) << "Escape closed the page inside the sheet";
}

TEST_F(SheetTest, InvalidActivePageBlocksApplyAndPageChange) {
    TwoPageSheet two;
    unsigned& applied = two.applied;
    CCountPage& p1 = two.p1;
    CBCGPPropertySheet& sheet = two.sheet;
    int activeAfterTab = -1;
    DriveModal({
        [&](CWnd*) { AfxUserSetText(p1.GetDlgItem(IDC_NAME), "11"); },
        [&](CWnd*) {
            // Leaving the page checks its value first; 11 is above the limit of 10, so the first
            // page stays active.
            AfxUserSelect(sheet.GetTabControl(), 1);
            activeAfterTab = sheet.GetActiveIndex();
        },
        [&](CWnd* s) { AfxUserClick(s->GetDlgItem(IDOK)); },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);   // OK was refused; the driver ran out: cancelled
    EXPECT_EQ(activeAfterTab, 0);
    EXPECT_EQ(applied, 0u);
    // One message for the refused tab change and one for the refused OK.
    EXPECT_EQ(boxes.size(), 2u);
}

// The Outlook-bar look: a navigation pane of the asked width at the left, one
// button per page in page order with the page's title, the pages at its right,
// and a click on a button that activates its page (unless the page shown
// refuses to be left).
TEST_F(SheetTest, OutlookLookLaysOutANavigationPaneWhoseButtonsActivateThePages) {
    // Two widths, so that the check on the pane cannot pass by a fixed default.
    for (int width : {100, 140}) {
        SCOPED_TRACE(width);
        TwoPageSheet two;
        CBCGPPropertySheet& sheet = two.sheet;
        // Chosen before DoModal, so the sheet is built with the pane from the start.
        sheet.SetLook(CBCGPPropertySheet::PropSheetLook_OutlookBar, width);
        CRect pane, page1, page2;
        CString titles[2];
        bool thirdButton = true, tabsShown = true, applyIsTheButton = false;
        int activeAfterClick = -1, activeAfterRefused = -1;
        BOOL page1Shown = TRUE, page2Shown = FALSE;
        DriveModal({
            [&](CWnd* s) {
                // The pane is asked for inside the step, while the sheet's window exists. A failed
                // ASSERT here leaves only this step, and the queued one still cancels the sheet.
                CPropertySheetNavPane* nav = sheet.GetNavigationPane();
                ASSERT_NE(nav, nullptr);
                nav->GetWindowRect(&pane);
                // Pane and pages are all converted to the sheet's client area, so their edges can
                // be compared wherever the sheet lies on the screen.
                s->ScreenToClient(&pane);
                two.p1.GetWindowRect(&page1);
                s->ScreenToClient(&page1);
                for (int i = 0; i < 2; ++i) {
                    ASSERT_NE(nav->GetButton(i), nullptr);
                    nav->GetButton(i)->GetWindowText(titles[i]);
                }
                thirdButton = nav->GetButton(2) != nullptr;
                tabsShown = sheet.GetTabControl()->IsWindowVisible();
                // Finding the control by id must give the Apply button; the cast gives null if the
                // pane had the same id.
                applyIsTheButton = dynamic_cast<CButton*>(s->GetDlgItem(ID_APPLY_NOW)) != nullptr;
                AfxUserClick(nav->GetButton(1));
                activeAfterClick = sheet.GetActiveIndex();
                page1Shown = two.p1.IsWindowVisible();
                page2Shown = two.p2.IsWindowVisible();
                two.p2.GetWindowRect(&page2);
                s->ScreenToClient(&page2);
                // A value the page refuses keeps it shown.
                AfxUserSetText(two.p2.GetDlgItem(IDC_NAME), "11");
                AfxUserClick(nav->GetButton(0));
                activeAfterRefused = sheet.GetActiveIndex();
                // Within the range again, so the click on the first button can now leave the page.
                AfxUserSetText(two.p2.GetDlgItem(IDC_NAME), "3");
                AfxUserClick(nav->GetButton(0));
            },
            [&](CWnd* s) { AfxUserClick(s->GetDlgItem(IDCANCEL)); },
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(pane.Width(), width);
        EXPECT_EQ(pane.top, page1.top);
        EXPECT_GE(page1.left, pane.right) << "the pages are right of the pane";
        EXPECT_EQ(page2.TopLeft(), page1.TopLeft());
        EXPECT_EQ(titles[0], "Markup layer");
        EXPECT_EQ(titles[1], "DWG layer");
        EXPECT_FALSE(thirdButton);
        EXPECT_FALSE(tabsShown);
        EXPECT_TRUE(applyIsTheButton) << "the pane's id is no button's";
        EXPECT_EQ(activeAfterClick, 1);
        EXPECT_FALSE(page1Shown);
        EXPECT_TRUE(page2Shown);
        EXPECT_EQ(activeAfterRefused, 1);
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // The value was stored when the page was left, and cancelling the sheet does not take it
        // back.
        EXPECT_EQ(two.p2.m_value, 3);
    }
}

TEST_F(SheetTest, TabsLookShowsTheTabRowAndNoPane) {
    TwoPageSheet two;
    CBCGPPropertySheet& sheet = two.sheet;
    // The pane look is set first, so the second call has to undo it and not merely keep a default.
    sheet.SetLook(CBCGPPropertySheet::PropSheetLook_OutlookBar, 100);
    sheet.SetLook(CBCGPPropertySheet::PropSheetLook_Tabs);
    bool paneShown = true, tabsShown = false;
    DriveModal({
        [&](CWnd* s) {
            paneShown = sheet.GetNavigationPane() != nullptr;
            tabsShown = sheet.GetTabControl()->IsWindowVisible();
            AfxUserClick(s->GetDlgItem(IDCANCEL));
        },
    });
    sheet.DoModal();
    EXPECT_FALSE(paneShown);
    EXPECT_TRUE(tabsShown);
}

}  // namespace
