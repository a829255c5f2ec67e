// The lexer: numbers in fixed point, mnemonics and recovery, the table.
#include <gtest/gtest.h>

#include <set>

#include "cadexchange/hpgl/hpgl_impl.h"
#include "tests/cadexchange/hpgl/hpgltest.h"

using morvalen::hpgl::Converter;
using morvalen::hpgl::MnemonicTable;
using namespace hpgltest;

namespace {

// A conversion run over bytes from their first byte on (no start search).
struct Direct {
    // Declared before the converter so that it is built first and destroyed last: TMPDIR points to
    // this folder for the converter's whole life.
    TempFolder folder;
    Converter c{"plot", nullptr, nullptr, nullptr, false, false};
    // With run false the input is loaded but no instruction is executed, so a test can call the
    // number readers itself.
    explicit Direct(const std::string& bytes, bool run = true) {
        c.SetInput(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        c.StartState();
        if (run) c.RunInstructions();
    }
};

}  // namespace

// Reading uses up the input, so the number and the integer form of each text get a fresh
// converter.
TEST(HpglLexer, NumbersAndIntegers) {
    struct Case {
        const char* text;
        bool ok;
        int64_t number, integer;
    };
    // Values are thousandths. Decimals past the third are cut, not rounded: 3.14159 gives 3141.
    // The integer form is a whole multiple of 1000, and -2.5 gives -3000 while -0.5 gives 0, so it
    // is neither plain truncation nor a floor. Six digits pass and seven fail, a line end inside a
    // number is passed over, and so is a second decimal point.
    const Case cases[] = {
        {"12", true, 12000, 12000},      {"-0.5", true, -500, 0},        {"3.14159", true, 3141, 3000},
        {".25", true, 250, 0},           {"2.5", true, 2500, 2000},      {"-2.5", true, -2500, -3000},
        {"+7", true, 7000, 7000},        {"999999", true, 999999000, 999999000},
        {"1234567", false, 0, 0},        {"12\r\n34", true, 1234000, 1234000},
        {"0\r5", true, 500, 0},          {"1..5", true, 1500, 1000},     {"x", false, 0, 0},
        {"-", false, 0, 0},
    };
    for (const Case& k : cases) {
        for (int asInteger = 0; asInteger < 2; ++asInteger) {
            Direct d(k.text, false);
            d.c.GetChar();  // the look-ahead placeholder
            int64_t v = -1;
            bool ok = asInteger ? d.c.ReadInteger(v) : d.c.ReadNumber(v);
            EXPECT_EQ(ok, k.ok) << k.text;
            if (ok && k.ok) {
                EXPECT_EQ(v, asInteger ? k.integer : k.number) << k.text << (asInteger ? " integer" : "");
            }
        }
    }
}

TEST(HpglLexer, InstructionsAndRecovery) {
    struct Case {
        const char* what;
        std::string bytes;
        int64_t penX, penY;
    };
    // Without scaling the pen is in thousandths of the units written. In the seventh-digit case
    // the later 7,7 must not move the pen either, or it would end at 7000. The PR after IN and DF
    // tells them apart: IN puts the pen back at 0, giving 1000, while DF leaves it at 9, giving
    // 10000.
    const Case cases[] = {
        {"lower case", "pu0,0;pa100,200;", 100000, 200000},
        {"P, a blank, A is PA", "P A100,200;", 100000, 200000},
        {"P, a comma, A is PA", "P,A100,200;", 100000, 200000},
        {"Q has no instructions and is dropped", "QPA100,100;", 100000, 100000},
        {"X with no P after it is dropped", "XPA100,100;", 100000, 100000},
        {"a seventh digit fails the pair and skips it", "PA5,5;PA1234567,3,7,7;", 5000, 5000},
        {"three decimals are kept", "PA10.12345,5;", 10123, 5000},
        {"a number broken by a line end", "PA12\r\n34,1;", 1234000, 1000},
        {"an odd count drops the last number", "PA1,2,3,4,5;", 3000, 4000},
        {"output instructions leave no trace", "PA1,1;OI;OW;PA2,2;", 2000, 2000},
        {"output instructions before a letter", "OIPA3,3", 3000, 3000},
        {"parameters after IN are skipped", "PA9,9;IN5,5;PR1,1;", 1000, 1000},
        {"parameters after DF are skipped", "PA9,9;DF5,5;PR1,1;", 10000, 10000},
    };
    for (const Case& k : cases) {
        Direct d(k.bytes);
        EXPECT_EQ(d.c.PenX(), k.penX) << k.what;
        EXPECT_EQ(d.c.PenY(), k.penY) << k.what;
    }
}

TEST(HpglLexer, LowerCaseFileDraws) {
    TempFolder f;
    Result r = Convert(f, "pu0,0;pd100,0;");
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.pages.size(), 1u);
    bool found = false;
    // 100 units of 0.025 mm are 2.5 mm, and 2.5 / 25.4 * 600 is 59.06, hence 59 device units.
    for (const auto& s : r.pages[0].Lines()) found |= std::abs(s.x1 - s.x0) == 59;  // 2.5 mm
    EXPECT_TRUE(found);
}

TEST(HpglLexer, SeventyOneMnemonicsToFiftySevenHandlers) {
    const auto& t = MnemonicTable();
    EXPECT_EQ(t.size(), 71u);
    std::set<std::string> names;
    std::set<int> handlers;
    std::set<char> letters;
    for (const auto& m : t) {
        names.insert(m.name);
        handlers.insert(m.handler);
        letters.insert(m.name[0]);
    }
    EXPECT_EQ(names.size(), 71u);
    // Several mnemonics share a handler. With 57 distinct numbers and 56 the highest, numbering
    // from 0 leaves no gaps.
    EXPECT_EQ(handlers.size(), 57u);
    EXPECT_EQ(*handlers.rbegin(), 56);
    // The set sorts the first letters. Q is absent, which is why the recovery case above can drop
    // it at once; X is present but needs its P.
    EXPECT_EQ(std::string(letters.begin(), letters.end()), "ABCDEFILMNOPRSTUVWXY");
}
