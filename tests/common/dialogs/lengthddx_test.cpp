// Lengths shown and typed in the program unit with the user's separators.
#include "common/dialogs/lengthddx.h"
#include "platform/winapi/userlocale.h"
#include "tests/common/dialogs/dialogstest.h"

#include <cstdio>

namespace {

constexpr int IDC_LEN = 301, IDC_PLAIN = 302;

class CLengths : public CDialog {
public:
    double length = 0, plain = 0;
    int decimals = 2;
    // DDX_LengthShow takes no control id, so each call has to follow the DDX_Length of the control
    // it belongs to. Swapping the pairs would tie a length to the wrong field.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Length(pDX, IDC_LEN, length);
        DDX_LengthShow(pDX, length, decimals);
        DDX_Length(pDX, IDC_PLAIN, plain);
        DDX_LengthShow(pDX, plain, decimals);
    }
    CString Shown(int id) {
        CString s;
        GetDlgItemText(id, s);
        return s;
    }
};

AFX_DLGTEMPLATE Template() {
    AFX_DLGTEMPLATE t;
    t.id = 31201;
    t.size = CSize(120, 50);
    t.items = {AfxDlgItem(IDC_LEN, AfxCtl::Edit, "", 5, 5, 80, 12, WS_TABSTOP),
               AfxDlgItem(IDC_PLAIN, AfxCtl::Edit, "", 5, 25, 80, 12, WS_TABSTOP)};
    // This style marks the second edit as a plain one: its length stays in millimetres and is
    // shown without a unit.
    t.items[1].exStyle = WS_EX_TRANSPARENT;
    return t;
}

class LengthExchange : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        // The template has to be registered before Create can find it by its id.
        AfxGetResources().AddDialog(Template());
        ASSERT_TRUE(dlg.Create(31201u));
    }
    void TearDown() override {
        dlg.DestroyWindow();
        DialogsTest::TearDown();
    }
    double Read(const char* text, int id = IDC_LEN) {
        dlg.SetDlgItemText(id, text);
        EXPECT_TRUE(dlg.UpdateData(TRUE));
        return id == IDC_LEN ? dlg.length : dlg.plain;
    }
    CLengths dlg;
    // Decimal comma and thousands point, so "1.234,5" means 1234.5. It is declared before the
    // override, which keeps its address; members are built in declaration order and destroyed in
    // reverse.
    const MorvalenNumberSeparators german{",", "."};
    ScopedLocaleOverride locale{&german};
};

TEST_F(LengthExchange, TypedTextReadsInTheProgramUnitWithTheLocalesSeparators) {
    EXPECT_DOUBLE_EQ(Read("1.234,5"), 1234.5);
    EXPECT_DOUBLE_EQ(Read("12,5 mm"), 12.5);
    EXPECT_DOUBLE_EQ(Read("no number"), 0.0);
    // "nan" is a number to the C library's parser, but must not get into a length, so it reads as
    // 0 like other text.
    EXPECT_DOUBLE_EQ(Read("nan"), 0.0);
    UnitHost inch("inch");
    ScopedDialogsHost host(&inch);
    EXPECT_FALSE(IsUnitMillimetre());
    // 1234.5 inches times 25.4 gives 31356.3 millimetres.
    EXPECT_NEAR(Read("1.234,5"), 31356.3, 1e-9);
    // The marked control reads plain millimetres whatever the unit.
    EXPECT_DOUBLE_EQ(Read("1.234,5", IDC_PLAIN), 1234.5);
    UnitHost almost("mm ");
    ScopedDialogsHost spaced(&almost);
    EXPECT_FALSE(IsUnitMillimetre());   // "mm" exactly
}

TEST_F(LengthExchange, ShownValuesCarryTheUnitAndTheLocalesFormat) {
    dlg.length = dlg.plain = 25.4;
    dlg.UpdateData(FALSE);
    EXPECT_EQ(dlg.Shown(IDC_LEN), "25,40 mm");
    EXPECT_EQ(dlg.Shown(IDC_PLAIN), "25,40");
    UnitHost inch("inch");
    ScopedDialogsHost host(&inch);
    dlg.UpdateData(FALSE);
    // 25.4 mm is exactly one inch. With decimals at 2 the inch form shows four places, two more
    // than the millimetre form.
    EXPECT_EQ(dlg.Shown(IDC_LEN), "1,0000\"");
    EXPECT_EQ(dlg.Shown(IDC_PLAIN), "25,40");
    ScopedDialogsHost mm(nullptr);
    dlg.length = -1234567.891;
    dlg.decimals = 1;
    dlg.UpdateData(FALSE);
    // Rounded to one place, .891 becomes ,9; the sign stands before the grouped digits.
    EXPECT_EQ(dlg.Shown(IDC_LEN), "-1.234.567,9 mm");
    // Saving leaves the shown text alone.
    dlg.SetDlgItemText(IDC_LEN, "7");
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.Shown(IDC_LEN), "7");
}

TEST_F(LengthExchange, NumbersTheProgramWritesKeepTheirPoint) {
    // The user's separators reach the dialogs only; the process's C library is untouched.
    dlg.length = 1.5;
    dlg.UpdateData(FALSE);
    char written[16];
    // snprintf follows the process locale, so a comma here would mean that the override had
    // changed it.
    std::snprintf(written, sizeof written, "%.1f", 1.5);
    EXPECT_STREQ(written, "1.5");
    EXPECT_EQ(dlg.Shown(IDC_LEN), "1,50 mm");
}

}  // namespace
