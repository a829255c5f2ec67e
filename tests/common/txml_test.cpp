/*
 * Exercises CTXml, which holds a document as text beside an index of its elements, from building
 * and editing through parsing and reading to files on disk. Tests move a cursor made of a current
 * parent and a current element: FindElem goes forward among the parent's children, IntoElem and
 * OutOfElem change the level, and ResetMainPos steps back before the first child. Edits are
 * checked twice, against the expected text and by comparing the edited object with a new parse of
 * that text. GetError carries parse errors as well as the notes that Load and Save leave, so its
 * value depends on the last such call. The file tests work in a temporary folder of their own and
 * compare bytes.
 */
#include "common/txml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A document built from nothing with AddElem starts with this line. Tests also put it before raw
// bytes to make a file count as windows-1252. It is 47 bytes long, which enters the byte counts
// expected below.
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n";

// Walks every element below the current parent and records name, attribute "id"
// and data, so that an edited document can be compared with a fresh parse of its
// own text (which catches index entries that were not shifted right).
void Walk(CTXml& x, std::string& out) {
    // FindElem continues after the current element, and OutOfElem makes the element that was
    // entered current again, so the loop resumes at its next sibling. An element with neither id
    // nor data gives "[|]", and children stand inside their parent's brackets.
    while (x.FindElem("*")) {
        out += "[" + x.GetAttrib("id").str() + "|" + x.GetData().str();
        x.IntoElem();
        Walk(x, out);
        x.OutOfElem();
        out += "]";
    }
}

// Takes a copy, so that climbing and walking do not move the caller's position.
std::string Dump(CTXml x) {
    x.ResetMainPos();
    // OutOfElem fails only at document level, which ends the climb from whatever depth the copy
    // was in.
    while (x.OutOfElem()) {
    }
    // The climb leaves the element it came out of current. Without this reset the walk would start
    // behind it and miss the top-level elements up to and including it.
    x.ResetMainPos();
    std::string out;
    Walk(x, out);
    return out;
}

// Compares the index that edits have maintained with one built afresh from the same text. A wrong
// offset shows up as a different id, data or nesting, even where the text itself is right.
void ExpectIndexMatchesText(const CTXml& x) {
    CTXml fresh(x.GetDoc());
    EXPECT_EQ(Dump(x), Dump(fresh)) << x.GetDoc().str();
}

// ------------------------------------------------------------------ writing

TEST(TXmlWrite, DocumentOfOneElementPerLineWithCrLf) {
    CTXml x;
    EXPECT_EQ(x.GetError(), "Empty document");
    ASSERT_TRUE(x.AddElem("a"));
    ASSERT_TRUE(x.SetAttrib("x", 1));
    ASSERT_TRUE(x.IntoElem());
    ASSERT_TRUE(x.AddElem("b", "1 < 2"));
    ASSERT_TRUE(x.OutOfElem());
    // The element a is first written as an empty tag. Adding a child splits it into a start and an
    // end tag on lines of their own, and the "<" of the value is escaped on the way in.
    EXPECT_EQ(x.GetDoc().str(), std::string(kDecl) +
                                    "<a x=\"1\">\r\n"
                                    "<b>1 &lt; 2</b>\r\n"
                                    "</a>\r\n");
    EXPECT_TRUE(x.GetDocFlags() & CTXml::DF_CHANGED);
    ExpectIndexMatchesText(x);
}

TEST(TXmlWrite, ChildrenSiblingsAndAttributesKeepTheIndexInStep) {
    CTXml x;
    x.AddElem("root");
    x.IntoElem();
    x.AddElem("first", "1");
    x.SetAttrib("id", "f");
    x.AddElem("second");
    x.SetAttrib("id", "s");
    x.IntoElem();
    x.AddElem("deep", "d & e");
    x.OutOfElem();
    // Back to the first child and insert behind it: the later elements move.
    x.ResetMainPos();
    ASSERT_TRUE(x.FindElem("first"));
    // AddElem inserts behind the current element, here first, and makes the new element current.
    // The following SetAttrib therefore applies to between, and the search for second still finds
    // it ahead.
    x.AddElem("between", "b");
    x.SetAttrib("id", "between \"quoted\"");
    ASSERT_TRUE(x.FindElem("second"));
    // The value grows from one character to many, so the offsets of everything behind it, the
    // child deep included, have to move by the difference.
    x.SetAttrib("id", "a much longer id than before");
    x.SetAttrib("extra", 7);
    EXPECT_EQ(x.GetAttrib("extra"), "7");
    EXPECT_EQ(x.GetDoc().str(), std::string(kDecl) +
                                    "<root>\r\n"
                                    "<first id=\"f\">1</first>\r\n"
                                    "<between id=\"between &quot;quoted&quot;\">b</between>\r\n"
                                    "<second id=\"a much longer id than before\" extra=\"7\">\r\n"
                                    "<deep>d &amp; e</deep>\r\n"
                                    "</second>\r\n"
                                    "</root>\r\n");
    ExpectIndexMatchesText(x);
}

TEST(TXmlWrite, AddElemFlags) {
    struct Case {
        const char* value;
        int flags;
        const char* element;
    } cases[] = {
        {nullptr, 0, "<e/>"},
        {"", 0, "<e/>"},
        {nullptr, CTXml::AE_SPACE_EMPTY, "<e />"},
        {"a]]>b", CTXml::AE_CDATA, "<e><![CDATA[a]]]]><![CDATA[>b]]></e>"},
        {nullptr, CTXml::AE_NO_END, "<e>"},
    };
    // The CDATA row holds the end mark "]]>" inside its value. It is cut after "]]" so that
    // neither section contains the whole mark: the first section carries "a]]" and the second
    // ">b".
    for (const Case& c : cases) {
        CTXml x;
        x.AddElem("r");
        x.IntoElem();
        ASSERT_TRUE(x.AddElem("e", c.value, c.flags));
        EXPECT_EQ(x.GetDoc().str(), std::string(kDecl) + "<r>\r\n" + c.element + "\r\n</r>\r\n") << c.element;
        if (c.flags == CTXml::AE_CDATA) {
            // Reading joins the two sections again, so the split is invisible to callers.
            EXPECT_EQ(x.GetData(), "a]]>b");
        }
    }
    CTXml x;
    x.AddElem("r");
    // AE_NO_END writes a lone start tag, which has no place for a value, so the combination is
    // refused. An empty name is refused too.
    EXPECT_FALSE(x.AddElem("e", "v", CTXml::AE_NO_END));
    EXPECT_FALSE(x.AddElem(""));
}

TEST(TXmlWrite, ChildFlagAddsUnderTheCurrentElementAndKeepsIt) {
    CTXml x;
    x.AddElem("r");
    x.IntoElem();
    x.AddElem("p");
    // With AE_CHILD the parent level and the current element stay as they are. That is why c2
    // lands behind c1 under p without any IntoElem, and why q then becomes a sibling of p.
    ASSERT_TRUE(x.AddElem("c1", "1", CTXml::AE_CHILD));
    ASSERT_TRUE(x.AddElem("c2", "2", CTXml::AE_CHILD));
    x.AddElem("q");  // still after the current element p
    EXPECT_EQ(x.GetDoc().str(), std::string(kDecl) +
                                    "<r>\r\n<p>\r\n<c1>1</c1>\r\n<c2>2</c2>\r\n</p>\r\n<q/>\r\n</r>\r\n");
    ExpectIndexMatchesText(x);
    CTXml none;
    // Without a current element there is nothing to add a child to.
    EXPECT_FALSE(none.AddElem("c", nullptr, CTXml::AE_CHILD));
}

TEST(TXmlWrite, ChildOfParsedEmptyAndOpenElements) {
    struct Case {
        const char* doc;
        const char* expected;
    } cases[] = {
        {"<a/>", "<a>\r\n<b/>\r\n</a>"},
        {"<a x='1' />", "<a x='1' >\r\n<b/>\r\n</a>"},
        {"<a></a>", "<a>\r\n<b/>\r\n</a>"},
        {"<a>\r\n<c/>\r\n</a>", "<a>\r\n<c/>\r\n<b/>\r\n</a>"},
        {"<a>text</a>", "<a>text<b/>\r\n</a>"},
    };
    for (const Case& c : cases) {
        CTXml x(c.doc);
        ASSERT_TRUE(x.FindElem("a")) << c.doc;
        // After IntoElem no child is current, and AddElem then appends behind the last existing
        // child, as the row with c shows. An empty tag loses only its slash, so the blank in "<a
        // x='1' />" survives, and text before the new child gets no line break.
        x.IntoElem();
        ASSERT_TRUE(x.AddElem("b")) << c.doc;
        EXPECT_EQ(x.GetDoc(), c.expected);
        EXPECT_TRUE(x.IsWellFormed());
        ExpectIndexMatchesText(x);
    }
}

// An existing value is replaced whatever its form: double-quoted, single-quoted, bare or absent
// altogether. A new attribute goes behind the last one, ahead of any blank, slash or ">" that
// closes the tag. The result is double-quoted in each row.
TEST(TXmlWrite, SetAttribReplacesEveryValueForm) {
    struct Case {
        const char* doc;
        const char* name;
        const char* expected;
    } cases[] = {
        {"<a x=\"1\"><b/></a>", "x", "<a x=\"v<&'\"><b/></a>"},
        {"<a x='1'/>", "x", "<a x=\"v<&'\"/>"},
        {"<a x=1 />", "x", "<a x=\"v<&'\" />"},
        {"<a z />", "z", "<a z=\"v<&'\" />"},
        {"<a y=\"2\" >", "x", "<a y=\"2\" x=\"v<&'\" >"},
        {"<a/>", "x", "<a x=\"v<&'\"/>"},
    };
    for (const Case& c : cases) {
        // The trailing comment stands behind the edited tag, so a wrong length in the replacement
        // would damage it visibly.
        CTXml x(std::string(c.doc) + "<!--tail-->");
        x.FindElem("a");
        ASSERT_TRUE(x.SetAttrib(c.name, "v<&'"));
        std::string esc = std::string(c.expected);
        // The table shows the value unescaped to stay readable. Its four characters are exchanged
        // here for the escaped form that must appear in the document, while GetAttrib has to
        // return the plain form.
        esc.replace(esc.find("v<&'"), 4, "v&lt;&amp;&apos;");
        EXPECT_EQ(x.GetDoc().str(), esc + "<!--tail-->");
        EXPECT_EQ(x.GetAttrib(c.name), "v<&'");
        ExpectIndexMatchesText(x);
    }
    CTXml none;
    EXPECT_FALSE(none.SetAttrib("x", "1"));
}

// ------------------------------------------------------------------ parsing

TEST(TXmlParse, ErrorTexts) {
    struct Case {
        const char* doc;
        const char* error;
    } cases[] = {
        {"", "Empty document"},
        {"just text", "No root element"},
        {"<?xml version=\"1.0\"?><!-- only -->", "No root element"},
        {"<a/><b/>", "Root element has sibling"},
        {"<a><b></a>", "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
        {"<a><b><c></a>", "End tag 'a' at offset 10 does not match start tag 'c' at offset 6"},
        {"<a></x></a>", "No start tag for end tag 'x' at offset 3"},
        {"<a><b>", "Root element has sibling"},
        {"<a><!x></a>", "Incorrect ! tag at offset 3"},
        {"<a><!-x></a>", "Incorrect comment tag at offset 3"},
        {"<a><![x]></a>", "Incorrect tag at offset 3"},
        {"<a>< b</a>", "Incorrect tag name character at offset 3"},
        {"<a><!-- x", "Comment at offset 3 unterminated"},
        {"<a><![CDATA[ x", "CDATA Section at offset 3 unterminated"},
        {"<a><? x", "Processing instruction at offset 3 unterminated"},
        {"<r><a x='></r>", "Element tag at offset 3 unterminated"},
        {"<a></a", "Element end tag at offset 3 unterminated"},
        {"<r/><!DOCTYPE a [<!ENTITY e \"x>y\"", "Doctype at offset 4 unterminated"},
        {"<a><", "tag at offset 3 unterminated"},
        {"<a x=1/>", "Element 'a' at offset 0 not ended"},  // the slash belongs to the value
        {"<a x/>", "Element 'a' at offset 0 not ended"},
    };
    for (const Case& c : cases) {
        CTXml x(c.doc);
        EXPECT_EQ(x.GetError(), c.error) << c.doc;
        EXPECT_FALSE(x.IsWellFormed()) << c.doc;
    }
    // Markup characters inside quoted entity values, CDATA sections and comments must not end a
    // construct or open an element. The ">" in "x>y" would otherwise close the DOCTYPE too early.
    for (const char* good : {"<a/>", "<?xml version='1.0'?>\r\n<!DOCTYPE a [<!ENTITY e \"x>y\">]>\r\n<a>t</a>\r\n",
                             "<a x='1'/>", "<a><![CDATA[<b>]]><!-- <c> --></a>"}) {
        CTXml x(good);
        EXPECT_TRUE(x.IsWellFormed()) << good << ": " << x.GetError().str();
        EXPECT_EQ(x.GetError(), "") << good;
    }
}

TEST(TXmlParse, MismatchedEndTagLeavesTheInnerElementUnendedInsideItsParent) {
    CTXml x("<a><b><c/>text</a>");
    ASSERT_TRUE(x.FindElem("a"));
    EXPECT_EQ(x.GetData(), "");  // has children
    x.IntoElem();
    ASSERT_TRUE(x.FindElem("b"));
    EXPECT_EQ(x.GetData(), "");
    x.IntoElem();
    EXPECT_FALSE(x.FindElem("c"));  // b lost its children ...
    x.OutOfElem();
    // OutOfElem has made b current inside a, so this search runs on among the siblings behind b.
    EXPECT_TRUE(x.FindElem("c"));   // ... which follow it inside a
    x.OutOfElem();
    x.OutOfElem();
    // At document level there is no parent to leave, so the call fails.
    EXPECT_FALSE(x.OutOfElem());
}

TEST(TXmlParse, UnknownEndTagKeepsTheParentComplete) {
    CTXml x("<a><b>v</x></b></a>");
    EXPECT_EQ(x.GetError(), "No start tag for end tag 'x' at offset 7");
    // A path descends in one call and leaves the last step's element current. The stray end tag is
    // not part of b's data and does not close b, which still ends at its own end tag.
    ASSERT_TRUE(x.FindElem("a/b"));
    EXPECT_EQ(x.GetData(), "v");
}

TEST(TXmlParse, BothOpenAtTheEndBecomeTopLevelSiblings) {
    CTXml x("<a><b>");
    EXPECT_TRUE(x.FindElem("a"));
    EXPECT_TRUE(x.FindElem("b"));
    x.ResetMainPos();
    x.FindElem("a");
    x.IntoElem();
    // An element that was never ended has no children, even though b followed it directly in the
    // text.
    EXPECT_FALSE(x.FindElem("*"));
}

// Guards against a parser that recurses per level, which could run out of stack, and against one
// that searches all open elements for each end tag.
TEST(TXmlParse, DeepNestingAndManyUnknownEndTagsStayCheap) {
    const int n = 200000;
    std::string open, doc;
    for (int i = 0; i < n; ++i) open += "<a>";
    CTXml deep(open);
    EXPECT_EQ(deep.GetError(), "Root element has sibling");
    std::string closes;
    for (int i = 0; i < n; ++i) closes += "</x>";
    // The worst case for matching end tags: 200,000 open elements and as many end tags whose name
    // is not open. Comparing each with every open name would take 4 * 10^10 steps.
    CTXml mixed("<r>" + open + closes + "</r>");
    EXPECT_FALSE(mixed.IsWellFormed());
    std::string nested;
    for (int i = 0; i < n; ++i) nested += "<a>";
    for (int i = 0; i < n; ++i) nested += "</a>";
    CTXml ok(nested);
    EXPECT_TRUE(ok.IsWellFormed());
    EXPECT_TRUE(ok.FindElem("//a[2]"));
}

TEST(TXmlParse, EndTagsFindTheirStartTagsAtEveryDepth) {
    // Below and above the depth at which the parser counts the open names.
    for (int depth : {3, 63, 64, 65, 100, 300}) {
        std::string as, closes;
        for (int i = 0; i < depth; ++i) as += "<a>";
        for (int i = 0; i < depth; ++i) closes += "</a>";
        const std::string inner = "<r><x>" + as;
        // The offset of the last "<a>", which is three bytes long. For depth 3 the prefix has 6 +
        // 9 = 15 bytes, so the innermost start tag is at 12, and the end tag that follows it at 15
        // is reported as 16.
        const int innermost = int(inner.size()) - 3;

        // An end tag of an outer element closes every element inside it as not ended.
        const std::string mismatch = inner + "</x></r>";
        CTXml m(mismatch);
        EXPECT_EQ(m.GetError().str(), "End tag 'x' at offset " + std::to_string(inner.size() + 1) +
                                          " does not match start tag 'a' at offset " + std::to_string(innermost))
            << depth;
        ASSERT_TRUE(m.FindElem("r/x")) << depth;
        m.IntoElem();
        int siblings = 0;
        while (m.FindElem("a")) ++siblings;  // the unended elements follow each other inside x
        EXPECT_EQ(siblings, depth);

        // An end tag of a name that is not open is passed over.
        const std::string stray = inner + "</zz>" + closes + "</x></r>";
        CTXml z(stray);
        EXPECT_EQ(z.GetError().str(), "No start tag for end tag 'zz' at offset " + std::to_string(inner.size()))
            << depth;
        // In document order the elements a come from the outside in, so the one numbered depth is
        // the deepest. Finding it proves that the stray end tag left the whole nesting intact.
        EXPECT_TRUE(z.FindElem(("//a[" + std::to_string(depth) + "]").c_str())) << depth;
        EXPECT_FALSE(z.FindElem("a")) << depth;  // the deepest a is empty

        // After a deep branch closes, a shallow mismatch is still found.
        const std::string after = "<r>" + as + closes + "<b><c></b></r>";
        // The names of the closed branch must no longer count as open, or b and c would be matched
        // against a wrong state once the nesting is shallow again.
        CTXml d(after);
        EXPECT_EQ(d.GetError().str(), "End tag 'b' at offset " + std::to_string(after.rfind("</b>") + 1) +
                                          " does not match start tag 'c' at offset " +
                                          std::to_string(after.rfind("<c>")))
            << depth;
    }
}

// Blanks, and even a slash, may stand between the name of an end tag and its ">". Names must match
// in full, so "</ab>" does not end a, nor "</a>" end ab. An element that is never ended has no
// data, and the first error met is the one reported, as in the row with "</ab>". The last row has
// two top-level elements, and that is reported instead of the unterminated tag.
TEST(TXmlParse, LeavesEndAsTheirEndTagsEndThem) {
    struct Case {
        const char* doc;
        const char* dump;
        const char* error;
    } cases[] = {
        {"<r><a>t</a ><b>u</b\t></r>", "[|[|t][|u]]", ""},
        {"<r><a>t</a/><c></c></r>", "[|[|t][|]]", ""},
        {"<r><a>x<!--c--></a><b>1 &lt; 2</b></r>", "[|[|x][|1 < 2]]", ""},
        {"<r><a>t</ab></r>", "[|[|]]", "No start tag for end tag 'ab' at offset 7"},
        {"<r><ab>t</a></ab></r>", "[|[|t]]", "No start tag for end tag 'a' at offset 8"},
        {"<r><a>t</b></a></r>", "[|[|t]]", "No start tag for end tag 'b' at offset 7"},
        {"<r><a>t</a", "[|][|]", "Root element has sibling"},  // a unterminated end tag, r and a not ended
    };
    for (const Case& c : cases) {
        CTXml x(c.doc);
        EXPECT_EQ(Dump(x), c.dump) << c.doc;
        EXPECT_EQ(x.GetError(), c.error) << c.doc;
    }
}

// ------------------------------------------------------------------ reading values

TEST(TXmlRead, Attributes) {
    // The first of two attributes with the same name wins, and one without a value yields its own
    // name. References are decoded: 65 is "A" and hexadecimal 42 is "B". A missing attribute and
    // an empty one both read as an empty string, so GetAttrib cannot tell them apart.
    CTXml x("<a x=1 y='two words' z w=\"a&amp;b&#65;&#x42;\" x=\"dup\" e=\"\">t</a>");
    ASSERT_TRUE(x.FindElem("a"));
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"x", "1"}, {"y", "two words"}, {"z", "z"}, {"w", "a&bAB"}, {"e", ""}, {"q", ""}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(x.GetAttrib(c.name), c.value) << c.name;
    CTXml none("<a x='1'/>");
    EXPECT_EQ(none.GetAttrib("x"), "");  // no current element
}

// Data joins text and CDATA, skips comments and processing instructions, and drops blanks that
// stand alone between two pieces of markup. References are decoded in text but not in CDATA. Those
// that name no known entity or no valid character (zero, a surrogate, a number too large) stay as
// written. An element with child elements has no data, even if text surrounds them.
TEST(TXmlRead, Data) {
    struct Case {
        const char* doc;
        const char* data;
    } cases[] = {
        {"<a>1 &lt; 2 &amp;&amp; &#233;</a>", "1 < 2 && \xC3\xA9"},
        {"<a>x<![CDATA[<y>&amp;]]> <!-- c --> <?p?>z&gt;</a>", "x<y>&amp;z>"},
        {"<a><![CDATA[a]]>\r\n<![CDATA[b]]></a>", "ab"},
        {"<a/>", ""},
        {"<a></a>", ""},
        {"<a>t<b/>u</a>", ""},
        {"<a>&unknown; &#0; &#xD800; &#12345678901;</a>", "&unknown; &#0; &#xD800; &#12345678901;"},
    };
    for (const Case& c : cases) {
        CTXml x(c.doc);
        ASSERT_TRUE(x.FindElem("a")) << c.doc;
        EXPECT_EQ(x.GetData(), c.data) << c.doc;
    }
}

// A leading "/" starts at the document and "//" searches all depths in document order, whatever
// the current position. So "//item[3]" counts the items 1, 2 and deep. A number in brackets counts
// only matches of that name, and "@k=v" compares the whole value, which rules out "v 2".
TEST(TXmlRead, FindElemPaths) {
    const char* doc =
        "<root>"
        "<item id='1'/>"
        "<item id='2' k='v 2'><sub id='s'/></item>"
        "<other id='o'><item id='deep'/></other>"
        "<item id='4' k='v'/>"
        "</root>";
    struct Case {
        const char* path;
        const char* id;  // nullptr: not found
    } cases[] = {
        {"item", "1"},
        {"*", "1"},
        {"item[2]", "2"},
        {"item[3]", "4"},
        {"item[4]", nullptr},
        {"item[@k]", "2"},
        {"item[@k=v]", "4"},
        {"item[@k='v 2']", "2"},
        {"item[sub]", "2"},
        {"other/item", "deep"},
        {"item[2]/sub", "s"},
        {"item/sub", nullptr},  // the first step takes the first match only
        {"/root", ""},
        {"//sub", "s"},
        {"//item[3]", "deep"},
        {"ite", nullptr},
        {"items", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        CTXml x(doc);
        ASSERT_TRUE(x.FindElem("root"));
        x.IntoElem();
        BOOL found = x.FindElem(c.path);
        EXPECT_EQ(found != FALSE, c.id != nullptr) << c.path;
        if (found) {
            EXPECT_EQ(x.GetAttrib("id"), c.id) << c.path;
        }
        if (!found) {
            EXPECT_TRUE(x.FindElem("item"));  // position unchanged: still before the first child
            EXPECT_EQ(x.GetAttrib("id"), "1") << c.path;
        }
    }
    // Searching continues after the current element.
    CTXml x(doc);
    x.FindElem("root");
    x.IntoElem();
    // Only children of the current parent are visited, so the item with id deep, which lies inside
    // other, does not appear among the ids.
    std::string ids;
    while (x.FindElem("item")) ids += x.GetAttrib("id").str();
    EXPECT_EQ(ids, "124");
    // The reset keeps the parent level, so the search begins again at the first child of root and
    // not at the top of the document.
    x.ResetMainPos();
    EXPECT_TRUE(x.FindElem("item"));
    EXPECT_EQ(x.GetAttrib("id"), "1");
}

// FindFirstElem must agree with ResetMainPos followed by FindElem in result, data and position.
// The document holds what could confuse a lookup by name: duplicates, names that are prefixes of
// others, long names that differ only at the end, a name also used one level deeper, and a name
// ended by a tab.
TEST(TXmlRead, FindFirstElemFindsWhatResetAndFindElemFind) {
    std::string doc =
        "<r><Prop0>a</Prop0><Prop>b</Prop><Prop01 x=\"1\">c</Prop01><Color/><Prop0>dup</Prop0>"
        "<LongNameOfSixteen>l1</LongNameOfSixteen><LongNameOfSixteenX>l2</LongNameOfSixteenX>"
        "<LongNameOfSixteen>l3</LongNameOfSixteen><a><b>inner</b></a><b>outer</b><c\ty=\"2\">tab</c>";
    // Adds n0 to n39, so the lookup has many names to hold and the key n40 just misses.
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        doc += "<n" + n + ">" + n + "</n" + n + ">";
    }
    doc += "</r>";
    // Besides plain names the keys include paths, conditions, the wildcard and strings that cannot
    // be names. These need the same answer from both functions as well.
    const char* keys[] = {"Prop0",    "Prop",     "Prop01",    "Color", "LongNameOfSixteen", "LongNameOfSixteenX",
                          "LongNameOfSixteenY", "b", "a/b", "*", "Prop[2]", "Prop0[2]", "Prop0[@x]", "a b", "Pro",
                          "c",        "c\t",      "n0",        "n39",   "n40",               "missing",
                          "",         ">",        "Prop0>"};
    // One document answers every key in turn (its name table is made once);
    // a fresh one answers each through ResetMainPos and FindElem.
    CTXml fast(doc);
    ASSERT_TRUE(fast.FindElem("r"));
    fast.IntoElem();
    for (const char* key : keys) {
        CTXml ref(doc);
        ref.FindElem("r");
        ref.IntoElem();
        ref.ResetMainPos();
        const BOOL want = ref.FindElem(key);
        const BOOL got = fast.FindFirstElem(key);
        EXPECT_EQ(got, want) << key;
        EXPECT_EQ(fast.GetData(), ref.GetData()) << key;
        // The same position: the next element is the same one.
        EXPECT_EQ(fast.FindElem("*"), ref.FindElem("*")) << key;
        EXPECT_EQ(fast.GetData(), ref.GetData()) << key;
        // Back to r's children (a path may have led below them).
        while (fast.OutOfElem()) {
        }
        // The climb ends with r as the current element at document level. The reset puts the
        // position before r, so that FindElem can find it again.
        fast.ResetMainPos();
        fast.FindElem("r");
        fast.IntoElem();
    }
    // At document level, and with no name.
    CTXml top(doc);
    EXPECT_TRUE(top.FindFirstElem("r"));
    // Only the children of the current level count, and at document level that is r alone.
    EXPECT_FALSE(top.FindFirstElem("Prop0"));
    EXPECT_FALSE(top.FindFirstElem(nullptr));
}

// Names remembered by an earlier lookup must not outlive a change. Both a hit (k) and a miss (z)
// are looked up first, and each has to answer differently once AddElem has run.
TEST(TXmlRead, FindFirstElemSeesTheElementsAddedAfterIt) {
    CTXml x("<r><a/><k>old</k></r>");
    x.FindElem("r");
    x.IntoElem();
    ASSERT_TRUE(x.FindFirstElem("k"));
    EXPECT_EQ(x.GetData(), "old");
    EXPECT_FALSE(x.FindFirstElem("z"));
    ASSERT_TRUE(x.FindFirstElem("a"));
    ASSERT_TRUE(x.AddElem("k", "new"));  // after a: now the first k
    ASSERT_TRUE(x.FindFirstElem("k"));
    EXPECT_EQ(x.GetData(), "new");
    ASSERT_TRUE(x.AddElem("z", "last"));
    ASSERT_TRUE(x.FindFirstElem("z"));
    EXPECT_EQ(x.GetData(), "last");
    // Another level, and back.
    ASSERT_TRUE(x.OutOfElem());
    EXPECT_FALSE(x.FindFirstElem("k"));
    x.FindFirstElem("r");
    x.IntoElem();
    EXPECT_TRUE(x.FindFirstElem("k"));
    EXPECT_EQ(x.GetData(), "new");
}

// GetPlainData succeeds when the raw characters are already the data, which includes having none
// at all. It fails as soon as a reference or CDATA section would need work, and the caller then
// has to use GetData.
TEST(TXmlRead, PlainDataIsTheDataWhereNothingNeedsDecoding) {
    struct Case {
        const char* doc;
        bool plain;
    } cases[] = {{"<a>12;-7</a>", true}, {"<a/>", true},           {"<a></a>", true},
                 {"<a><b/></a>", true},  {"<a>1 &lt; 2</a>", false}, {"<a>x<![CDATA[y]]></a>", false},
                 {"<a>&#49;</a>", false}};
    for (const Case& c : cases) {
        CTXml x(c.doc);
        x.FindElem("a");
        std::string_view view;
        EXPECT_EQ(x.GetPlainData(view) != FALSE, c.plain) << c.doc;
        if (c.plain) {
            EXPECT_EQ(std::string(view), x.GetData().str()) << c.doc;
        }
    }
    CTXml none("<a>t</a>");
    // Starts with a value so that the test can see it being cleared: success with no current
    // element must leave an empty view.
    std::string_view view = "x";
    EXPECT_TRUE(none.GetPlainData(view));  // no current element
    EXPECT_TRUE(view.empty());
}

TEST(TXmlRead, IntoAndOutOf) {
    CTXml x("<a><b><c/></b></a>");
    EXPECT_FALSE(x.IntoElem());
    EXPECT_FALSE(x.OutOfElem());
    x.FindElem("a");
    x.IntoElem();
    x.FindElem("b");
    x.IntoElem();
    EXPECT_TRUE(x.FindElem("c"));
    x.OutOfElem();
    x.OutOfElem();
    // Going back in returns to the child that was left.
    x.IntoElem();
    // The search starts behind b, which became current again on re-entry, and b has no later
    // sibling. After the reset the same search succeeds.
    EXPECT_FALSE(x.FindElem("b"));
    x.ResetMainPos();
    EXPECT_TRUE(x.FindElem("b"));
}

// ------------------------------------------------------------------ text helpers

TEST(TXmlText, EscapeAndUnescape) {
    EXPECT_EQ(CTXml::EscapeText("a<b>&'\""), "a&lt;b&gt;&amp;'\"");
    EXPECT_EQ(CTXml::EscapeText("a<b>&'\"", CTXml::ES_QUOTES), "a&lt;b&gt;&amp;&apos;&quot;");
    EXPECT_EQ(CTXml::EscapeText("&amp; &#65; &x_1.2; & &1; &a", CTXml::ES_KEEP_REFS),
              "&amp; &#65; &x_1.2; &amp; &amp;1; &amp;a");
    EXPECT_EQ(CTXml::EscapeText("\xC3\xA9<"), "\xC3\xA9&lt;");
    EXPECT_EQ(CTXml::UnescapeText("&lt;&amp;&gt;&apos;&quot;&#937;&#x1F600;&amp"),
              "<&>'\"\xCE\xA9\xF0\x9F\x98\x80&amp");
    // The first reference takes four of the five bytes. The fifth is the "&" of the second, which
    // is cut off and therefore stays a plain character.
    EXPECT_EQ(CTXml::UnescapeText("&lt;&lt;", 5), "<&");  // a reference must lie inside the length
    EXPECT_EQ(CTXml::EncodeCData("a]]>b]]>"), "<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>");
}

// The literal for the sequence that is cut short is written in two parts because a hexadecimal
// escape takes in all hex digits that follow. Joined to "\x82", the letter A would become part of
// the number.
TEST(TXmlText, EachByteOfAMalformedSequenceBecomesOneMark) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\xC3\xA9\xF4\x8F\xBF\xBF", "\xC3\xA9\xF4\x8F\xBF\xBF"},  // valid text stays
        {"\xC0\x80", "??"},                                      // overlong
        {"\xED\xA0\x80", "???"},                                 // surrogate
        {"\xF4\x90\x80\x80", "????"},                            // above U+10FFFF
        {"\xE2\x82" "A", "??A"},                                 // cut short
        {"\xF0\xE2\x82\xAC", "?\xE2\x82\xAC"},                   // cut by the next sequence
    };
    for (const auto& c : cases) EXPECT_EQ(CTXml::AnsiToUtf8(c.in), c.out) << c.out;
}

// The declaration must come first, with nothing but blanks before it, and must be closed by "?>".
// An attribute called encoding on an ordinary element does not count, and the name is returned in
// the case it was written in.
TEST(TXmlText, DeclaredEncoding) {
    struct Case {
        const char* doc;
        const char* enc;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", "windows-1252"},
        {"  <?xml encoding='UTF-8' ?>", "UTF-8"},
        {"<?xml version=\"1.0\"?><a encoding='x'/>", ""},
        {"<a/><?xml encoding='x'?>", ""},
        {"<?xml encoding='x'", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CTXml::GetDeclaredEncoding(c.doc), c.enc) << c.doc;
}

// The output starts with CR LF and holds up to 64 characters a line, which is 48 bytes. A full
// line or a padded last group is followed by CR LF, but a short line without padding is not.
TEST(TXmlText, Base64LineForms) {
    std::vector<unsigned char> bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (unsigned char)(i * 7 + 3);
    auto enc = [&](int n) { return CTXml::EncodeBase64(bytes.data(), n).str(); };
    EXPECT_EQ(CTXml::EncodeBase64(nullptr, 0), "\r\n");
    EXPECT_EQ(enc(3), "\r\nAwoR");
    EXPECT_EQ(enc(1), "\r\nAw==\r\n");
    EXPECT_EQ(enc(2), "\r\nAwo=\r\n");
    std::string s48 = enc(48);
    EXPECT_EQ(s48.size(), 2u + 64 + 2);
    EXPECT_EQ(s48.substr(66), "\r\n");
    // 46 bytes make 15 whole groups and one with two pad signs, 16 * 4 = 64 characters. Full line
    // and padding coincide, and the line end must still be written only once.
    std::string s46 = enc(46);  // the padded group completes the line: one CR LF
    EXPECT_EQ(s46.size(), 2u + 64 + 2);
    EXPECT_EQ(s46.substr(64), "==\r\n");
    std::string s51 = enc(51);  // a last short line without padding has no CR LF
    EXPECT_EQ(s51.size(), 2u + 64 + 2 + 4);
    EXPECT_EQ(s51.substr(66, 2), "\r\n");

    for (int n : {0, 1, 2, 3, 46, 47, 48, 49, 200}) {
        CString text = CTXml::EncodeBase64(bytes.data(), n);
        // A call without a buffer returns a size large enough for the result, not the exact
        // length. The second call returns the number of bytes written.
        int reserve = CTXml::DecodeBase64(text, nullptr, 0);
        // The extra byte keeps data() from being null for a reserve of 0, since a null buffer
        // would ask for the size again.
        std::vector<unsigned char> out(size_t(reserve) + 1);
        int got = CTXml::DecodeBase64(text, out.data(), reserve);
        ASSERT_EQ(got, n);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + n, out.begin())) << n;
    }
}

TEST(TXmlText, Base64Decoding) {
    unsigned char buf[16] = {};
    // An upper bound worked out from the text length: ten characters hold only two whole groups,
    // or six bytes, yet the answer is 9.
    EXPECT_EQ(CTXml::DecodeBase64("0123456789", nullptr, 0), 9);
    EXPECT_EQ(CTXml::DecodeBase64("QUJD\r\nREVG", buf, 16), 6);
    EXPECT_EQ(std::string((char*)buf, 6), "ABCDEF");
    EXPECT_EQ(CTXml::DecodeBase64("QUJDREVG", buf, 5), 0);  // too small: nothing written
    EXPECT_EQ(CTXml::DecodeBase64("QUJDRE", buf, 16), 3);   // an incomplete last group is dropped
    EXPECT_EQ(CTXml::DecodeBase64("QQ==QUJD", buf, 16), 2);  // padding counts on: only a last group may pad
    EXPECT_EQ(CTXml::DecodeBase64("!!!!", buf, 16), 3);       // other characters count as 0
    EXPECT_EQ(buf[0], 0);
}

// ------------------------------------------------------------------ files

class TXmlFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/txml_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // One test takes away the write permission of the folder. It has to be restored before
        // remove_all, or the files in it could not be deleted if that test stopped halfway. The
        // error_code forms keep cleaning up from throwing.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    void Write(const std::string& path, const std::string& bytes) const {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the test loads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives an empty string, so a missing file shows up as a mismatch
    // in the comparison.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t FileCount() const {
        return size_t(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }
    std::string m_dir;
};

TEST_F(TXmlFile, Utf16WithByteOrderMarkSavesByteIdentical) {
    // "<a t="é€Ω𝄞">x</a>" CR LF in UTF-16LE with its mark.
    std::u16string text = u"<a t=\"\u00E9\u20AC\u03A9\U0001D11E\">x</a>\r\n";
    std::string bytes = "\xFF\xFE";
    // Writes the low byte first. The last character of the attribute lies above U+FFFF and takes
    // two units, which gives 20 units for the text. As UTF-8 its four characters take 2, 3, 2 and
    // 4 bytes, and the whole text 26.
    for (char16_t w : text) {
        bytes += char(w & 0xFF);
        bytes += char(w >> 8);
    }
    Write(Path("in.xml"), bytes);
    CTXml x;
    ASSERT_TRUE(x.Load(Path("in.xml").c_str()));
    EXPECT_EQ(x.GetDocFlags() & CTXml::DF_UTF16LE, UINT(CTXml::DF_UTF16LE));
    EXPECT_EQ(x.GetError(), "UTF-16LE BOM + 20 wide chars to 26 bytes");
    x.FindElem("a");
    EXPECT_EQ(x.GetAttrib("t"), "\xC3\xA9\xE2\x82\xAC\xCE\xA9\xF0\x9D\x84\x9E");
    ASSERT_TRUE(x.Save(Path("out.xml").c_str()));
    EXPECT_EQ(x.GetError(), "26 bytes to UTF-16LE BOM + 20 wide chars");
    EXPECT_EQ(Read(Path("out.xml")), bytes);
}

TEST_F(TXmlFile, Utf16ThatCannotBeKeptIsNamedInTheNote) {
    // "<a>" + an unpaired high surrogate + "</a>" and an odd last byte.
    std::string bytes("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0!", 19);
    Write(Path("bad16.xml"), bytes);
    CTXml x;
    ASSERT_TRUE(x.Load(Path("bad16.xml").c_str()));
    // Ten bytes result: seven for the tags and three for U+FFFD, which replaces the lone
    // surrogate. The loss is only noted, and Load still succeeds.
    EXPECT_EQ(x.GetError(),
              "UTF-16LE BOM + 8 wide chars to 10 bytes (1 unpaired surrogates replaced) (odd last byte dropped)");
    x.FindElem("a");
    EXPECT_EQ(x.GetData(), "\xEF\xBF\xBD");
}

TEST_F(TXmlFile, Utf8WithByteOrderMarkSavesByteIdentical) {
    std::string bytes = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xC3\xA9\xE2\x82\xAC</a>\r\n";
    Write(Path("in.xml"), bytes);
    CTXml x(Path("in.xml"));
    EXPECT_TRUE(x.IsWellFormed());
    // The whole flag word is compared, so this also shows that a document just loaded is not
    // marked as changed.
    EXPECT_EQ(x.GetDocFlags(), UINT(CTXml::DF_UTF8BOM));
    EXPECT_EQ(x.GetError(), "UTF-8 BOM + " + std::to_string(bytes.size() - 3) + " bytes");
    x.FindElem("a");
    EXPECT_EQ(x.GetData(), "\xC3\xA9\xE2\x82\xAC");
    ASSERT_TRUE(x.Save(Path("out.xml").c_str()));
    EXPECT_EQ(Read(Path("out.xml")), bytes);
}

TEST_F(TXmlFile, FileEncodingFollowsTheDeclaration) {
    // No declaration: UTF-8 text; a malformed byte becomes "?".
    Write(Path("u.xml"), "<a>\xC3\xA9\xFF</a>");
    CTXml u(Path("u.xml"));
    u.FindElem("a");
    EXPECT_EQ(u.GetData(), "\xC3\xA9?");
    EXPECT_EQ(u.GetDocFlags(), 0u);

    // Declared windows-1252: the bytes are windows-1252, and are written back so,
    // the unassigned bytes included.
    std::string cp = std::string(kDecl) + "<a v=\"\xE9\x80\x81\">\x9C</a>\r\n";
    Write(Path("w.xml"), cp);
    CTXml w(Path("w.xml"));
    ASSERT_TRUE(w.IsWellFormed());
    w.FindElem("a");
    // Byte 0xE9 becomes U+00E9 and 0x80 the euro sign. 0x81 has no character in windows-1252 and
    // is carried as U+0081, which lets Save write the same byte again.
    EXPECT_EQ(w.GetAttrib("v"), "\xC3\xA9\xE2\x82\xAC\xC2\x81");
    EXPECT_EQ(w.GetData(), "\xC5\x93");
    ASSERT_TRUE(w.Save(Path("w2.xml").c_str()));
    EXPECT_EQ(Read(Path("w2.xml")), cp);

    // A character windows-1252 cannot hold is written as a reference and read back.
    CTXml n;
    n.AddElem("a", "\xCE\xA9 1");
    ASSERT_TRUE(n.Save(Path("n.xml").c_str()));
    // The new document declares windows-1252, which has no omega. U+03A9 is 937 in decimal, hence
    // the reference. With 47 bytes of declaration and 17 for the element the file has 64 bytes.
    EXPECT_EQ(Read(Path("n.xml")), std::string(kDecl) + "<a>&#937; 1</a>\r\n");
    EXPECT_EQ(n.GetError(), "64 bytes");
    CTXml back(Path("n.xml"));
    back.FindElem("a");
    EXPECT_EQ(back.GetData(), "\xCE\xA9 1");
}

TEST_F(TXmlFile, LoadFailuresAndNotes) {
    CTXml x("<keep/>");
    EXPECT_FALSE(x.Load(Path("missing.xml").c_str()));
    EXPECT_EQ(x.GetError(), "No such file or directory");
    // A file that cannot be read leaves the old document in place and usable, and only the error
    // text changes.
    EXPECT_EQ(x.GetDoc(), "<keep/>");
    EXPECT_TRUE(x.FindElem("keep"));

    EXPECT_FALSE(x.Load(m_dir.c_str()));
    EXPECT_EQ(x.GetError(), "Is a directory");

    Write(Path("bad.xml"), "<a><b></a>");
    // The result tells whether the text is well-formed, not whether it was read. The document has
    // been replaced here although the call returns FALSE, and the note joins the size and the
    // parse error.
    EXPECT_FALSE(x.Load(Path("bad.xml").c_str()));
    EXPECT_EQ(x.GetError(), "10 bytes, End tag 'a' at offset 7 does not match start tag 'b' at offset 3");
    EXPECT_EQ(x.GetDoc(), "<a><b></a>");

    // A constructor argument naming a file that is not well-formed is parsed as text.
    Write(Path("junk.xml"), "not xml");
    CTXml fromPath(Path("junk.xml"));
    EXPECT_EQ(fromPath.GetDoc().str(), Path("junk.xml"));
    EXPECT_EQ(fromPath.GetError(), "No root element");
}

TEST_F(TXmlFile, SaveReplacesTheFileWholeAndKeepsItOnFailure) {
    std::string target = Path("doc.xml");
    Write(target, "old");
    ::chmod(target.c_str(), 0640);
    CTXml x;
    x.AddElem("a");
    ASSERT_TRUE(x.Save(target.c_str()));
    EXPECT_EQ(Read(target), std::string(kDecl) + "<a/>\r\n");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mode of the old file has to carry over to the new content, which a freshly created file
    // would not do by itself.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FileCount(), 1u);  // no temporary file left

    if (::geteuid() != 0) {  // root writes into read-only folders
        ::chmod(m_dir.c_str(), 0500);
        x.AddElem("b");
        EXPECT_FALSE(x.Save(target.c_str()));
        EXPECT_EQ(x.GetError(), "Permission denied");
        ::chmod(m_dir.c_str(), 0700);
        // The failed save left the earlier content untouched, without the element b that was added
        // in between.
        EXPECT_EQ(Read(target), std::string(kDecl) + "<a/>\r\n");
    }
    EXPECT_FALSE(x.Save(Path("no/such/folder.xml").c_str()));
    EXPECT_EQ(x.GetError(), "No such file or directory");
    EXPECT_FALSE(x.Save(m_dir.c_str()));
    // Neither failed save leaves anything in the folder besides doc.xml.
    EXPECT_EQ(FileCount(), 1u);
}

// The conversions of a whole file, as they were made byte by byte.
std::string SanitizedByteByByte(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t from = i;
        if (CString::DecodeUtf8(text.data(), text.size(), i) == CString::kBadUtf8) {
            out += '?';
            i = from + 1;
        } else {
            out.append(text, from, i - from);
        }
    }
    return out;
}

TEST_F(TXmlFile, Windows1252BytesConvertWhereverTheyStandInTheirRuns) {
    // Every byte above 0x7F after ASCII runs of 0 to 40 bytes, so that each
    // stands at every place of the eight-byte words the conversion reads by.
    std::string data;
    // The run length follows from the byte value: 0x80 is 128, and 128 % 41 puts five letters
    // before it, while 0xA4 (164) has none.
    for (int b = 0x80; b <= 0xFF; ++b) data += std::string(size_t(b % 41), 'x') + char(b);
    const std::string file = std::string(kDecl) + "<a>" + data + "</a>\r\n";
    Write(Path("w.xml"), file);
    CTXml x(Path("w.xml"));
    ASSERT_TRUE(x.IsWellFormed());
    x.FindElem("a");
    // FromAnsi supplies the expected UTF-8 text, so the loading of files must agree with the
    // conversion of strings.
    EXPECT_EQ(x.GetData(), CString::FromAnsi(data));
    ASSERT_TRUE(x.Save(Path("w2.xml").c_str()));
    EXPECT_EQ(Read(Path("w2.xml")), file);
}

TEST_F(TXmlFile, Utf8FilesKeepEveryValidSequenceWhereverItStands) {
    // Sequences of one to four bytes and malformed bytes after ASCII runs of 0
    // to 40 bytes; without a declaration the file is UTF-8.
    const char* pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\xFF", "\xC3", "\xE2\x82", "\x80",
                            "\xED\xA0\x80", "\xC0\xAF"};
    std::string data;
    // Each round joins the next run of letters to one of the nine pieces in turn. The last round,
    // k = 40, picks the lone "\xC3", so the data also ends in a sequence that is cut short.
    for (int k = 0; k < 41; ++k) data += std::string(size_t(k), 'y') + pieces[k % 9];
    Write(Path("u.xml"), "<a>" + data + "</a>");
    CTXml x(Path("u.xml"));
    x.FindElem("a");
    const std::string want = SanitizedByteByByte(data);
    EXPECT_EQ(x.GetData().str(), want);
    // A document of valid text is written as it stands; a malformed byte that
    // reached it some other way is written as "?".
    CTXml valid("<a>" + want + "</a>");
    ASSERT_TRUE(valid.Save(Path("v.xml").c_str()));
    EXPECT_EQ(Read(Path("v.xml")), "<a>" + want + "</a>");
    // Text handed to the constructor keeps its malformed bytes, so here it is Save that has to
    // replace them.
    CTXml damaged("<a>" + data + "</a>");
    ASSERT_TRUE(damaged.Save(Path("d.xml").c_str()));
    EXPECT_EQ(Read(Path("d.xml")), "<a>" + want + "</a>");
}

TEST_F(TXmlFile, AFileThatTellsNoSizeIsReadWhole) {
    // Files of /proc show the size 0 and are read on to their end.
    CString text, note;
    UINT flags = 0;
    // A reader that trusted the reported size would return an empty text here.
    ASSERT_TRUE(CTXml::ReadTextFile("/proc/self/status", text, &note, &flags));
    EXPECT_EQ(text.Left(5), "Name:");
    EXPECT_EQ(note.str(), std::to_string(text.GetLength()) + " bytes");
    // This line comes after the first one, so finding it shows that reading did not stop at the
    // start.
    EXPECT_NE(text.Find("\nPid:"), -1);
}

}  // namespace
