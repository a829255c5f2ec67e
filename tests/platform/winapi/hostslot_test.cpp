// The shape of a registered service (a slot with a built-in default and a
// scoped setter), and the key-state source behind GetAsyncKeyState.
#include "winapi.h"

#include <gtest/gtest.h>

namespace {

// Exercises a slot that holds a replaceable implementation, then the function pointer that
// GetAsyncKeyState consults. Both are process-wide state, so each test finishes with null
// registered, which brings back the default. A setter returns the former registration, with null
// standing for the default; the scoped setters use it to restore the former one, so they have to
// nest.
struct Service {
    virtual ~Service() = default;
    virtual int Answer() { return 0; }
};
struct Answers : Service {
    int value;
    explicit Answers(int v) : value(v) {}
    int Answer() override { return value; }
};

CHostSlot<Service> g_slot;
Service* SetService(Service* s) { return g_slot.Set(s); }
using ScopedService = CScopedSetter<Service*, &SetService>;

TEST(HostSlot, TheDefaultStandsInAndSetGivesBackThePreviousRegistration) {
    EXPECT_EQ(g_slot.Get().Answer(), 0);
    Answers one(1), two(2);
    EXPECT_EQ(SetService(&one), nullptr);  // the default was registered
    EXPECT_EQ(g_slot.Get().Answer(), 1);
    EXPECT_EQ(SetService(&two), &one);
    EXPECT_EQ(SetService(nullptr), &two);  // null restores the default
    EXPECT_EQ(g_slot.Get().Answer(), 0);
}

TEST(HostSlot, ScopedSettersNestAndPutThePreviousOneBack) {
    Answers outer(1), inner(2);
    {
        ScopedService a(&outer);
        {
            ScopedService b(&inner);
            EXPECT_EQ(g_slot.Get().Answer(), 2);
            // Null selects the default even inside two other registrations, so the answer drops
            // from 2 to 0. Leaving the block undoes none, then b, which uncovers outer's 1.
            ScopedService none(nullptr);
            EXPECT_EQ(g_slot.Get().Answer(), 0);
        }
        EXPECT_EQ(g_slot.Get().Answer(), 1);
    }
    EXPECT_EQ(g_slot.Get().Answer(), 0);
    EXPECT_EQ(SetService(nullptr), nullptr);
}

// 0x8000 sets the top bit of a 16-bit SHORT, giving -32768; hence the tests look for a result
// below zero.
SHORT EscapeDown(int key) { return key == VK_ESCAPE ? SHORT(0x8000) : 0; }
SHORT NothingDown(int) { return 0; }

TEST(KeyState, TheInstalledSourceAnswersAndWithoutOneNoKeyIsDown) {
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);  // nothing here installs a source
    {
        ScopedKeyStateSource escape(&EscapeDown);
        EXPECT_LT(GetAsyncKeyState(VK_ESCAPE), 0);
        EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0);
        {
            ScopedKeyStateSource quiet(&NothingDown);
            EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
        }
        EXPECT_LT(GetAsyncKeyState(VK_ESCAPE), 0);
        // Swapped and swapped back by hand, so that the scope ends with its own source installed.
        EXPECT_EQ(MorvalenSetKeyStateSource(&NothingDown), &EscapeDown);
        EXPECT_EQ(MorvalenSetKeyStateSource(&EscapeDown), &NothingDown);
    }
    EXPECT_EQ(MorvalenSetKeyStateSource(nullptr), nullptr);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
}

}  // namespace
