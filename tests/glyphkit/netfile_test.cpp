// Net files: round trip, byte layout, and files that must be refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/glyphkit/glyphtest.h"
#include "glyphkit/features/preprocessing.h"

using glyphtest::Codes;
using glyphtest::TestHost;
namespace fs = std::filesystem;

namespace {

// Builds net files by hand and compares them byte for byte with what Save writes, then feeds
// whole, spoiled and cut files back to the loader. SmallNet trains a net of two examples,
// SmallNetFile computes that net's bytes without training it, and a Fault changes one spot of
// them. The fixture gives a test its own folder and a registered host, whose message list shows
// whether a failure was reported.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

class NetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so dir can only be taken from the string after the
        // call.
        std::string templ = ::testing::TempDir() + "glyphnetXXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    // Registered for as long as the fixture lives, so the nets of a test read its profile and
    // report to its message list.
    TestHost host;
};

// Little-endian writer for the expected files.
struct Bytes {
    std::string s;
    // Appends the value's bytes as they lie in memory; the byte order in the file is that of the
    // machine.
    Bytes& i32(int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); return *this; }
    Bytes& u16(uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); return *this; }
    Bytes& f64(double v) { s.append(reinterpret_cast<const char*>(&v), 8); return *this; }
    // Tag in front of a stored object. The name goes in without its terminating zero and with its
    // length before it, so "CVector" takes 6 + 7 = 13 bytes.
    Bytes& cls(const char* name) {
        u16(0xFFFF).u16(1).u16(uint16_t(std::strlen(name)));
        s.append(name);
        return *this;
    }
};

// The small net of the layout tests: an empty image of class 'A' and a 5 x 5
// block in the top left corner of class 'B', both with shape 1, class capacity 3.
glyphfont::Image Block() {
    glyphfont::Image img;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) img.ink[y][x] = 1;
    return img;
}

// The preprocessing depends on type modulo 3, so types 0 and 3, 1 and 4, and 2 and 5 share their
// features. The shape 1.0 has to match the one SmallNet passes to AddExample, or the expected
// bytes differ.
std::vector<double> Features(int type, const glyphfont::Image& img) {
    const std::string raw = img.Raw();
    // The values are copied out because p ends when its branch returns.
    auto take = [](const auto& p) { return std::vector<double>(p.GetValues(), p.GetValues() + p.Count); };
    if (type % 3 == 0) { CPreprocessingMoments p; p.Compute(raw.data(), 1.0); return take(p); }
    if (type % 3 == 1) { CPreprocessingHisto p; p.Compute(raw.data(), 1.0); return take(p); }
    CPreprocessingNone p;
    p.Compute(raw.data(), 1.0);
    return take(p);
}

// The order of the examples fixes the file: 'A' gets class index 0 and column 0, 'B' gets 1. The
// third class slot stays free, so the tests also see how an unused class is stored.
std::unique_ptr<CNet> SmallNet(int type) {
    auto net = std::make_unique<CNet>(2, 3, type);
    EXPECT_TRUE(net->AddExample(glyphfont::Image().Raw().data(), 1.0, Codes({'A'}), 0));
    EXPECT_TRUE(net->AddExample(Block().Raw().data(), 1.0, Codes({'B'}), 0));
    EXPECT_EQ(net->Train(nullptr, nullptr), 1);
    return net;
}

// Ways to spoil the small net's file.
enum class Fault { None, WrongD, IndexBeyondC, HugeN, CapacityNotC, CountAboveCapacity, CoreClassesNotC,
                   WrongClassName, NullObject, ListsNotN, WeightsNotNxC, ShapeSumsShort, HugeMatrix };

// The small net's file as it must be written, built from its parts.
std::string SmallNetFile(int type, Fault fault = Fault::None) {
    // Taken from the preprocessing classes and not from literals, so these tests pin the layout
    // and the training, not the feature values.
    const auto a = Features(type, glyphfont::Image()), b = Features(type, Block());
    const int D = int(a.size());
    double d2 = 0;
    // Squared distance of the two examples, added up in index order because the files are compared
    // bit by bit. Each example has only the other as neighbour, so this one number is the width of
    // both.
    for (int j = 0; j < D; ++j) d2 += (a[size_t(j)] - b[size_t(j)]) * (a[size_t(j)] - b[size_t(j)]);
    const int N = fault == Fault::HugeN ? 0x7FFFFFFF : 2;

    Bytes f;
    f.i32(type).i32(3);
    // The class codes: capacity, count, then one code per slot with 0 in the free one.
    f.i32(fault == Fault::CapacityNotC ? 4 : 3).i32(fault == Fault::CountAboveCapacity ? 5 : 2).i32('A').i32('B').i32(0);
    // A fourth slot goes with the capacity of 4, so the list is complete in itself and only
    // disagrees with the class capacity of 3 before it.
    if (fault == Fault::CapacityNotC) f.i32(0);
    f.i32(fault == Fault::WrongD ? D + 1 : D).i32(N).i32(fault == Fault::CoreClassesNotC ? 2 : 3);
    if (type < 3) {
        if (fault == Fault::NullObject) return f.u16(0).s;
        // The number of lists, then the length of each list, then the class indexes of all lists:
        // 2, 1, 1, 0, 1 in the good file. ListsNotN leaves out the second length and index, so
        // that its single list is still well formed.
        f.cls("CMapping").i32(fault == Fault::ListsNotN ? 1 : 2).i32(1);
        if (fault != Fault::ListsNotN) f.i32(1);
        f.i32(0);
        // Valid indexes are 0 to 2, so 3 is the first one beyond the class capacity.
        if (fault != Fault::ListsNotN) f.i32(fault == Fault::IndexBeyondC ? 3 : 1);
        f.cls(fault == Fault::WrongClassName ? "CVector" : "CMatrice");
        // The file ends right after the sizes. One row of 0x10000000 doubles would take 2 GiB, so
        // the loader has to refuse the sizes without having the data.
        if (fault == Fault::HugeMatrix) return f.i32(D).i32(0x10000000).s;
        f.i32(D).i32(2);
        // One row per feature and one column per example, so the values of a and b alternate.
        for (int j = 0; j < D; ++j) f.f64(a[size_t(j)]).f64(b[size_t(j)]);
        f.cls("CVector").i32(2).f64(d2).f64(d2);
        return f.s;
    }
    // Exact interpolation of the two examples: G = [[1, g], [g, 1]], right sides
    // 2 t, solved by elimination with row 0 as pivot row.
    const double g = std::exp(-d2 / (2.0 * d2));
    // What is left of the second pivot after g times row 0 is taken off. For two different
    // examples g = exp(-0.5), about 0.607, and u11 is about 0.632.
    const double u11 = 1.0 - g * g;
    double w[2][3];
    for (int k = 0; k < 3; ++k) {
        const double b0 = 2 * (k == 0 ? 1.0 : 0.0), b1 = 2 * (k == 1 ? 1.0 : 0.0);
        // For class 0 the right sides are 2 and 0, which gives x1 = -1.919 and a first weight of
        // 3.164. Class 2 has no example, so both its weights are 0. Keep the order of operations:
        // a rounding difference in the last bit would fail the comparison.
        const double x1 = (b1 - g * b0) / u11;
        w[1][k] = x1;
        w[0][k] = (b0 - g * x1) / 1.0;
    }
    f.i32(2).i32(fault == Fault::WeightsNotNxC ? 2 : 3);
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < (fault == Fault::WeightsNotNxC ? 2 : 3); ++k) f.f64(w[e][k]);
    // From type 3 on, matrices and vectors are stored as sizes and values only, without a class
    // tag.
    f.i32(D).i32(2);
    for (int j = 0; j < D; ++j) f.f64(a[size_t(j)]).f64(b[size_t(j)]);
    f.i32(2).f64(d2).f64(d2);
    if (type == 5) {
        // One sum short: the file then ends after two values, where the class capacity asks for
        // three.
        if (fault == Fault::ShapeSumsShort) f.i32(2).f64(1.0).f64(1.0);
        else f.i32(3).f64(1.0).f64(1.0).f64(0.0);
    }
    return f.s;
}

TEST_F(NetFileTest, SmallNetsHaveTheExactLayout) {
    for (int type = 0; type < 6; ++type) {
        auto net = SmallNet(type);
        const fs::path file = dir / "small.ndb";
        ASSERT_TRUE(net->Save(file.c_str()));
        const std::string expected = SmallNetFile(type);
        const std::string written = ReadFile(file);
        EXPECT_EQ(written.size(), expected.size()) << "type " << type;
        EXPECT_TRUE(written == expected) << "type " << type;

        // And the expected bytes load as a net of that type.
        CNet loaded(file.c_str());
        // Checked apart from Save, so an error made alike in writing and reading cannot hide.
        EXPECT_EQ(loaded.IsValid(), 1);
        EXPECT_EQ(loaded.GetType(), type);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(NetFileTest, TrainedNetsSaveAndLoadWithTheSameResults) {
    std::vector<glyphtest::Sample> inputs = glyphtest::TrainingSet();
    // The held-out forms are added because they differ from the stored examples and so compare
    // scores away from the centres too.
    for (auto& s : glyphtest::HeldOutSet()) inputs.push_back(s);
    for (int type = 0; type < 6; ++type) {
        auto net = glyphtest::TrainedNet(type);
        ASSERT_TRUE(net);
        const fs::path file = dir / "net.ndb";
        ASSERT_TRUE(net->Save(file.c_str()));
        CNet loaded(file.c_str());
        ASSERT_EQ(loaded.IsValid(), 1);
        EXPECT_EQ(loaded.GetType(), type);
        for (const auto& s : inputs) {
            const glyphfont::Bitmap bmp(s.image);
            for (double shape : {1.4, 0.7}) {
                // Different start values, so the comparison below fails if neither call sets its
                // confidence.
                double c1 = -1, c2 = -2;
                EXPECT_EQ(net->Classify(bmp.view, shape, c1), loaded.Classify(bmp.view, shape, c2));
                EXPECT_EQ(c1, c2);
            }
        }
        // A loaded net saves the same file again, but takes no examples and does not train.
        const fs::path again = dir / "again.ndb";
        ASSERT_TRUE(loaded.Save(again.c_str()));
        EXPECT_TRUE(ReadFile(file) == ReadFile(again));
        EXPECT_FALSE(loaded.AddExample(inputs[0].image.Raw().data(), 1.4, Codes({'0'}), 0));
        EXPECT_EQ(loaded.Train(nullptr, nullptr), 0);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(NetFileTest, TypeFromTheProfileIsSaved) {
    // The key is section and entry joined by a backslash, as TestHost builds it.
    host.profile["Glyph kit\\Net algorithm"] = 5;
    CNet net(4, 4, -1);
    const fs::path file = dir / "profile.ndb";
    ASSERT_TRUE(net.Save(file.c_str()));
    const std::string bytes = ReadFile(file);
    ASSERT_GE(bytes.size(), 4u);
    int32_t type;
    std::memcpy(&type, bytes.data(), 4);
    // The file must hold the type that was resolved, not the -1 passed in; otherwise a later
    // change of the profile would change what the file means.
    EXPECT_EQ(type, 5);
}

TEST_F(NetFileTest, SaveReplacesTheFileOnlyWhenTheWriteSucceeded) {
    const fs::path file = dir / "keep.ndb";
    WriteFile(file, "old contents");
    CNet invalid(4, 4, 9);
    // Drops the message the constructor gave for type 9, so that only the one from Save is
    // counted.
    host.messages.clear();
    EXPECT_FALSE(invalid.Save(file.c_str()));
    EXPECT_EQ(ReadFile(file), "old contents");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Couldn't create file!");

    host.messages.clear();
    auto net = SmallNet(3);
    EXPECT_FALSE(net->Save((dir / "no such folder" / "x.ndb").c_str()));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Couldn't create file!");

    ::chmod(file.c_str(), 0640);
    // The mode set just before must survive the replacement, which a newly created file would not
    // ensure by itself.
    ASSERT_TRUE(net->Save(file.c_str()));
    EXPECT_EQ(ReadFile(file), SmallNetFile(3));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Nothing but the two files is left in the folder.
    int entries = 0;
    // Anything but a regular file counts 100, so a leftover temporary file gives 2 and a leftover
    // folder at least 101.
    for (const auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 100;
    EXPECT_EQ(entries, 1);
}

TEST_F(NetFileTest, MissingOrUnreadableFileIsReported) {
    const fs::path fifo = dir / "fifo.ndb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading waits until a writer comes, so a loader that simply opened the
    // path would hang here. A folder can be opened but not read as a file.
    for (const fs::path& p : {dir / "missing.ndb", dir, fifo}) {
        host.messages.clear();
        CNet net(p.c_str());
        EXPECT_EQ(net.IsValid(), 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "Couldn't load file!");
        // The braces matter: with Image() this line would declare a function.
        const glyphfont::Bitmap bmp(glyphfont::Image{});
        EXPECT_EQ(net.Classify(bmp.view, 1.0), 0);
    }
}

TEST_F(NetFileTest, UnknownTypeInAFile) {
    std::string bytes = SmallNetFile(5);
    const int32_t seven = 7;
    // Only the type field changes; the rest stays a valid file of type 5. The message is therefore
    // the one for an unknown type, not the one for a file that cannot be loaded.
    std::memcpy(bytes.data(), &seven, 4);
    WriteFile(dir / "seven.ndb", bytes);
    CNet net((dir / "seven.ndb").c_str());
    EXPECT_EQ(net.IsValid(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error: Trying to use an algorithm that doesn't exist for neural net!");
}

TEST_F(NetFileTest, InconsistentFilesAreRefused) {
    struct Case {
        Fault fault;
        std::vector<int> types;
    };
    // A fault is paired only with types whose file has the field it spoils; with another type the
    // file would be good and would load.
    const std::vector<Case> cases = {
        {Fault::WrongD, {0, 1, 2, 3, 4, 5}},       {Fault::HugeN, {0, 1, 2, 3, 4, 5}},
        {Fault::CapacityNotC, {0, 3}},              {Fault::CountAboveCapacity, {1, 4}},
        {Fault::CoreClassesNotC, {2, 5}},           {Fault::IndexBeyondC, {0, 1, 2}},
        {Fault::WrongClassName, {0, 2}},            {Fault::NullObject, {1}},
        {Fault::ListsNotN, {2}},                    {Fault::HugeMatrix, {0}},
        {Fault::WeightsNotNxC, {3, 4, 5}},          {Fault::ShapeSumsShort, {5}},
    };
    for (const auto& c : cases)
        for (int type : c.types) {
            host.messages.clear();
            const std::string bytes = SmallNetFile(type, c.fault);
            auto net = CNet::LoadFromBytes(bytes.data(), bytes.size());
            EXPECT_EQ(net->IsValid(), 0) << "fault " << int(c.fault) << " type " << type;
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0], "Couldn't load file!");
        }
}

TEST_F(NetFileTest, EveryTruncationIsRefused) {
    for (int type = 0; type < 6; ++type) {
        const std::string bytes = SmallNetFile(type);
        // The whole file must load first, so that a refusal below can only come from the missing
        // bytes.
        ASSERT_EQ(CNet::LoadFromBytes(bytes.data(), bytes.size())->IsValid(), 1);
        for (size_t n = 0; n < bytes.size(); ++n) {
            // A copy of exactly n bytes, so that reading past it is caught.
            std::vector<char> prefix(bytes.begin(), bytes.begin() + long(n));
            // With n = 0 the vector may hand over a null pointer, which the loader has to take as
            // an empty file.
            EXPECT_EQ(CNet::LoadFromBytes(prefix.data(), n)->IsValid(), 0) << "type " << type << " length " << n;
        }
    }
}

}  // namespace
