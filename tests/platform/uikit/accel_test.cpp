// Accelerator tables: keys with their modifiers become commands of the frame
// before the focused window sees them, in the pump and from user input; a
// disabled frame or a disabled command takes nothing.
#include "tests/platform/uikit/uikit_test_util.h"
#include "winapi.h"

namespace {

constexpr UINT kTableId = 9701;
constexpr WORD kSave = 100, kSaveAll = 101, kExit = 102, kDelete = 103, kLetter = 104;

class CKeyProbe : public CWnd {
public:
    std::vector<UINT> downs, chars;
    // Ctrl as the key's handling sees it, and as a modal loop and a common
    // dialog opened there see it (when openModal is set).
    std::vector<bool> ctrlSeen, ctrlInModal;
    bool openModal = false;
    afx_msg void OnKeyDown(UINT nChar, UINT, UINT) {
        downs.push_back(nChar);
        ctrlSeen.push_back(GetKeyState(VK_CONTROL) < 0);
        if (!openModal) return;
        AfxPushModalDriver([this](CWnd*) {
            ctrlInModal.push_back(GetKeyState(VK_CONTROL) < 0);
            return false;
        });
        RunModalLoop(0);
        CColorDialog colours;
        colours.DoModal();
    }
    afx_msg void OnChar(UINT nChar, UINT, UINT) { chars.push_back(nChar); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeyProbe, CWnd)
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
END_MESSAGE_MAP()

class CAccelFrame : public CFrameWnd {
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        sent.push_back({LOWORD(wParam), HIWORD(wParam)});
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    afx_msg void OnSave() { ++saves; }
    afx_msg void OnUpdateSave(CCmdUI* pCmdUI) { pCmdUI->Enable(saveEnabled); }
    std::vector<std::pair<WORD, WORD>> sent;   // command id, high word
    int saves = 0;
    BOOL saveEnabled = TRUE;
    CKeyProbe child;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAccelFrame, CFrameWnd)
    ON_COMMAND(kSave, &CAccelFrame::OnSave)
    ON_UPDATE_COMMAND_UI(kSave, &CAccelFrame::OnUpdateSave)
END_MESSAGE_MAP()

class AccelTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        AfxGetResources().AddAccelerators(kTableId, {
                                                        ACCEL{FVIRTKEY | FCONTROL, 'S', kSave},
                                                        ACCEL{FVIRTKEY | FCONTROL | FSHIFT, 'S', kSaveAll},
                                                        ACCEL{FVIRTKEY | FALT, 'X', kExit},
                                                        ACCEL{FVIRTKEY, VK_DELETE, kDelete},
                                                        ACCEL{0, 'a', kLetter},
                                                    });
        frame = new CAccelFrame;   // deletes itself when destroyed
        ASSERT_TRUE(frame->LoadFrame(kTableId, WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        ASSERT_NE(frame->m_hAccelTable, nullptr) << "LoadFrame loads the table of its id";
        ASSERT_TRUE(frame->child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame, 1));
        frame->child.SetFocus();
    }
    void TearDown() override {
        Modifiers(false, false, false);
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        AfxGetResources().AddAccelerators(kTableId, {});
        FrameworkTest::TearDown();
    }
    static void Modifiers(bool ctrl, bool shift, bool alt) {
        AfxUserKeyState(VK_CONTROL, ctrl);
        AfxUserKeyState(VK_SHIFT, shift);
        AfxUserKeyState(VK_MENU, alt);
    }
    CAccelFrame* frame = nullptr;
};

TEST_F(AccelTest, AKeyWithExactlyItsModifiersBecomesTheCommandAndTheWindowDoesNotSeeIt) {
    struct Case {
        UINT vk;
        bool ctrl, shift, alt;
        int command;   // -1: none, the focused window gets the key
    } const cases[] = {
        {'S', true, false, false, kSave},
        {'S', true, true, false, kSaveAll},
        {'S', false, false, false, -1},
        {'S', false, true, false, -1},
        {'S', true, false, true, -1},
        {'X', false, false, true, kExit},
        {'X', false, false, false, -1},
        {VK_DELETE, false, false, false, kDelete},
        {VK_DELETE, true, false, false, -1},
        {'A', false, false, false, -1},   // the entry for 'a' is a character, not a key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.vk << " ctrl " << c.ctrl << " shift " << c.shift << " alt " << c.alt);
        frame->sent.clear();
        frame->child.downs.clear();
        Modifiers(c.ctrl, c.shift, c.alt);
        AfxUserKey(&frame->child, WM_KEYDOWN, c.vk);
        AfxUserKey(&frame->child, WM_KEYUP, c.vk);
        if (c.command < 0) {
            EXPECT_TRUE(frame->sent.empty());
            EXPECT_EQ(frame->child.downs, std::vector<UINT>{c.vk});
        } else {
            EXPECT_EQ(frame->sent, (std::vector<std::pair<WORD, WORD>>{{static_cast<WORD>(c.command), 1}}));
            EXPECT_TRUE(frame->child.downs.empty());
        }
    }
    EXPECT_EQ(frame->saves, 1);
}

TEST_F(AccelTest, ThePumpTranslatesQueuedKeysAndCharactersBeforeDispatch) {
    Modifiers(true, false, false);
    PostMessage(frame->child.m_hWnd, WM_KEYDOWN, 'S', 1);
    Modifiers(false, false, false);
    AfxPumpAll();
    // The modifiers count as they are when the message is taken.
    EXPECT_TRUE(frame->sent.empty());
    EXPECT_EQ(frame->child.downs, std::vector<UINT>{'S'});
    Modifiers(true, false, false);
    PostMessage(frame->child.m_hWnd, WM_KEYDOWN, 'S', 1);
    PostMessage(frame->child.m_hWnd, WM_CHAR, 'a', 1);
    PostMessage(frame->child.m_hWnd, WM_CHAR, 'A', 1);
    AfxPumpAll();
    EXPECT_EQ(frame->sent, (std::vector<std::pair<WORD, WORD>>{{kSave, 1}, {kLetter, 1}}));
    EXPECT_EQ(frame->child.downs, std::vector<UINT>{'S'}) << "only the key that was not translated";
    EXPECT_EQ(frame->child.chars, std::vector<UINT>{'A'});
    EXPECT_EQ(frame->saves, 1);
}

TEST_F(AccelTest, ADisabledFrameOrADisabledCommandRunsNothing) {
    Modifiers(true, false, false);
    // A modal dialog disables the frame: the key goes on unchanged.
    frame->EnableWindow(FALSE);
    AfxUserKey(&frame->child, WM_KEYDOWN, 'S');
    EXPECT_TRUE(frame->sent.empty());
    EXPECT_EQ(frame->child.downs, std::vector<UINT>{'S'});
    frame->EnableWindow(TRUE);
    // A command its update handler disables is taken but not run.
    frame->saveEnabled = FALSE;
    AfxUserKey(&frame->child, WM_KEYDOWN, 'S');
    EXPECT_EQ(frame->sent.size(), 1u);
    EXPECT_EQ(frame->saves, 0);
    frame->saveEnabled = TRUE;
    AfxUserKey(&frame->child, WM_KEYDOWN, 'S');
    EXPECT_EQ(frame->saves, 1);
    // The same command from a menu or the ribbon (high word 0) is not asked.
    frame->saveEnabled = FALSE;
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kSave, 0), 0);
    EXPECT_EQ(frame->saves, 2);
}

TEST_F(AccelTest, AKeyCountsTheModifiersOfItsOwnEventNotTheKeyboardOfNow) {
    // The keyboard of now, as the display reports it: by the time the key is
    // handled the user may have let go of Ctrl, or pressed it.
    bool liveCtrl = false;
    AfxSetKeyStateHook([&liveCtrl](int vk) -> SHORT { return vk == VK_CONTROL && liveCtrl ? SHORT(0x8000) : SHORT(0); });
    struct Case {
        UINT vk, modifiers;
        bool liveCtrl;
        int command;   // -1: none, the focused window gets the key
        bool ctrlSeen;
    } const cases[] = {
        {'S', MK_CONTROL, false, kSave, false},
        {'S', MK_CONTROL | MK_SHIFT, false, kSaveAll, false},
        {'X', AFX_MK_ALT, false, kExit, false},
        {'S', 0, true, -1, false},
        {'S', MK_SHIFT, true, -1, false},
        // Ctrl's own key is down while it is handled, whatever came with it.
        {VK_CONTROL, 0, false, -1, true},
        {VK_DELETE, MK_CONTROL, false, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.vk << " modifiers " << c.modifiers << " live ctrl " << c.liveCtrl);
        frame->sent.clear();
        frame->child.downs.clear();
        frame->child.ctrlSeen.clear();
        liveCtrl = c.liveCtrl;
        AfxUserKey(&frame->child, WM_KEYDOWN, c.vk, c.modifiers);
        if (c.command < 0) {
            EXPECT_TRUE(frame->sent.empty());
            EXPECT_EQ(frame->child.ctrlSeen, std::vector<bool>{c.ctrlSeen});
        } else {
            EXPECT_EQ(frame->sent, (std::vector<std::pair<WORD, WORD>>{{static_cast<WORD>(c.command), 1}}));
            EXPECT_TRUE(frame->child.downs.empty());
        }
        // Once handled, the keyboard of now answers again.
        EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, c.liveCtrl);
        AfxUserKey(&frame->child, WM_KEYUP, c.vk, c.modifiers);
    }
    // A modal loop opened while a key is handled sees the keyboard of now,
    // not the key that opened it; the key's handling sees its own again after.
    // So does a common dialog.
    AfxSetCommonDialogHook([&](CCommonDialog*) -> INT_PTR {
        frame->child.ctrlInModal.push_back(GetKeyState(VK_CONTROL) < 0);
        return IDCANCEL;
    });
    frame->child.openModal = true;
    frame->child.ctrlSeen.clear();
    liveCtrl = false;
    AfxUserKey(&frame->child, WM_KEYDOWN, VK_DELETE, MK_CONTROL);
    EXPECT_EQ(frame->child.ctrlSeen, std::vector<bool>{true});
    EXPECT_EQ(frame->child.ctrlInModal, (std::vector<bool>{false, false}));
    AfxSetCommonDialogHook(nullptr);
    frame->child.openModal = false;
    // A key typed into a native control is translated with its own modifiers too.
    frame->sent.clear();
    EXPECT_TRUE(AfxUserNativeKey(&frame->child, 'S', MK_CONTROL));
    EXPECT_EQ(frame->sent, (std::vector<std::pair<WORD, WORD>>{{kSave, 1}}));
    AfxSetKeyStateHook(nullptr);
}

TEST(AcceleratorTable, HandlesCopyTheirEntriesAndAreRefusedOnceDestroyed) {
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'N', 1}, {FVIRTKEY, VK_ESCAPE, 2}};
    EXPECT_EQ(CreateAcceleratorTable(entries, 0), nullptr);
    EXPECT_EQ(AfxLoadAccelerators(9702), nullptr) << "no such resource";
    HACCEL h = CreateAcceleratorTable(entries, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CopyAcceleratorTable(h, nullptr, 0), 2);
    ACCEL out[3] = {};
    EXPECT_EQ(CopyAcceleratorTable(h, out, 1), 1);
    EXPECT_EQ(out[0].key, 'N');
    EXPECT_EQ(out[1].key, 0) << "copied past its count";
    EXPECT_TRUE(DestroyAcceleratorTable(h));
    EXPECT_FALSE(DestroyAcceleratorTable(h));
    EXPECT_EQ(CopyAcceleratorTable(h, out, 3), 0);
    MSG msg{};
    msg.message = WM_KEYDOWN;
    EXPECT_FALSE(TranslateAccelerator(nullptr, h, &msg));
}

}  // namespace
