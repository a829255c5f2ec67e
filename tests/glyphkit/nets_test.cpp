// Training and classification of the six net types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/glyphkit/glyphtest.h"
#include "glyphkit/net/rbfcores.h"

using glyphtest::Codes;
using glyphtest::TestHost;

namespace {

// Trains nets on the drawn font and checks recognition, stopping, refused examples and failed
// training through the net's public calls; the last tests call the shape tie-break and two core
// classes directly. The parameter is the net type, and the suite instantiated further down runs
// the TEST_P cases for all six. A TestHost is created before the nets of a test, so that they read
// its profile and their messages can be counted.
class GlyphNetType : public ::testing::TestWithParam<int> {};

TEST_P(GlyphNetType, LearnsEveryTrainingSampleAndReportsHeldOutRate) {
    TestHost host;
    auto net = glyphtest::TrainedNet(GetParam());
    ASSERT_TRUE(net);
    EXPECT_EQ(net->GetType(), GetParam());
    for (const auto& s : glyphtest::TrainingSet()) {
        const glyphfont::Bitmap bmp(s.image);
        double confidence = -1;
        EXPECT_EQ(net->Classify(bmp.view, glyphfont::kShape, confidence), s.code);
        EXPECT_TRUE(std::isfinite(confidence));
        // The overload without a confidence has to give the same code.
        EXPECT_EQ(net->Classify(bmp.view, glyphfont::kShape), s.code);
    }
    const auto heldOut = glyphtest::HeldOutSet();
    int right = 0;
    for (const auto& s : heldOut) {
        const glyphfont::Bitmap bmp(s.image);
        // The held-out rate is printed and recorded but not checked, so a drop in it does not fail
        // the test.
        right += net->Classify(bmp.view, glyphfont::kShape) == s.code;
    }
    const double rate = double(right) / double(heldOut.size());
    std::printf("net type %d: held-out recognition %d of %zu (%.1f %%)\n", GetParam(), right, heldOut.size(),
                100.0 * rate);
    // Adding 0.5 rounds to the nearest whole percent: 43 of 45 is 95.6 and is recorded as 96.
    RecordProperty("held_out_rate_percent", int(100.0 * rate + 0.5));
    EXPECT_TRUE(host.messages.empty());
}

TEST_P(GlyphNetType, CallbackThatStopsMakesTrainReturn2) {
    TestHost host;
    const auto set = glyphtest::TrainingSet();
    for (int stopAt : {1, 5}) {
        // Room for 20 classes while the font has 15, so training also runs with unused class
        // slots.
        CNet net(int(set.size()), 20, GetParam());
        for (const auto& s : set) ASSERT_TRUE(net.AddExample(s.image.Raw().data(), 1.4, Codes({s.code}), 0));
        struct Counter {
            int calls = 0, stopAt = 0, lowest = 100, highest = 0;
        } counter;
        counter.stopAt = stopAt;
        // The lambda captures nothing, so it can be passed as a plain function pointer; its state
        // travels through the user pointer.
        auto progress = [](void* user, int percent) {
            auto* c = static_cast<Counter*>(user);
            c->lowest = std::min(c->lowest, percent);
            c->highest = std::max(c->highest, percent);
            // Returns 1 to go on and 0 to stop. With stopAt 5, calls one to four return 1 and the
            // fifth returns 0.
            return ++c->calls < c->stopAt ? 1 : 0;
        };
        EXPECT_EQ(net.Train(progress, &counter), 2);
        // Training must not call back again after it was told to stop.
        EXPECT_EQ(counter.calls, stopAt);
        EXPECT_GE(counter.lowest, 0);
        EXPECT_LE(counter.highest, 100);
        // A stopped net can be trained again.
        EXPECT_EQ(net.Train(nullptr, nullptr), 1);
    }
}

TEST_P(GlyphNetType, OneExampleClassifiesEverythingAsItsCode) {
    TestHost host;
    CNet net(1, 1, GetParam());
    // The digits come first in the font, so index 7 is the glyph '7'.
    const glyphfont::Image seven = glyphfont::Draw(glyphfont::Font()[7], glyphfont::TrainingStyles()[0]);
    ASSERT_TRUE(net.AddExample(seven.Raw().data(), 1.4, Codes({'7'}), 0));
    ASSERT_EQ(net.Train(nullptr, nullptr), 1);
    for (const auto& s : glyphtest::HeldOutSet()) {
        const glyphfont::Bitmap bmp(s.image);
        // The shape 1.0 differs on purpose from the 1.4 of the example: with a single class,
        // neither image nor shape may change the answer.
        EXPECT_EQ(net.Classify(bmp.view, 1.0), '7');
    }
}

TEST_P(GlyphNetType, AddExampleRefusesWhatDoesNotFit) {
    TestHost host;
    const auto set = glyphtest::TrainingSet();
    // Room for three examples and two class codes; the calls below fill both step by step.
    CNet net(3, 2, GetParam());
    const std::string a = set[0].image.Raw(), b = set[1].image.Raw(), c = set[2].image.Raw();
    EXPECT_TRUE(net.AddExample(a.data(), 1.4, Codes({'a'}), 1));
    EXPECT_FALSE(net.AddExample(a.data(), 1.4, Codes({'a'}), 1));       // duplicate skipped
    // The example is refused as a whole. If 'c' took the free class slot here, adding 'b' below
    // would fail.
    EXPECT_FALSE(net.AddExample(b.data(), 1.4, Codes({'b', 'c'}), 0));  // two new codes, room for one
    EXPECT_FALSE(net.AddExample(b.data(), NAN, Codes({'b'}), 0));       // shape not a number
    EXPECT_TRUE(net.AddExample(b.data(), 1.4, Codes({'b'}), 0));
    EXPECT_FALSE(net.AddExample(c.data(), 1.4, Codes({'c'}), 0));       // third class code
    EXPECT_TRUE(net.AddExample(a.data(), 1.4, Codes({'a'}), 0));        // duplicate kept on request
    // The store now holds a, b and the second a, three of three, so even a known code is refused.
    EXPECT_FALSE(net.AddExample(c.data(), 1.4, Codes({'a'}), 0));       // store full
    // The duplicate is merged into one centre; the net trains and still tells a from b.
    ASSERT_EQ(net.Train(nullptr, nullptr), 1);
    const glyphfont::Bitmap bmpA(set[0].image), bmpB(set[1].image);
    EXPECT_EQ(net.Classify(bmpA.view, 1.4), 'a');
    EXPECT_EQ(net.Classify(bmpB.view, 1.4), 'b');
    CArray<double, double> scores;
    scores.Add(7.0);
    // This overload returns 0 and leaves the caller's array as it was; the 7.0 is there to reveal
    // a write.
    EXPECT_EQ(net.Classify(bmpA.view, 1.4, scores), 0);
    ASSERT_EQ(scores.GetSize(), 1);
    EXPECT_EQ(scores[0], 7.0);
}

TEST_P(GlyphNetType, SameImageWithTwoCodesStillTrains) {
    TestHost host;
    const auto set = glyphtest::TrainingSet();
    CNet net(3, 3, GetParam());
    const std::string o = set[0].image.Raw(), one = set[1].image.Raw();
    ASSERT_TRUE(net.AddExample(o.data(), 1.4, Codes({'O'}), 0));
    ASSERT_TRUE(net.AddExample(o.data(), 1.4, Codes({'0'}), 0));
    ASSERT_TRUE(net.AddExample(one.data(), 1.4, Codes({'1'}), 0));
    ASSERT_EQ(net.Train(nullptr, nullptr), 1);
    const glyphfont::Bitmap bmpO(set[0].image), bmp1(set[1].image);
    double confidence = 0;
    const int code = net.Classify(bmpO.view, 1.4, confidence);
    // Both codes were taught with the same image and shape, so nothing tells them apart and either
    // is right.
    EXPECT_TRUE(code == 'O' || code == '0') << code;
    EXPECT_TRUE(std::isfinite(confidence));
    EXPECT_EQ(net.Classify(bmp1.view, 1.4), '1');
}

TEST_P(GlyphNetType, NetWithoutExamplesDoesNotTrain) {
    TestHost host;
    CNet net(10, 10, GetParam());
    // Returns 0, the value for a failed training, as opposed to 2 for a stopped one.
    EXPECT_EQ(net.Train(nullptr, nullptr), 0);
    const glyphfont::Bitmap bmp(glyphfont::Image{});
    double confidence = -1;
    net.Classify(bmp.view, 1.0, confidence);
    // Every score is 0; the shape tie-break of types 2 and 5 may add its 0.04.
    EXPECT_GE(confidence, 0.0);
    EXPECT_LE(confidence, 0.04);
}

TEST_P(GlyphNetType, NonFiniteSystemIsATrainingFailure) {
    TestHost host;
    const auto set = glyphtest::TrainingSet();
    CNet net(2, 2, GetParam());
    // Finite shapes whose squared distance overflows.
    ASSERT_TRUE(net.AddExample(set[0].image.Raw().data(), 1e200, Codes({'a'}), 0));
    // The difference of the shapes is 2e200 and its square 4e400, beyond the double limit of about
    // 1.8e308, so the distance becomes infinite although both shapes pass AddExample.
    ASSERT_TRUE(net.AddExample(set[1].image.Raw().data(), -1e200, Codes({'b'}), 0));
    EXPECT_EQ(net.Train(nullptr, nullptr), 0);
    // The failed net holds no centres: its scores are 0, never infinite or NaN.
    const glyphfont::Bitmap bmp(set[0].image);
    double confidence = -1;
    net.Classify(bmp.view, 1.0, confidence);
    EXPECT_GE(confidence, 0.0);
    EXPECT_LE(confidence, 0.04);
}

// The end of Range is exclusive: types 0 to 5.
INSTANTIATE_TEST_SUITE_P(AllTypes, GlyphNetType, ::testing::Range(0, 6));

TEST(GlyphNet, UnknownTypeIsInvalid) {
    // 6 is the first number past the known types. -2 is included because only -1 means taking the
    // type from the profile.
    for (int type : {6, 7, -2}) {
        TestHost host;
        CNet net(10, 10, type);
        EXPECT_EQ(net.IsValid(), 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "Error: Trying to use an algorithm that doesn't exist for neural net!");
        EXPECT_FALSE(net.AddExample(std::string(400, '\xff').data(), 1.0, Codes({1}), 0));
        EXPECT_EQ(net.Train(nullptr, nullptr), 0);
        const glyphfont::Bitmap bmp(glyphfont::Image{});
        EXPECT_EQ(net.Classify(bmp.view, 1.0), 0);
    }
}

TEST(GlyphNet, TypeMinusOneTakesTheProfile) {
    TestHost host;
    EXPECT_EQ(CNet(5, 5, -1).GetType(), 0);  // default of the profile value
    host.profile["Glyph kit\\Net algorithm"] = 5;
    CNet net(5, 5, -1);
    EXPECT_EQ(net.GetType(), 5);
    std::string bytes;
    ASSERT_TRUE(net.StoreToBytes(bytes));
    // The type is the first field of the stored bytes.
    int32_t stored = -1;
    std::memcpy(&stored, bytes.data(), 4);
    EXPECT_EQ(stored, 5);
    host.profile["Glyph kit\\Net algorithm"] = 9;
    // A type from the profile is checked like one passed in, so 9 gives an invalid net.
    EXPECT_EQ(CNet(5, 5, -1).IsValid(), 0);
}

TEST(GlyphShapeTieBreak, NearerShapeWinsWithinMargin) {
    CVector scores(3), v(3);
    scores[0] = 0.5;
    scores[1] = 0.48;
    scores[2] = 0.2;
    v[0] = 1.0;
    v[1] = 1.4;
    v[2] = 1.4;
    // Class 1 is 0.02 behind the best and matches the shape 1.4 exactly, so it is raised by 0.04
    // to 0.52 and overtakes 0.5. Class 2 matches as well but lies 0.3 behind, outside the margin.
    GlyphShapeTieBreak(scores, 1.4, v);
    EXPECT_EQ(scores.ArgMax(), 1);
    EXPECT_DOUBLE_EQ(scores[1], 0.52);

    // Class index 0 is never taken in place of the best one.
    CVector s2(2), v2(2);
    s2[0] = 0.48;
    s2[1] = 0.5;
    v2[0] = 1.4;
    v2[1] = 1.0;
    // Class 0 is as close and fits the shape better, yet the 0.04 goes to class 1: 0.5 becomes
    // 0.54.
    GlyphShapeTieBreak(s2, 1.4, v2);
    EXPECT_EQ(s2.ArgMax(), 1);
    EXPECT_DOUBLE_EQ(s2[1], 0.54);
}

TEST(GlyphCores, OneCentreHasTheNoNeighbourWidth) {
    std::vector<CVector> x(1, CVector(2)), t(1, CVector(1));
    x[0][0] = 1.0;
    t[0][0] = 1.0;
    auto always = [](void*, int) { return 1; };
    CRBFNZ z(2, 1);
    ASSERT_EQ(z.Train(x, t, 1, always, nullptr), 1);
    // A single centre has no neighbour to measure a width from. A width this large keeps exp(-d2 /
    // (2 * width)) near 1 for ordinary distances: d2 = 100 gives about 0.99999995.
    EXPECT_EQ(z.Widths()[0], 999999999.0);
    CMapping lists(1);
    CRBFN r(2, 1);
    ASSERT_EQ(r.Train(x, lists, 1, always, nullptr), 1);
    EXPECT_EQ(r.Widths()[0], 999999999.0);
}

}  // namespace
