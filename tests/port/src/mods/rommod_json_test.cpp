// The manifest's JSON reader: its own dialect (no true, false or null; strings raw; numbers
// as strtod reads them) against the JSON parsing test corpus, and the edges of its grammar.
#include "mods/rommod_json.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tempdir.h"

namespace {

// Feeds texts to jpParseText and checks whether a value comes back and where reading stopped,
// first over a corpus of files and then over hand-written edges, string contents, nesting depth
// and key lookups. parse() gathers the outcome in a Parsed, copying the global jpTooDeep right
// after the call because the next parse sets it anew. The first letter of a corpus file's name
// gives the expected answer, and two sets name the files for which this reader decides the other
// way.
struct Parsed {
    bool ok;
    long stop;
    int tooDeep;
};

// With `keep` the caller owns the tree and must pass it to jpFree; a refused text stores null
// there. Without it the tree is freed here, and only the outcome survives.
Parsed parse(const std::string& text, jval** keep = nullptr) {
    // Starts at -1, which is no valid offset, so a refusal that failed to report its place would
    // be caught by the corpus test.
    long stop = -1;
    // The length is passed separately because some texts hold a zero byte, where c_str() alone
    // would seem to end.
    jval* v = jpParseText(text.c_str(), text.size(), &stop);
    Parsed p{v != nullptr, stop, jpTooDeep};
    if (keep) {
        *keep = v;
    } else {
        jpFree(v);
    }
    return p;
}

// Cases of the corpus the dialect decides the other way on purpose.
const std::set<std::string> kValidButRefused = {
    // true, false and null are not part of the dialect
    "y_array_false.json",
    "y_array_heterogeneous.json",
    "y_array_null.json",
    "y_array_with_several_null.json",
    "y_structure_lonely_false.json",
    "y_structure_lonely_null.json",
    "y_structure_lonely_true.json",
    "y_structure_true_in_array.json",
};
// A name in this set must be read, not merely may be: if the reader became stricter, the corpus
// test would fail just as it does when it becomes laxer.
const std::set<std::string> kInvalidButRead = {
    // numbers strtod takes
    "n_number_+1.json",
    "n_number_+Inf.json",
    "n_number_-01.json",
    "n_number_-2..json",
    "n_number_-NaN.json",
    "n_number_.2e-3.json",
    "n_number_0.e1.json",
    "n_number_2.e+3.json",
    "n_number_2.e-3.json",
    "n_number_2.e3.json",
    "n_number_Inf.json",
    "n_number_NaN.json",
    "n_number_hex_1_digit.json",
    "n_number_hex_2_digits.json",
    "n_number_infinity.json",
    "n_number_minus_infinity.json",
    "n_number_neg_int_starting_with_zero.json",
    "n_number_neg_real_without_int_part.json",
    "n_number_real_without_fractional_part.json",
    "n_number_starting_with_dot.json",
    "n_number_with_leading_zero.json",
    // strings are kept as written: raw control bytes and unknown escapes pass
    "n_string_1_surrogate_then_escape_u.json",
    "n_string_1_surrogate_then_escape_u1.json",
    "n_string_1_surrogate_then_escape_u1x.json",
    "n_string_escape_x.json",
    "n_string_escaped_ctrl_char_tab.json",
    "n_string_escaped_emoji.json",
    "n_string_incomplete_escaped_character.json",
    "n_string_incomplete_surrogate.json",
    "n_string_incomplete_surrogate_escape_invalid.json",
    "n_string_invalid-utf-8-in-escape.json",
    "n_string_invalid_backslash_esc.json",
    "n_string_invalid_unicode_escape.json",
    "n_string_invalid_utf8_after_escape.json",
    "n_string_unescaped_newline.json",
    "n_string_unescaped_tab.json",
    "n_string_unicode_CapitalU.json",
};

TEST(RommodJson, TheParsingCorpusIsReadAsTheDialectSays) {
    const std::string dir = TAMRO_JSON_CORPUS_DIR;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << "the JSON corpus is missing at " << dir << " (scripts/setup.sh installs it)";
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        // The letters mean must accept, must refuse, and left to the implementation. The test also
        // passes over "." and ".." and other stray entries.
        if (e->d_name[0] == 'y' || e->d_name[0] == 'n' || e->d_name[0] == 'i') {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    // readdir gives no fixed order, so sorting keeps the order of failures the same between runs.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 318u) << "an incomplete corpus proves nothing";
    int checked = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string text;
        ASSERT_TRUE(tst::readWhole(dir + "/" + name, text));
        const Parsed p = parse(text);
        if (name[0] == 'y') {
            // A valid file has to be read unless its name is listed as refused.
            EXPECT_EQ(p.ok, !kValidButRefused.count(name));
        } else if (name[0] == 'n') {
            // Files starting with i get no expected answer; for them only the stop offset of a
            // refusal is checked.
            EXPECT_EQ(p.ok, kInvalidButRead.count(name) != 0);
        }
        if (!p.ok) {
            EXPECT_GE(p.stop, 0);
            EXPECT_LE(p.stop, static_cast<long>(text.size())) << "the offset lies inside the text";
        }
        checked++;
    }
    EXPECT_EQ(checked, 318);
}

TEST(RommodJson, EdgesOfTheGrammar) {
    const struct {
        const char* what;
        // A std::string, since two of the cases contain a zero byte and are built with an explicit
        // length that counts it.
        std::string text;
        bool ok;
        long stop; // -1: not checked
    } cases[] = {
        {"empty object", "{}", true, 2},
        {"members keep their order", "{\"a\":1,\"b\":[2,3]}", true, -1},
        {"trailing comma in an object", "{\"a\":1,}", false, 7},
        {"trailing comma in an array", "[1,]", false, 3},
        {"true", "[true]", false, 1},
        {"null", "{\"a\":null}", false, 5},
        {"a comment", "{} // note", false, 3},
        {"text after the value", "{}x", false, 2},
        {"whitespace after the value", "{} \t\r\n", true, 6},
        {"a zero byte inside the text", std::string("{}\0 ", 4), false, 2},
        {"a zero byte inside a string", std::string("[\"a\0b\"]", 7), false, -1},
        {"unterminated string", "[\"abc", false, -1},
        {"missing colon", "{\"a\" 1}", false, -1},
        {"nothing", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.ok);
        if (c.stop >= 0) {
            // The offset counts from 0 and names the first byte that could not be used: in
            // {"a":1,} that is 7, the closing brace after the comma. For a text that is read it is
            // the end, with trailing whitespace included, so two braces and four blanks give 6.
            EXPECT_EQ(p.stop, c.stop);
        }
    }
}

TEST(RommodJson, StringsAreKeptExactlyAsWritten) {
    jval* v = nullptr;
    // a, backslash, double quote, b: four characters, the backslash kept.
    ASSERT_TRUE(parse("[\"a\\\"b\", \"x\\ny\"]", &v).ok);
    // Stops the test on a wrong count, because the lines below index both children.
    ASSERT_EQ(v->nchild, 2);
    EXPECT_STREQ(v->child[0]->str, "a\\\"b");
    EXPECT_EQ(strlen(v->child[0]->str), 4u);
    // The C++ literal stands for x, backslash, n, y: the escape is not turned into a newline.
    EXPECT_STREQ(v->child[1]->str, "x\\ny");
    jpFree(v);
}

TEST(RommodJson, NestingStopsPastSixtyFour) {
    // Builds n opening brackets and then n closing ones, so nested(2) is [[]].
    const auto nested = [](int n) {
        return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
    };
    EXPECT_TRUE(parse(nested(64)).ok);
    const Parsed deep = parse(nested(65));
    EXPECT_FALSE(deep.ok);
    // The flag tells a refusal for depth apart from one for bad syntax.
    EXPECT_EQ(deep.tooDeep, 1);
    // The parse before this one left the flag at 1, so this shows that each parse clears it.
    EXPECT_EQ(parse(nested(64)).tooDeep, 0);
}

TEST(RommodJson, LookupsFindTheFirstOfDuplicateKeys) {
    jval* v = nullptr;
    ASSERT_TRUE(parse("{\"k\":\"one\",\"k\":\"two\",\"n\":2.5}", &v).ok);
    ASSERT_NE(jpGet(v, "k"), nullptr);
    EXPECT_STREQ(jpGet(v, "k")->str, "one");
    EXPECT_EQ(jpGet(v, "n")->num, 2.5);
    EXPECT_EQ(jpGet(v, "none"), nullptr);
    EXPECT_EQ(jpGet(jpGet(v, "n"), "k"), nullptr) << "a number has no members";
    // jpDupField returns a copy of the string that the caller releases with free(), apart from the
    // tree that jpFree releases.
    char* dup = jpDupField(v, "k");
    EXPECT_STREQ(dup, "one");
    free(dup);
    // The key exists but holds a number, and only strings are copied, so the result is null.
    EXPECT_EQ(jpDupField(v, "n"), nullptr);
    jpFree(v);
}

} // namespace
