/*
 * Tests xmlflat::Flatten, which turns markup text into a table of "PATH value" lines and reports
 * errors through a callback, and xmlflat::Lookup, which reads a value back from such a table by
 * its path. A parameterized table of cases pins the grammar case by case. Separate tests cover
 * reference decoding, appending to an existing table, the length bounds and the step bound. The
 * remaining tests cover Lookup's matching rules and many mutated texts. FlattenText is the common
 * wrapper that gathers both outputs of one call.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "shell/xmlflat.h"
#include "support/mutator.h"

namespace {

using Lines = std::vector<std::string>;

// Both outputs of one Flatten call: the table lines, and the error messages in the order the
// callback reported them.
struct Flattened {
    Lines table;
    Lines errors;
};

// The lambda appends each reported error; with no mode argument, references stay undecoded, as the
// raw texts in ReferencesAreReadOnlyWhenAskedFor show.
Flattened FlattenText(const std::string& text) {
    Flattened out;
    xmlflat::Flatten(text, out.table, [&](const std::string& e) { out.errors.push_back(e); });
    return out;
}

// One row of the table: a description, the input text, and the exact lines and errors expected.
struct FlattenCase {
    const char* what;
    std::string text;
    Lines table;
    Lines errors;
};

// googletest finds this overload when it prints a parameter, so a failing case is named by its
// description instead of a byte dump.
void PrintTo(const FlattenCase& c, std::ostream* os) {
    *os << c.what;
}

class FlattenTable : public testing::TestWithParam<FlattenCase> {};

// Both vectors are compared whole, so the order and the count of lines and errors both matter.
TEST_P(FlattenTable, GivesTheLinesAndErrors) {
    const FlattenCase& c = GetParam();
    const Flattened got = FlattenText(c.text);
    EXPECT_EQ(got.table, c.table) << c.what;
    EXPECT_EQ(got.errors, c.errors) << c.what;
}

// Several rows pin behaviour that differs from standard XML. A comment ends at its first ">"
// unless it directly follows a "?>", a declaration or another comment. A wrong close tag logs one
// error and leaves the path unchanged. An unterminated quote logs an error, while an unterminated
// comment or processing instruction ends the input silently.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlattenTable,
    testing::Values(
        FlattenCase{"nested elements, names upper-cased, values kept, blanks trimmed",
                    "<SplashScreen>\r\n <Bitmap>splash.jpg</Bitmap>\r\n <SHOW>true</SHOW>\r\n"
                    "</SplashScreen>\r\n<TITLE> Kavera  \t</TITLE>\r\n",
                    {"SPLASHSCREEN/BITMAP splash.jpg", "SPLASHSCREEN/SHOW true", "TITLE Kavera"},
                    {}},
        FlattenCase{"blanks inside a text stay", "<A>a  b</A>", {"A a  b"}, {}},
        FlattenCase{"declaration and processing instruction are skipped",
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<A>1</A>",
                    {"A 1"},
                    {}},
        FlattenCase{"text around a comment gives two lines",
                    "<A>one<!-- note -->two</A>",
                    {"A one", "A two"},
                    {}},
        FlattenCase{"a comment ends at its first \">\"",
                    "<A>x<!-- a > b -->y</A>",
                    {"A x", "A b --", "A y"},
                    {}},
        FlattenCase{"a comment right after a processing instruction is skipped to -->",
                    "<?xml version=\"1.0\"?><!-- c > d --><A>1</A>",
                    {"A 1"},
                    {}},
        FlattenCase{"a comment right after a declaration or another comment too",
                    "<!DOCTYPE x><!-- c > d --><!-- e > f --><A>1</A>",
                    {"A 1"},
                    {}},
        FlattenCase{"quoted, unquoted attributes and text",
                    "<A x=\"1\" y=2>t</A><B>b</B>",
                    {"A/X 1", "A/Y 2", "A t", "B b"},
                    {}},
        FlattenCase{"empty element with an attribute closes both",
                    "<A x='say \"hi\"'/><B>b</B>",
                    {"A/X say \"hi\"", "B b"},
                    {}},
        FlattenCase{"attribute without \"=\" keeps its segment until the tag ends",
                    "<A x y=\"1\">t</A>",
                    {"A/X/Y 1", "A t"},
                    {}},
        FlattenCase{"element value after \"=\"", "<A=\"v\"><B>b</B></A>", {"A v", "A/B b"}, {}},
        FlattenCase{"CDATA is taken as it is", "<A><![CDATA[<x> & \"y]]></A>", {"A <x> & \"y"}, {}},
        FlattenCase{"a double-quoted run holds markup",
                    "<A>say \"a<b>c\" now</A>",
                    {"A say \"a<b>c\" now"},
                    {}},
        FlattenCase{"a text in quotes loses them", "<A>\"q\"</A>", {"A q"}, {}},
        FlattenCase{"same path twice gives two lines", "<A>1</A><A>2</A>", {"A 1", "A 2"}, {}},
        FlattenCase{
            "top-level text starts with the blank", "hello <A>x</A>", {" hello", "A x"}, {}},
        FlattenCase{"elements without text give no line", "<S></S><E/><F />", {}, {}},
        FlattenCase{"an empty close tag closes the last name read",
                    "<A><B>x</>y</A>",
                    {"A/B x", "A y"},
                    {}},
        FlattenCase{"close tags in the wrong order: one error each, path kept",
                    "<A><B>x</A></A></B><C>c</C>",
                    {"A/B x", "A/C c"},
                    {"A not last token in A/B", "A not last token in A/B"}},
        FlattenCase{"a close tag with nothing open is an error",
                    "</A><B>b</B>",
                    {"B b"},
                    {"A not last token in "}},
        FlattenCase{"unterminated comment ends the text", "<A>x</A><!-- B y /B", {"A x"}, {}},
        FlattenCase{"unterminated processing instruction ends the text",
                    "<A>x</A><? <B>y</B> ?",
                    {"A x"},
                    {}},
        FlattenCase{"unterminated quoted value runs to the end",
                    "<A x=\"abc",
                    {"A/X abc"},
                    {"Unterminated quoted value in A/X"}},
        FlattenCase{"unterminated CDATA runs to the end", "<A><![CDATA[abc", {"A abc"}, {}},
        FlattenCase{"unterminated double-quoted run",
                    "<A>x\"abc",
                    {"A x\"abc"},
                    {"Unterminated quoted value in A"}},
        FlattenCase{"a stray slash is stepped over", "<A / /x>t</A>", {"A t"}, {}}));

// Decode turns only the five named references into characters, and each only once: "&amp;lt;"
// gives "&lt;", not "<". A bare "&", "&nbsp;" and "&amp" without a semicolon stay as written.
// CDATA is never decoded, and a top-level CDATA gives a line with an empty path, " &lt;".
TEST(Flatten, ReferencesAreReadOnlyWhenAskedFor) {
    const std::string text =
        "<A>&lt;/A&gt;&amp;lt; &quot;q&apos; & &nbsp; &amp</A><B x=\"&gt;\" y=&lt;/>"
        "<![CDATA[&lt;]]>";
    Lines decoded;
    // The error callback may be nullptr here; no errors are expected anyway.
    xmlflat::Flatten(text, decoded, nullptr, xmlflat::References::Decode);
    // The five references become their characters; any other "&" and CDATA stay as they are.
    EXPECT_EQ(decoded, (Lines{"A </A>&lt; \"q' & &nbsp; &amp", "B/X >", "B/Y <", " &lt;"}));
    // Settings and location files are read byte for byte, as before.
    EXPECT_EQ(FlattenText(text).table, (Lines{"A &lt;/A&gt;&amp;lt; &quot;q&apos; & &nbsp; &amp",
                                              "B/X &gt;", "B/Y &lt;", " &lt;"}));
}

// Flatten pushes onto the vector it is given rather than replacing it, so several texts can be
// read into one table.
TEST(Flatten, AppendsToTheTable) {
    Lines table = {"OLD 1"};
    xmlflat::Flatten("<A>2</A>", table, nullptr);
    EXPECT_EQ(table, (Lines{"OLD 1", "A 2"}));
}

// A 300-character name is cut to kMaxName and upper-cased without any error; the value after the
// blank is untouched.
TEST(Flatten, CutsNamesPathsAndValuesAtTheirBounds) {
    const std::string longName(300, 'n');
    auto got = FlattenText("<" + longName + ">v</" + longName + ">");
    ASSERT_EQ(got.table.size(), 1u);
    EXPECT_EQ(got.table[0], std::string(xmlflat::kMaxName, 'N') + " v");
    EXPECT_TRUE(got.errors.empty());

    got = FlattenText("<A>" + std::string(20000, 't') + "</A><B x=\"" + std::string(70000, 'q') +
                      "\"><![CDATA[" + std::string(5000, 'c') + "]]></B>");
    ASSERT_EQ(got.table.size(), 3u);
    // The 2 is "A" and the blank in front of the cut text; the 4 on the next line is "B/X" and its
    // blank.
    EXPECT_EQ(got.table[0].size(), 2 + xmlflat::kMaxText);
    EXPECT_EQ(got.table[1].size(), 4 + xmlflat::kMaxAttributeValue);
    EXPECT_EQ(got.table[2].size(), 2 + xmlflat::kMaxCData);

    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<ABCDEFGHIJ>";
    got = FlattenText(deep + "t");
    ASSERT_EQ(got.table.size(), 1u);
    // 2000 nested names give a path of exactly kMaxPath characters, then the blank and "t".
    EXPECT_EQ(got.table[0].size(), xmlflat::kMaxPath + 2);
}

TEST(Flatten, StopsAfterTheStepBound) {
    // Each empty element is one step; the element B and its text take two more.
    auto flatten = [](int emptyElements) {
        std::string text;
        for (int i = 0; i < emptyElements; ++i) text += "<A/>";
        return FlattenText(text + "<B>x</B>").table;
    };
    // kMaxSteps - 2 empty elements plus B's two steps make exactly kMaxSteps, so B's line is still
    // written; one more empty element puts B's text past the bound, and nothing from it appears.
    EXPECT_EQ(flatten(xmlflat::kMaxSteps - 2), (Lines{"B x"}));
    EXPECT_EQ(flatten(xmlflat::kMaxSteps - 1), Lines{});
}

// Lookup matches the whole path before the first blank, case-sensitively. "title" and "A" (only a
// prefix of "A/B") fail and leave value as it was. "TITLEBAR" is not taken for "TITLE", and the
// first of two TITLE rows wins. The value is everything after the first blank, so "EMPTY " gives
// "" and "A/B x y" gives "x y".
TEST(Lookup, FirstExactCaseSensitiveMatch) {
    const Lines table = {"TITLEBAR no", "TITLE first", "TITLE second", "EMPTY ", "A/B x y"};
    std::string value = "kept";
    EXPECT_FALSE(xmlflat::Lookup(table, "title", value));
    EXPECT_FALSE(xmlflat::Lookup(table, "MISSING", value));
    EXPECT_FALSE(xmlflat::Lookup(table, "A", value));
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(xmlflat::Lookup(table, "TITLE", value));
    EXPECT_EQ(value, "first");
    EXPECT_TRUE(xmlflat::Lookup(table, "EMPTY", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(xmlflat::Lookup(table, "A/B", value));
    EXPECT_EQ(value, "x y");
}

// Damaged files of every kind must neither crash nor read outside the text (the sanitized build
// runs this too).
TEST(Flatten, SurvivesMutatedTexts) {
    // One seed is a location-style text with CR LF and tabs. The other is compact, with a
    // declaration, attributes in three quoting styles, CDATA holding "]]", and a DOCTYPE in the
    // middle.
    std::vector<std::string> seeds = {
        "<LOCATION>\r\n\t<TITLE>Depot <north></TITLE>\r\n\t<AVAILABLE_DISPLAY>\r\n\t\t<NAME>\r\n"
        "\t\t\tNONE\r\n\t\t</NAME>\r\n\t\t<WIDTH>\r\n\t\t\t128\r\n\t\t</WIDTH>\r\n"
        "\t</AVAILABLE_DISPLAY>\r\n\t<DISPLAY>\r\n\t\t<ADDRESS>\r\n\t\t\t0A\r\n\t\t</ADDRESS>\r\n"
        "\t\t<SERIAL_PORT>\r\n\t\t\tCOM1\r\n\t\t</SERIAL_PORT>\r\n\t</DISPLAY>\r\n</LOCATION>\r\n",
        "<?xml version=\"1.0\"?><A name=\"Depot\" id=7><B type='A' x=\"1\" y=2/>"
        "<B><NAME>\"North <gate>\"</NAME><NOTE><![CDATA[a]]b]]></NOTE><FLAG z/></B>"
        "<!DOCTYPE q></A>"};
    // The files the program ships.
    for (const char* name : {"settings.txt", "default.dat"}) {
        // The shipped files are read whole in binary mode so CR LF survive; an empty result means
        // the file was not read, and the test fails.
        std::ifstream in(std::string(KAVERA_SOURCE_DIR) + "/runtime/images/" + name,
                         std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(seeds.back().empty()) << name;
    }
    // The string is built with an explicit length so the embedded NUL belongs to the alphabet;
    // sizeof raw - 1 drops only the terminating NUL.
    const char raw[] = "<>/=\"'!?-[]CDAT xX\r\n\t\0\xff";
    const std::string alphabet(raw, sizeof raw - 1);
    Mutator mutator(20261212, alphabet);
    // The 5000 rounds take the seeds in turn (round % seeds.size()), so every seed is mutated many
    // times.
    for (int round = 0; round < 5000; ++round) {
        const std::string text = mutator.Mutate(seeds[round % seeds.size()]);
        const Flattened got = FlattenText(text);
        // Every line must hold a blank, and the path before it must be no longer than kMaxPath; a
        // crash or an out-of-bounds read fails the run itself.
        for (const std::string& line : got.table) {
            const size_t blank = line.find(' ');
            ASSERT_NE(blank, std::string::npos) << text;
            ASSERT_LE(blank, xmlflat::kMaxPath) << text;
        }
    }
}

}  // namespace
