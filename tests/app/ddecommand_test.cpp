// The command language read apart from the program: how texts are cut into
// pieces, what a piece's name and arguments are, the quoting, the numbers,
// and the Open command the open verb sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ddecommand.h"

namespace {

using Args = std::vector<std::string>;

// Texts that cut or fail before any command runs.
TEST(DdeText, PiecesAndTheTextsThatFailWhole) {
    struct Case {
        std::string text;
        bool ok;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
            {"", false, {}},
            {"#Op", false, {}},              // 3 characters
            {"Open(a)", false, {}},          // no leading '#'
            {"#Open(a)#Op", false, {}},      // a piece of 3 characters
            {"#Open(a)##Exit()", false, {}}, // an empty piece
            {"#Ex()", true, {"#Ex()"}},
            {"#Open(\"a\")#Exit()", true, {"#Open(\"a\")", "#Exit()"}},
            // Quoted '#' never cuts, nor does one after an escaped quote.
            {"#Open(\"/d/#1.tif\")#Exit()", true, {"#Open(\"/d/#1.tif\")", "#Exit()"}},
            {"#Open(\"a\\\"#b\")", true, {"#Open(\"a\\\"#b\")"}},
            // An unclosed quote runs to the end.
            {"#Open(\"a)#Exit()", true, {"#Open(\"a)#Exit()"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        EXPECT_EQ(SplitDdeText(c.text, pieces), c.ok) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST(DdeText, NamesAndArgumentsOfAPiece) {
    struct Case {
        std::string piece;
        bool ok;
        std::string name;
        Args args;
    };
    const Case cases[] = {
            {"#Close()", true, "Close", {""}},
            {"#Open(a;b)", true, "Open", {"a", "b"}},
            {"#Open(;b)", true, "Open", {"", "b"}},
            {"#Print(\"/a/b.tif\";0;\"Print to PDF file\")", true, "Print", {"/a/b.tif", "0", "Print to PDF file"}},
            // Quoted text is literal, the characters that cut included.
            {"#Open(\"/d/a #(1);x |<2>.tif\")", true, "Open", {"/d/a #(1);x |<2>.tif"}},
            // Inside quotes \" is a quote and \\ a backslash; a lone backslash stays.
            {"#Open(\"a\\\"b\\\\c\\d\")", true, "Open", {"a\"b\\c\\d"}},
            // Unquoted, the older spelling stands for the characters that cut.
            {"#Open(/d/|1 <a>.tif)", true, "Open", {"/d/#1 (a).tif"}},
            // A token only partly quoted keeps its quotes.
            {"#Open(x\"a\")", true, "Open", {"x\"a\""}},
            {"#Open(\"a\"x)", true, "Open", {"\"a\"x"}},
            {"#Open", false, "", {}},
            {"#Open(a)b", false, "", {}},
            {"#Open(a))", false, "", {}},
            {"#Open(\"a)\"", false, "", {}}, // the only ')' is quoted
            {"#Open)a(", false, "", {}},
    };
    for (const Case& c : cases) {
        CDdeCommand command;
        EXPECT_EQ(ParseDdePiece(c.piece, command), c.ok) << c.piece;
        if (!c.ok) continue;
        EXPECT_EQ(command.name, c.name) << c.piece;
        EXPECT_EQ(command.args, c.args) << c.piece;
    }
}

TEST(DdeText, NumbersReadInTheCLocaleAndOddOnesCountZero) {
    const Args args{"2.5", "", "1,5", "nan", "inf", "-0.0005", " 3", "+4", "1e400", "7x", "99999999999"};
    const double expected[] = {2.5, 0, 1, 0, 0, -0.0005, 3, 4, 0, 7, 99999999999.0};
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(DdeNumber(args, i), expected[i]) << args[i];
    EXPECT_EQ(DdeNumber(args, 99), 0);
    EXPECT_EQ(DdeInteger(args, 10), 2147483647);
    EXPECT_EQ(DdeInteger({"-1.9"}, 0), -1);
    EXPECT_EQ(DdeText(args, 99), "");
}

TEST(DdeText, TheOpenCommandReadsBackItsPath) {
    for (const std::string path : {"/a/b.tif", "/d/a \"q\" \\ #(;)|<>.tif", "/trailing\\", "/ends/with\""}) {
        const std::string text = DdeOpenCommand(path);
        std::vector<std::string> pieces;
        ASSERT_TRUE(SplitDdeText(text, pieces)) << text;
        ASSERT_EQ(pieces.size(), 1u) << text;
        CDdeCommand command;
        ASSERT_TRUE(ParseDdePiece(pieces[0], command)) << text;
        EXPECT_EQ(command.name, "Open");
        EXPECT_EQ(command.args, Args{path}) << text;
    }
}

} // namespace
