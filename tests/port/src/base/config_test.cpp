// The configuration registry and its INI file. Every test runs in its own process, but the
// registry is process-wide and other modules register keys from static initialisers too, so
// the keys registered here have section names no module uses and checks on the written
// file look only at those sections.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/config.h"
#include "fixtures.h"
#include "process.h"
#include "tempdir.h"

namespace {

// Two lines, both starting with "#", and no blank line at the end: the blank line seen in the file
// belongs to the section after it. CommentsAndUnknownKeysAreGoneOnceWritten counts exactly these
// two "#" in a written file, so a third header line must change that count too.
const char* const kHeader = "# Quillfern Vex PC port config. Edit while the game is closed;\n"
                            "# rewritten (comments dropped) on a clean exit.\n";

// Runs the tests in a fresh folder with a "data" folder, where "$S/" resolves. What the log
// printed is what standard error got: without an open log file every line is written there
// before the call returns.
class ConfigFile : public ::testing::Test {
  protected:
    // The settings path is relative, so moving into the temporary folder is what points
    // configLoad() and configSave() at this test's own file. The old folder is noted before the
    // move because TearDown() needs it. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd_ = cwd;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        ASSERT_EQ(mkdir("data", 0777), 0);
    }
    // Runs while dir_ still exists: the fixture's members are destroyed after TearDown(), so the
    // process has left the folder by then.
    void TearDown() override { ASSERT_EQ(chdir(oldCwd_.c_str()), 0); }

    // Reads the file anew at each call, so a check after a save sees what that save wrote.
    static std::string ini() { return tst::readFile("data/tamro.ini"); }
    // ASSERT_TRUE returns from this helper only; after a failed write the test is marked failed
    // but goes on.
    static void setIni(const std::string& text) { ASSERT_TRUE(tst::writeFile("data/tamro.ini", text)); }

    tst::TempDir dir_;
    std::string oldCwd_;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the lookup
// fails, the odd start value comes back and the caller's comparison most likely fails as well.
double valueOf(const char* key) {
    double v = -12345.0;
    EXPECT_EQ(configGetValue(key, &v), 1) << key;
    return v;
}

// The header, then only the named sections, in the order the file has them.
std::string onlySections(const std::string& text, const std::set<std::string>& names) {
    // Sections are found by "\n[", so each block starts with its own blank line and the header
    // keeps its final newline; the pieces joined again match the file byte for byte. With no
    // section at all, substr(0, npos) gives the whole text.
    size_t first = text.find("\n[");
    std::string out = text.substr(0, first);
    while (first != std::string::npos) {
        size_t next = text.find("\n[", first + 1);
        std::string block = text.substr(first, next == std::string::npos ? std::string::npos : next - first);
        // The name starts at index 2, after the newline and the bracket. For "\n[Wb]\n" the
        // closing bracket is at 4, so substr(2, 2) gives "Wb". Names are compared with their case.
        size_t close = block.find(']');
        if (names.count(block.substr(2, close - 2)))
            out += block;
        first = next;
    }
    return out;
}

// Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa".
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// ---- grammar ---------------------------------------------------------------------------

int g_gvFps = 60;
char g_giFire[32] = "none";
char g_gsName[32] = "none";

// Every row writes a whole file, loads it and compares all three keys, so a value that lands in
// the wrong key shows up as well as one that is lost.
TEST_F(ConfigFile, LinesAreReadByTheFileGrammar) {
    // The range 0 to 1000 lets both 144 and 14 through unclamped, so the number read shows exactly
    // which digits reached the key.
    configRegisterInt("Gv.FpsCap", &g_gvFps, 0, 1000);
    configRegisterString("Gi.Bind.Fire", g_giFire, sizeof g_giFire);
    configRegisterString("Gs.Name", g_gsName, sizeof g_gsName);

    // Sized for the 511-byte limit: "Gv.FpsCap=" is 10 bytes, and 10 + 498 + 3 digits make 511.
    // With four digits the line has 512 bytes: the first 511 end in "014", which reads as 14, and
    // the last "4" becomes a line without "=" that is ignored.
    const std::string pad498(498, '0');
    struct Case {
        const char* what;
        std::string text;
        int fps;
        const char* fire;
        const char* name;
        int unknown;
    } cases[] = {
        {"section then key", "[Gv]\nFpsCap = 144\n", 144, "none", "none", 0},
        {"dotted key inside another section", "[Ga]\nGv.FpsCap=144\n", 144, "none", "none", 0},
        {"case-insensitive", "[gV]\nfpsCAP = 144\n", 144, "none", "none", 0},
        {"dotted key without section", "gv.fpscap = 144\n", 144, "none", "none", 0},
        {"blanks, tabs and CR trimmed", "  \t[ Gv ]\t \r\n\t FpsCap\t=\t144 \t\r\n", 144, "none", "none", 0},
        {"comments", "[Gv]\n# FpsCap = 144\n; FpsCap = 145\n  # FpsCap = 146\n", 60, "none", "none", 0},
        {"[ without ] keeps the section", "[Gv]\n[Gs\nFpsCap = 144\n", 144, "none", "none", 0},
        {"line without =", "[Gv]\nFpsCap 144\n", 60, "none", "none", 0},
        {"value after the first =", "[Gs]\nName = a = b\n", 60, "none", "a = b", 0},
        {"dotted section", "[Gi.Bind]\nFire = Mouse1\n", 60, "Mouse1", "none", 0},
        {"a dot ignores the section", "[Gi]\nBind.Fire = Mouse1\n", 60, "none", "none", 1},
        {"key before any section", "FpsCap = 144\n", 60, "none", "none", 1},
        {"empty section", "[Gv]\n[]\nFpsCap = 144\n", 60, "none", "none", 1},
        {"empty value", "[Gs]\nName =\n", 60, "none", "", 0},
        {"a 511-byte line is whole", "Gv.FpsCap=" + pad498 + "144\n", 144, "none", "none", 0},
        {"a longer line goes on as the next line", "Gv.FpsCap=" + pad498 + "0144\n", 14, "none", "none", 0},
        {"the rest of a long comment is a line", "#" + std::string(510, 'x') + "Gs.Name = tail\n", 60, "none",
         "tail", 0},
    };
    // The three variables are set back by hand for each row, so an expected 60 or "none" means
    // that this load left the key alone, whatever the row before it stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_gvFps = 60;
        strcpy(g_giFire, "none");
        strcpy(g_gsName, "none");
        setIni(c.text);
        // These files lack most registered keys, so the load also writes the completed file at
        // once. That is why a row cannot build on the file of the row before.
        tst::stderrOf([] { configLoad(); });
        EXPECT_EQ(g_gvFps, c.fps);
        EXPECT_STREQ(g_giFire, c.fire);
        EXPECT_STREQ(g_gsName, c.name);
        EXPECT_EQ(configUnknownKeyCount(), c.unknown);
        // Works as a test for "was in the file" because no row gives FpsCap a live value of 60: a
        // row that expects 60 has no line that reaches the key.
        EXPECT_EQ(configIntKeyWasLoaded("Gv.FpsCap"), c.fps != 60 ? 1 : 0);
    }
}

// ---- values and ranges ------------------------------------------------------------------

int g_ciFlag = 1, g_ciRange = 15, g_ciFree = 5;
unsigned g_cuFree = 9, g_cuRange = 7;
float g_cfRange = 1.0f, g_cfFree = 2.5f;

void registerValueKeys() {
    configRegisterInt("Ci.Flag", &g_ciFlag, 0, 1);
    configRegisterInt("Ci.Range", &g_ciRange, 10, 20);
    configRegisterInt("Ci.Free", &g_ciFree, 0, 0);
    configRegisterUInt("Cu.Free", &g_cuFree, 0, 0);
    configRegisterUInt("Cu.Range", &g_cuRange, 5, 10);
    configRegisterFloat("Cf.Range", &g_cfRange, 0.5f, 2.0f);
    configRegisterFloat("Cf.Free", &g_cfFree, 3.0f, 3.0f);
}

// Must give the same values as the definitions above: the expected warnings quote them, such as
// "15 is used" for Ci.Range and "2.5 is used" for Cf.Free.
void resetValueKeys() {
    g_ciFlag = 1, g_ciRange = 15, g_ciFree = 5;
    g_cuFree = 9, g_cuRange = 7;
    g_cfRange = 1.0f, g_cfFree = 2.5f;
}

// A number out of range is accepted and moved to the nearer bound, which is not the same as being
// refused: with 10 to 20, 25 gives 20 and -5 gives 10. Where a key has no range, the limits of its
// C type take that place, so -5 in an unsigned key gives 0.
TEST_F(ConfigFile, LoadedNumbersAreClampedToTheirRange) {
    registerValueKeys();
    struct Case {
        const char* key;
        const char* text;
        double expected;
    } cases[] = {
        {"Ci.Flag", "7", 1},
        {"Ci.Flag", "-3", 0},
        {"Ci.Flag", "\t+1", 1},
        {"Ci.Flag", "0", 0},
        {"Ci.Range", "25", 20},
        {"Ci.Range", "-5", 10},
        {"Ci.Free", "-3", -3},
        {"Ci.Free", "007", 7},
        // Numbers past 32 bits stop at the type's end rather than wrap to the other sign.
        {"Ci.Free", "99999999999", INT_MAX},
        {"Ci.Free", "-99999999999", INT_MIN},
        {"Cu.Free", "-5", 0},
        {"Cu.Free", "4000000000", 4000000000.0},
        {"Cu.Free", "99999999999", UINT_MAX},
        {"Cu.Range", "-5", 5},
        {"Cu.Range", "12", 10},
        {"Cf.Range", "1.25", 1.25},
        {"Cf.Range", "3.5", 2},
        {"Cf.Range", "-1", 0.5},
        {"Cf.Range", ".75", 0.75},
        {"Cf.Range", "2.", 2},
        {"Cf.Free", " 1.5e1", 15},
        {"Cf.Free", "-7.25", -7.25},
        {"Cf.Free", "+25E-1", 2.5},
        // A comment may follow a number on its line.
        {"Ci.Free", "12 ; my note", 12},
        {"Cf.Free", "0.5\t# half", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        resetValueKeys();
        setIni(std::string(c.key) + " = " + c.text + "\n");
        const std::string log = tst::stderrOf([] { configLoad(); });
        // Exact comparison holds here: the expected fractions, such as 0.5, 0.75 and 1.25, are
        // exact in binary, and a double holds every 32-bit integer.
        EXPECT_EQ(valueOf(c.key), c.expected);
        // Needed beside the value check, since some rows expect what the key already held: Ci.Flag
        // starts at 1 and "7" clamps to 1, so only the missing warning shows that the number was
        // taken.
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }
}

// A value that is no number of its key's kind is refused: one warning names the key and the
// value, the key keeps what it held, and the file keeps the line as the user wrote it, so a
// typo is neither read as 0 nor replaced by a value nobody wrote.
TEST_F(ConfigFile, ValuesThatAreNoNumbersAreRefusedAndKeptAsWritten) {
    registerValueKeys();
    struct Case {
        const char* key;
        const char* text;
        const char* warning; // after "[WARN ] config: "
    } cases[] = {
        {"Ci.Flag", "abc",
         "Ci.Flag = 'abc' is not a whole number (0 to 1): refused, 1 is used and the line is kept as "
         "written"},
        {"Ci.Flag", "true",
         "Ci.Flag = 'true' is not a whole number (0 to 1): refused, 1 is used and the line is kept as "
         "written"},
        {"Ci.Range", "12x",
         "Ci.Range = '12x' is not a whole number (10 to 20): refused, 15 is used and the line is kept as "
         "written"},
        {"Ci.Range", "- 5",
         "Ci.Range = '- 5' is not a whole number (10 to 20): refused, 15 is used and the line is kept as "
         "written"},
        {"Ci.Free", "1.9",
         "Ci.Free = '1.9' is not a whole number: refused, 5 is used and the line is kept as written"},
        {"Ci.Free", "0x10",
         "Ci.Free = '0x10' is not a whole number: refused, 5 is used and the line is kept as written"},
        {"Ci.Free", "",
         "Ci.Free = '' is not a whole number: refused, 5 is used and the line is kept as written"},
        {"Ci.Free", "1 2",
         "Ci.Free = '1 2' is not a whole number: refused, 5 is used and the line is kept as written"},
        {"Cu.Free", "lots",
         "Cu.Free = 'lots' is not a whole number: refused, 9 is used and the line is kept as written"},
        {"Cu.Range", "+",
         "Cu.Range = '+' is not a whole number (5 to 10): refused, 7 is used and the line is kept as "
         "written"},
        {"Cf.Range", "abc",
         "Cf.Range = 'abc' is not a number (0.5 to 2): refused, 1 is used and the line is kept as written"},
        {"Cf.Range", "1,5",
         "Cf.Range = '1,5' is not a number (0.5 to 2): refused, 1 is used and the line is kept as written"},
        {"Cf.Free", "-7.25xyz",
         "Cf.Free = '-7.25xyz' is not a number: refused, 2.5 is used and the line is kept as written"},
        {"Cf.Free", "nan",
         "Cf.Free = 'nan' is not a number: refused, 2.5 is used and the line is kept as written"},
        {"Cf.Free", "inf",
         "Cf.Free = 'inf' is not a number: refused, 2.5 is used and the line is kept as written"},
        {"Cf.Free", "0x1p3",
         "Cf.Free = '0x1p3' is not a number: refused, 2.5 is used and the line is kept as written"},
        {"Cf.Free", "1e",
         "Cf.Free = '1e' is not a number: refused, 2.5 is used and the line is kept as written"},
        {"Cf.Free", ".",
         "Cf.Free = '.' is not a number: refused, 2.5 is used and the line is kept as written"},
        // The log shows a damaged value escaped; the file gets its bytes back.
        {"Ci.Free", "\x1b[2J",
         "Ci.Free = '\\x1B[2J' is not a whole number: refused, 5 is used and the line is kept "
         "as written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        resetValueKeys();
        // Taken before the load, so the later checks compare with what the key held and not with a
        // number repeated in the table.
        const double before = valueOf(c.key);
        // Splits the key at its first dot, so "Ci.Flag" gives the name "Flag" here and the section
        // "Ci" on the next line, where the string is built from a begin and an end pointer.
        const std::string name = strchr(c.key, '.') + 1;
        const std::string section = std::string(c.key, strchr(c.key, '.'));
        // The two blanks after the value are there to be trimmed: the saved line is expected
        // without them. An empty value is still expected as "Free = " with the blank after the
        // equals sign.
        setIni("[" + section + "]\n" + name + " = " + c.text + "  \n");
        std::string log = tst::stderrOf([] { configLoad(); });
        EXPECT_EQ(valueOf(c.key), before);
        // The search text ends with a newline, so the warning must match to its last word. The
        // count of "refused" that follows makes sure no other key was refused in the same load.
        EXPECT_EQ(countOf(log, "[WARN ] config: " + std::string(c.warning) + "\n"), 1) << log;
        EXPECT_EQ(countOf(log, "refused"), 1) << log;

        tst::stderrOf([] { configSave(); });
        const std::string line = "\n" + name + " = " + c.text + "\n";
        // The kept line must go in with the other keys of its section; a second header of the same
        // name would show here as a count of 2.
        EXPECT_EQ(countOf(ini(), "\n[" + section + "]\n"), 1) << ini();
        // Looks for the user's text, raw bytes included, where a writer that only printed the
        // variable would give "Flag = 1".
        EXPECT_NE(ini().find(line), std::string::npos) << ini();
        // Read again, the line is refused again and the key still holds what it held.
        log = tst::stderrOf([] { configLoad(); });
        EXPECT_EQ(valueOf(c.key), before);
        EXPECT_EQ(countOf(log, "[WARN ] config: " + std::string(c.warning) + "\n"), 1) << log;
    }
}

int g_rvCap = -1;

// Once the key is given a value, by the options overlay through the registry or by its own
// module, that value is what the file gets.
TEST_F(ConfigFile, ARefusedLineGivesWayToAValueSetSince) {
    // The lower bound of -1 matters: the row that sets the key to the value it held would
    // otherwise be clamped to something else.
    configRegisterInt("Rv.Cap", &g_rvCap, -1, 1000);
    struct Case {
        const char* what;
        // Runs between the load and the save. A lambda without captures converts to this plain
        // function pointer, so the rows reach the key only through the registry or the global
        // variable.
        void (*change)();
        const char* written;
    } cases[] = {
        {"nothing changed", [] {}, "\n[Rv]\nCap = abc\n"},
        {"the overlay sets a value", [] { configSetValue("Rv.Cap", 144); }, "\n[Rv]\nCap = 144\n"},
        {"the overlay sets the value it held", [] { configSetValue("Rv.Cap", -1); }, "\n[Rv]\nCap = -1\n"},
        {"its module changes it", [] { g_rvCap = 60; }, "\n[Rv]\nCap = 60\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_rvCap = -1;
        setIni("[Rv]\nCap = abc\n");
        tst::stderrOf([] { configLoad(); });
        EXPECT_EQ(g_rvCap, -1);
        // The rows need two different signs of change. Setting -1 over a held -1 leaves the
        // variable as it was, so the registry has to note the call itself; a module that writes 60
        // straight into g_rvCap makes no call, so the value has to be compared when saving.
        c.change();
        tst::stderrOf([] { configSave(); });
        EXPECT_NE(ini().find(c.written), std::string::npos) << ini();
    }

    // A later line of the key with a number takes its place.
    setIni("[Rv]\nCap = abc\nCap = 30\n");
    const std::string log = tst::stderrOf([] { configLoad(); });
    EXPECT_EQ(g_rvCap, 30);
    // The bad line is reported even though a later line of the same key wins; the save then writes
    // 30 and the kept text is gone.
    EXPECT_NE(log.find("'abc' is not a whole number"), std::string::npos) << log;
    tst::stderrOf([] { configSave(); });
    EXPECT_NE(ini().find("\n[Rv]\nCap = 30\n"), std::string::npos) << ini();
}

TEST_F(ConfigFile, StringsAreCutToTheirBuffer) {
    // Static because the registry is process-wide and writes through the registered address at any
    // later load, which may come after this function has returned.
    static char buf[24];
    // Fills the buffer with a mark before the default goes in. Only 16 of the 24 bytes are
    // registered, so the last 8 must still be "G" after the load; the value is cut to 15 letters,
    // a to o, plus the terminating zero.
    memset(buf, 'G', sizeof buf);
    strcpy(buf, "default");
    configRegisterString("Cs.Short", buf, 16);

    setIni("[Cs]\nShort = abcdefghijklmnopqrstuvwxyz\n");
    tst::stderrOf([] { configLoad(); });
    EXPECT_STREQ(buf, "abcdefghijklmno");
    EXPECT_EQ(std::string(buf + 16, 8), "GGGGGGGG"); // nothing past the registered size
}

int g_svInt, g_svRange;
unsigned g_svUInt, g_svURange = 7;
float g_svFloat;
char g_svStr[8];

// Rounds to the nearest whole number with halves away from zero, then limits the result: 2.5 gives
// 3, -2.5 gives -3, -99.6 gives -100. Numbers too large for the type stop at its end, so 1e20
// gives INT_MAX, and a negative number in an unsigned key gives 0. Float keys are limited but not
// rounded.
TEST(ConfigRegistry, SetValueRoundsAndClamps) {
    configRegisterInt("Sv.Int", &g_svInt, 0, 0);
    configRegisterInt("Sv.Range", &g_svRange, -100, 100);
    configRegisterUInt("Sv.UInt", &g_svUInt, 0, 0);
    configRegisterUInt("Sv.URange", &g_svURange, 5, 10);
    configRegisterFloat("Sv.Float", &g_svFloat, 0.0f, 1.0f);
    configRegisterString("Sv.Str", g_svStr, sizeof g_svStr);

    struct Case {
        const char* key;
        double v;
        double expected;
    } cases[] = {
        {"Sv.Int", 2.5, 3},         {"Sv.Int", -2.5, -3},    {"Sv.Int", 2.49, 2},
        {"Sv.Int", -0.4, 0},        {"sv.INT", 7, 7},        {"Sv.Int", 1e20, INT_MAX},
        {"Sv.Int", -1e20, INT_MIN}, {"Sv.Range", 1000, 100}, {"Sv.Range", -99.6, -100},
        {"Sv.UInt", -1, 0},         {"Sv.UInt", 0.49, 0},    {"Sv.UInt", 0.5, 1},
        {"Sv.UInt", 2.5, 3},        {"Sv.UInt", 4e9, 4e9},   {"Sv.UInt", 1e20, UINT_MAX},
        {"Sv.URange", 0, 5},        {"Sv.URange", 11, 10},   {"Sv.Float", 0.25, 0.25},
        {"Sv.Float", 3, 1},         {"Sv.Float", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- " + std::to_string(c.v));
        // The result 1 says that a numeric key of that name was found, also when the stored value
        // differs from the one passed, as with 1000 stored as 100. The name is matched without
        // regard to case.
        EXPECT_EQ(configSetValue(c.key, c.v), 1);
        EXPECT_EQ(valueOf(c.key), c.expected);
    }

    // Strings and unknown keys are not numeric keys.
    double out = 99;
    // A string key exists but answers 0 just as an unknown key does, and neither call may touch
    // anything: the string stays empty and the output variable keeps its 99.
    EXPECT_EQ(configSetValue("Sv.Str", 1), 0);
    EXPECT_EQ(configSetValue("Sv.Nothing", 1), 0);
    EXPECT_EQ(configGetValue("Sv.Str", &out), 0);
    EXPECT_EQ(configGetValue("Sv.Nothing", &out), 0);
    EXPECT_EQ(out, 99);
    EXPECT_STREQ(g_svStr, "");
}

// ---- the walk -----------------------------------------------------------------------------

struct Seen {
    std::string key;
    int type;
    // The address of the registered variable, not a copy of its value; the test compares it with
    // the address of the global.
    void* value;
    double min, max, step;
    // Holds "(none)" when the walk passed a null label, which tells a missing label from an empty
    // one.
    std::string label;
    const char** enumNames;
};

void collect(const char* key, int type, void* value, double min, double max, double step, const char* label,
             const char** enumNames, void* ctx) {
    // The walk covers the whole process, including keys from other modules, so only this test's
    // keys are kept; otherwise the count and the fixed indexes below would depend on what else is
    // linked in.
    if (strncmp(key, "Fe", 2) != 0)
        return;
    // The context pointer is the vector the test gave to configForEachOption(). A null label is
    // replaced first because a std::string must not be built from a null pointer.
    static_cast<std::vector<Seen>*>(ctx)->push_back(
        {key, type, value, min, max, step, label ? label : "(none)", enumNames});
}

int g_feA = 1, g_feB = 2;
unsigned g_feU = 3;
float g_feF = 4;
char g_feS[8] = "s";
const char* g_feNames[] = {"Off", "On", nullptr};

// Keys are registered in the order S, F, B, U, A but walked by type: int, unsigned, float, then
// string. Within a type the order of registration holds, which is why Fe.B comes before Fe.A.
TEST(ConfigRegistry, WalkGivesEveryKeyByTypeWithItsMetadata) {
    configRegisterString("Fe.S", g_feS, sizeof g_feS);
    configRegisterFloat("Fe.F", &g_feF, -1.5f, 8.0f);
    configRegisterInt("Fe.B", &g_feB, 0, 0);
    configRegisterUInt("Fe.U", &g_feU, 1, 9);
    configRegisterInt("Fe.A", &g_feA, 0, 1);

    configSetOptionMeta("Fe.A", "first label", 1.0, nullptr);
    configSetOptionMeta("Fe.A", "Toggle", 1.0, g_feNames);     // the same key is updated
    configSetOptionMeta("fe.f", "not this one", 9.0, nullptr); // metadata keys keep their case
    configSetOptionMeta("Fe.F", "Scale", 0.25, nullptr);

    std::vector<Seen> seen;
    configForEachOption(collect, &seen);
    // An ASSERT, because the lines below index five elements and would read past the end of a
    // shorter vector.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].key, "Fe.B");
    EXPECT_EQ(seen[0].type, CONFIG_INT);
    EXPECT_EQ(seen[0].value, &g_feB);
    // Fe.B was given no metadata, so its step is 0 and its label and names arrive as null.
    EXPECT_EQ(seen[0].step, 0.0);
    EXPECT_EQ(seen[0].label, "(none)");
    EXPECT_EQ(seen[0].enumNames, nullptr);

    EXPECT_EQ(seen[1].key, "Fe.A");
    EXPECT_EQ(seen[1].value, &g_feA);
    EXPECT_EQ(seen[1].min, 0.0);
    EXPECT_EQ(seen[1].max, 1.0);
    EXPECT_EQ(seen[1].label, "Toggle");
    EXPECT_EQ(seen[1].enumNames, g_feNames);

    EXPECT_EQ(seen[2].key, "Fe.U");
    EXPECT_EQ(seen[2].type, CONFIG_UINT);
    EXPECT_EQ(seen[2].value, &g_feU);
    EXPECT_EQ(seen[2].min, 1.0);
    EXPECT_EQ(seen[2].max, 9.0);

    EXPECT_EQ(seen[3].key, "Fe.F");
    EXPECT_EQ(seen[3].type, CONFIG_FLOAT);
    EXPECT_EQ(seen[3].min, -1.5);
    EXPECT_EQ(seen[3].max, 8.0);
    EXPECT_EQ(seen[3].step, 0.25);
    EXPECT_EQ(seen[3].label, "Scale");

    EXPECT_EQ(seen[4].key, "Fe.S");
    EXPECT_EQ(seen[4].type, CONFIG_STRING);
    EXPECT_EQ(seen[4].value, g_feS);
    // Strings have no range; both bounds are passed as 0.
    EXPECT_EQ(seen[4].min, 0.0);
    EXPECT_EQ(seen[4].max, 0.0);

    configForEachOption(nullptr, &seen); // does nothing
}

TEST(ConfigRegistry, TablesTakeAtMost256KeysOfEachType) {
    // The variables and the key names below are static so that they outlive the test: the registry
    // is process-wide and goes on using what was registered.
    static int values[300];
    int before = 0;
    // Counts the int keys that are there already, since they take up places in the same table.
    // Each comparison adds 1 or 0 to the counter behind the context pointer.
    configForEachOption([](const char*, int type, void*, double, double, double, const char*, const char**,
                           void* ctx) { *static_cast<int*>(ctx) += type == CONFIG_INT; },
                        &before);
    static char keys[300][16];
    for (int i = 0; i < 300; ++i) {
        snprintf(keys[i], sizeof keys[i], "Ov.K%d", i);
        configRegisterInt(keys[i], &values[i], 0, 0);
    }
    // The last free place goes to index 255 - before. With 6 int keys registered earlier, K249 is
    // the 256th key and is found, while K250 was turned away at registration and cannot be set.
    // The arithmetic holds while fewer than 256 int keys were there before.
    EXPECT_EQ(configSetValue(keys[255 - before], 1), 1);
    EXPECT_EQ(configSetValue(keys[256 - before], 1), 0);
    EXPECT_EQ(configSetValue("Ov.K299", 1), 0);
}

// ---- the written file ---------------------------------------------------------------------

int g_wbAlpha = 1, g_waBeta = -2, g_wbLower = 5, g_wdSubKey = 9, g_lead = 3;
// Above INT_MAX, so it would come out negative if it were printed as a signed number.
unsigned g_wbGamma = 3000000000u;
// Floats are written with six significant digits. That is enough to get 0.1f back exactly, but
// 1234567 is written as 1.23457e+06 and returns as 1234570.
float g_wcDelta = 0.1f, g_waEps = 1234567.0f;
char g_wbZeta[32] = "hello world";
char g_wdName[8] = "x";

// The writer follows the walk, type by type, and opens a section when its first key comes up. The
// ints give Wb, Wa, Wd.Sub and General, the floats add Wc and the strings add Wd. Later keys join
// the section already open, so Gamma and Zeta come last in Wb although Zeta was registered first.
TEST_F(ConfigFile, WriterGroupsSectionsInFirstAppearanceOrder) {
    configRegisterString("Wb.Zeta", g_wbZeta, sizeof g_wbZeta);
    configRegisterFloat("Wc.Delta", &g_wcDelta, 0, 0);
    configRegisterInt("Wb.Alpha", &g_wbAlpha, 0, 1);
    configRegisterInt("Wa.Beta", &g_waBeta, 0, 10); // written as held, not clamped
    configRegisterUInt("Wb.Gamma", &g_wbGamma, 0, 0);
    // Section names are grouped without regard to case, and the spelling met first is the one
    // written, so this key goes under "Wb".
    configRegisterInt("wb.Lower", &g_wbLower, 0, 0);
    configRegisterFloat("Wa.Eps", &g_waEps, 0, 0);
    // Split at the last dot: the section is "Wd.Sub" and the key is "Key", apart from the section
    // "Wd".
    configRegisterInt("Wd.Sub.Key", &g_wdSubKey, 0, 0);
    configRegisterString("Wd.Name", g_wdName, sizeof g_wdName);
    configRegisterInt(".Lead", &g_lead, 0, 0);

    std::string log = tst::stderrOf([] { configSave(); });
    EXPECT_NE(log.find("[INFO ] config: wrote data/tamro.ini\n"), std::string::npos) << log;
    std::string text = ini();
    // rfind() with position 0 can match only at the very start, so this checks that the file
    // begins with the header.
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
    EXPECT_EQ(onlySections(text, {"Wa", "Wb", "Wc", "Wd", "Wd.Sub", "General"}),
              std::string(kHeader) + "\n[Wb]\nAlpha = 1\nLower = 5\nGamma = 3000000000\nZeta = hello world\n"
                                     "\n[Wa]\nBeta = -2\nEps = 1.23457e+06\n"
                                     "\n[Wd.Sub]\nKey = 9\n"
                                     "\n[General]\nLead = 3\n"
                                     "\n[Wc]\nDelta = 0.1\n"
                                     "\n[Wd]\nName = x\n");
    EXPECT_EQ(countOf(text, "\n[Wb]\n"), 1);

    // Every key comes back from what was written.
    g_wbAlpha = 0, g_waBeta = 0, g_wbLower = 0, g_wdSubKey = 0, g_wbGamma = 0;
    // The variables are emptied so that a right value afterwards can only come from the file.
    // g_lead is left out: its line is not read back under the name it was registered with.
    g_wcDelta = 0, g_waEps = 0;
    g_wbZeta[0] = g_wdName[0] = '\0';
    tst::stderrOf([] { configLoad(); });
    // A key without a section is filed under "General", which does not name it again.
    EXPECT_EQ(configUnknownKeyCount(), 1);
    EXPECT_STREQ(configUnknownKeyFirst(), "General.Lead");
    EXPECT_EQ(g_wbAlpha, 1);
    EXPECT_EQ(g_waBeta, 0); // -2 was never in range
    EXPECT_EQ(g_wbLower, 5);
    EXPECT_EQ(g_wdSubKey, 9);
    EXPECT_EQ(g_wbGamma, 3000000000u);
    EXPECT_EQ(g_wcDelta, 0.1f);
    EXPECT_EQ(g_waEps, 1234570.0f);
    EXPECT_STREQ(g_wbZeta, "hello world");
    EXPECT_STREQ(g_wdName, "x");
}

int g_tkKeep = 1;

// The save builds the file from the registered keys, so whatever has no key is lost, comments
// included. This differs from a refused line of a known key, which is kept.
TEST_F(ConfigFile, CommentsAndUnknownKeysAreGoneOnceWritten) {
    configRegisterInt("Tk.Keep", &g_tkKeep, 0, 10);
    setIni("# my notes\n[Tk]\nKeep = 3 ; trailing\nBogus = 1\n; more notes\n");
    tst::stderrOf([] { configLoad(); });
    EXPECT_EQ(g_tkKeep, 3);
    tst::stderrOf([] { configSave(); });
    std::string text = ini();
    EXPECT_EQ(text.find("notes"), std::string::npos) << text;
    EXPECT_EQ(text.find("Bogus"), std::string::npos) << text;
    EXPECT_EQ(countOf(text, "#"), 2);
    EXPECT_NE(text.find("\n[Tk]\nKeep = 3\n"), std::string::npos) << text;
}

int g_rwOld = 1, g_rwNew = 42;

TEST_F(ConfigFile, MissingOrIncompleteFileIsWrittenAtOnce) {
    configRegisterInt("Rw.Old", &g_rwOld, 0, 10);

    // SetUp() makes the folder but no file, so this load finds nothing and writes the defaults
    // itself, without a call to configSave().
    std::string log = tst::stderrOf([] { configLoad(); });
    EXPECT_NE(log.find("[INFO ] config: no data/tamro.ini yet; writing defaults\n"), std::string::npos)
        << log;
    EXPECT_NE(ini().find("\n[Rw]\nOld = 1\n"), std::string::npos);

    // A complete file is only read.
    setIni(ini() + "# hand-written note\n");
    // The note added by hand proves that a complete file is not written back, as a rewrite drops
    // comments; the same note is gone after the incomplete load further down.
    log = tst::stderrOf([] { configLoad(); });
    EXPECT_NE(log.find("[INFO ] config: loaded data/tamro.ini\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("adding"), std::string::npos) << log;
    EXPECT_NE(ini().find("hand-written"), std::string::npos);

    // A key registered since is added with its default; what the file held is kept.
    configRegisterInt("Rw.New", &g_rwNew, 0, 100);
    std::string text = ini();
    // Changes the value in place, 7 characters for 7. A value other than the default is needed to
    // show that the user's setting survives when the missing key is added.
    text.replace(text.find("Old = 1"), 7, "Old = 7");
    setIni(text);
    log = tst::stderrOf([] { configLoad(); });
    size_t loaded = log.find("[INFO ] config: loaded data/tamro.ini\n");
    size_t adding = log.find("[INFO ] config: adding newly-registered keys to data/tamro.ini\n");
    size_t wrote = log.find("[INFO ] config: wrote data/tamro.ini\n");
    ASSERT_NE(adding, std::string::npos) << log;
    // The order matters: the file must be read before it is completed and written, or the user's 7
    // would be replaced by the 1 in the variable.
    EXPECT_LT(loaded, adding);
    EXPECT_LT(adding, wrote);
    EXPECT_NE(ini().find("\n[Rw]\nOld = 7\nNew = 42\n"), std::string::npos) << ini();
    EXPECT_EQ(ini().find("hand-written"), std::string::npos);
    EXPECT_EQ(configIntKeyWasLoaded("Rw.Old"), 1);
    // Rw.New is in the file by now, but this load put it there and did not read it, so it does not
    // count as loaded. A name that was never registered gives 0 as well.
    EXPECT_EQ(configIntKeyWasLoaded("Rw.New"), 0);
    EXPECT_EQ(configIntKeyWasLoaded("Rw.Nothing"), 0);
}

int g_ukKnown;

TEST_F(ConfigFile, UnknownKeysAreCountedAndRetiredOnesIgnored) {
    configRegisterInt("Uk.Known", &g_ukKnown, 0, 0);
    // 63 characters, more than the record of the first unknown key holds: configUnknownKeyFirst()
    // gives the first 47, while the log line has the whole name.
    const std::string longKey = "Uk." + std::string(60, 'L');
    setIni("[Uk]\nKnown = 4\nInput.MenuPointerMode = 1\ninput.menupointerspeed = 2\n" + longKey +
           " = 1\nOther = 2\n[Zz]\nThird = 3\n");
    std::string log = tst::stderrOf([] { configLoad(); });
    EXPECT_EQ(g_ukKnown, 4);
    // The long key, Uk.Other and Zz.Third. The two Input keys have a dot, so the section around
    // them is ignored, and they are passed over in either case without a count or a log line.
    EXPECT_EQ(configUnknownKeyCount(), 3);
    EXPECT_EQ(std::string(configUnknownKeyFirst()), longKey.substr(0, 47));
    EXPECT_NE(log.find("[NOTE ] config: unknown key '" + longKey + "' (ignored)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[NOTE ] config: unknown key 'Uk.Other' (ignored)\n"), std::string::npos);
    EXPECT_NE(log.find("[NOTE ] config: unknown key 'Zz.Third' (ignored)\n"), std::string::npos);
    EXPECT_EQ(log.find("MenuPointer"), std::string::npos) << log;

    // Each load starts a fresh record.
    setIni("[Uk]\nKnown = 5\n");
    // The file holds only a known key, so a count other than 0 here would be left over from the
    // load before.
    tst::stderrOf([] { configLoad(); });
    EXPECT_EQ(configUnknownKeyCount(), 0);
    EXPECT_STREQ(configUnknownKeyFirst(), "");
}

// A damaged file's unknown key reaches the log with every byte outside printable ASCII as
// "\xNN": no escape sequence for the terminal, no raw byte for the log's readers.
TEST_F(ConfigFile, UnknownKeysOfADamagedFileAreLoggedEscaped) {
    // The first name has no dot and is logged with its section in front; the second contains one,
    // so it stands alone without "Uk.". Both mix control bytes, DEL and bytes from 0x80 up.
    setIni(std::string("[Uk]\n\x1b[31mRed\x07\x80\xff\x9b = 1\n\xc3\xa9t\x7f\x01\x1f.k = 2\n"));
    const std::string log = tst::stderrOf([] { configLoad(); });
    EXPECT_NE(log.find("[NOTE ] config: unknown key 'Uk.\\x1B[31mRed\\x07\\x80\\xFF\\x9B' (ignored)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[NOTE ] config: unknown key '\\xC3\\xA9t\\x7F\\x01\\x1F.k' (ignored)\n"),
              std::string::npos)
        << log;
    for (const char c : log) {
        // Plain char may be signed, so the cast keeps a byte such as 0x80 at 128 in the range
        // check and in the failure message.
        const unsigned char u = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (u >= 0x20 && u < 0x7F)) << "raw byte " << int(u) << " in\n" << log;
    }
}

// ---- failed and interrupted writes ---------------------------------------------------------

int g_fwValue = 5;

// There is no load before this save, so the message comes from the failed write itself and not
// from the rule that an unreadable file is left alone.
TEST_F(ConfigFile, UnwritableFileGivesOneWarningAndKeepsValues) {
    configRegisterInt("Fw.Value", &g_fwValue, 0, 10);
    ASSERT_EQ(mkdir("data/tamro.ini", 0777), 0); // a folder where the file should be
    std::string log = tst::stderrOf([] { configSave(); });
    EXPECT_EQ(log, "[WARN ] config: cannot write data/tamro.ini\n");
    EXPECT_EQ(g_fwValue, 5);
    EXPECT_EQ(configSetValue("Fw.Value", 6), 1);

    // Nothing is left behind in the folder.
    std::vector<std::string> names;
    DIR* d = opendir("data");
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        // Passes over "." and "..", which readdir() also returns. A temporary file left in the
        // folder would appear as a second name beside tamro.ini.
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    }
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"tamro.ini"});
}

char g_iwLong[4096];

TEST_F(ConfigFile, WriteThatRunsOutOfSpaceLeavesTheOldFile) {
    // The last byte stays zero, as a global array starts out zeroed, so the string has 4095
    // characters and its line alone is well over the 1024-byte limit set below.
    memset(g_iwLong, 'v', sizeof g_iwLong - 1);
    configRegisterString("Iw.Long", g_iwLong, sizeof g_iwLong);
    const std::string old = std::string(kHeader) + "\n[Iw]\nLong = short\n";
    setIni(old);

    // The file size limit stands in for a full disk.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string log = tst::stderrOf([] { configSave(); });
    // Put back before the checks, so that no later write is cut short by it.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_EQ(log, "[WARN ] config: cannot write data/tamro.ini\n");
    // The old text must be there in full, which rules out a writer that empties the file before it
    // knows that the new text fits.
    EXPECT_EQ(ini(), old);

    // The same save with the limit lifted succeeds, so the failure above came from the limit
    // alone.
    log = tst::stderrOf([] { configSave(); });
    EXPECT_NE(ini().find("Long = vvvv"), std::string::npos);
}

int g_slValue = 2;

TEST_F(ConfigFile, LinkedFileIsWrittenThroughTheLink) {
    configRegisterInt("Sl.Value", &g_slValue, 0, 10);
    ASSERT_TRUE(tst::writeFile("mine.ini", "[Sl]\nValue = 8\n"));
    // A relative link is resolved from the folder it lies in, here data, hence the "../".
    ASSERT_EQ(symlink("../mine.ini", "data/tamro.ini"), 0);
    tst::stderrOf([] { configLoad(); }); // incomplete: rewritten
    EXPECT_EQ(g_slValue, 8);
    struct stat st;
    // lstat() looks at the link itself; stat() would follow it and could not tell whether a plain
    // file had taken its place.
    ASSERT_EQ(lstat("data/tamro.ini", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The newline before "[Sl]" makes this a check of the rewrite: the text put there by the test
    // starts with the bracket, so only the written form, with the header in front, can match.
    EXPECT_NE(tst::readFile("mine.ini").find("\n[Sl]\nValue = 8\n"), std::string::npos);
}

// ---- debug keys -----------------------------------------------------------------------------

TEST_F(ConfigFile, DebugKeysAreRegisteredByTheRegistry) {
    // Both variables are removed before the first getter is called, because the environment is
    // read once and later changes have no effect.
    unsetenv("QF_PCDUMP");
    unsetenv("QF_INPUTLOG");
    double v = -1;
    // The test registers nothing, so a result of 1 shows that the key was there already. An unset
    // FrameDump comes back as null, not as an empty string.
    EXPECT_EQ(configGetValue("Debug.InputLog", &v), 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(configGetFrameDump(), nullptr);
    EXPECT_EQ(configGetInputLog(), 0);

    setIni("[Debug]\nFrameDump = ppm/run\nInputLog = 5\n");
    tst::stderrOf([] { configLoad(); });
    ASSERT_NE(configGetFrameDump(), nullptr);
    EXPECT_STREQ(configGetFrameDump(), "ppm/run");
    EXPECT_EQ(configGetInputLog(), 1); // clamped to 0..1

    setIni("[Debug]\nFrameDump = " + std::string(200, 'p') + "\n");
    tst::stderrOf([] { configLoad(); });
    // A path of 200 characters is cut to 127.
    EXPECT_EQ(strlen(configGetFrameDump()), 127u);
}

TEST_F(ConfigFile, EnvironmentOverridesTheDebugKeys) {
    setenv("QF_PCDUMP", "envdump", 1);
    setenv("QF_INPUTLOG", "0", 1); // any value counts
    // The file asks for the opposite of the environment on both keys, so each getter shows which
    // of the two wins.
    setIni("[Debug]\nFrameDump = ppm/run\nInputLog = 0\n");
    tst::stderrOf([] { configLoad(); });
    EXPECT_STREQ(configGetFrameDump(), "envdump");
    EXPECT_EQ(configGetInputLog(), 1);
    // Read once: later changes to the environment do not count.
    setenv("QF_PCDUMP", "other", 1);
    EXPECT_STREQ(configGetFrameDump(), "envdump");
}

TEST_F(ConfigFile, AnEmptySwitchIsSetButAnEmptyValueIsNot) {
    setenv("QF_PCDUMP", "", 1);   // needs a folder: empty counts as unset
    setenv("QF_INPUTLOG", "", 1); // a switch: set whatever its value
    setIni("[Debug]\nFrameDump = ppm/run\nInputLog = 0\n");
    tst::stderrOf([] { configLoad(); });
    // With the variable counted as unset, the folder comes from the file, while the input log is
    // on although the file says 0.
    EXPECT_STREQ(configGetFrameDump(), "ppm/run");
    EXPECT_EQ(configGetInputLog(), 1);
}

// ---- a settings file that exists but cannot be read -------------------------------------------

int g_urValue = 3;

// Each row puts something unreadable at the path, loads, then saves. The load must keep the
// defaults and write nothing, and the failure has to be remembered so that the save holds back
// too.
TEST_F(ConfigFile, AnUnreadableFileIsNeverWrittenOver) {
    configRegisterInt("Ur.Value", &g_urValue, 0, 10);
    struct Case {
        const char* what;
        void (*make)();
        const char* reason;
    };
    const Case cases[] = {
        {"a folder in its place", [] { ASSERT_EQ(mkdir("data/tamro.ini", 0777), 0); }, "Is a directory"},
        {"a link to itself", [] { ASSERT_EQ(symlink("tamro.ini", "data/tamro.ini"), 0); },
         "Too many levels of symbolic links"},
        {"no read permission",
         [] {
             ASSERT_TRUE(tst::writeFile("data/tamro.ini", "[Ur]\nValue = 9\n"));
             // Write permission is left on purpose: the file could be written over, so only the
             // registry's own rule keeps it as it is.
             ASSERT_EQ(chmod("data/tamro.ini", 0200), 0);
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "no read permission" && geteuid() == 0) {
            continue; // root reads it anyway
        }
        // Clears what the previous row made; a link is removed itself and is not followed.
        std::filesystem::remove_all("data/tamro.ini");
        c.make();
        struct stat before;
        // lstat() is needed because following a link to itself fails.
        ASSERT_EQ(lstat("data/tamro.ini", &before), 0);

        // The unreadable file holds 9, so a 3 after the load shows that nothing of it was taken.
        g_urValue = 3;
        std::string log = tst::stderrOf([] { configLoad(); });
        EXPECT_NE(log.find(std::string("[ERROR] config: cannot read data/tamro.ini (") + c.reason +
                           "); using defaults for this run, the file is left as it is\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("writing defaults"), std::string::npos) << log;
        EXPECT_EQ(g_urValue, 3);

        // The exit's save leaves it alone too.
        log = tst::stderrOf([] { configSave(); });
        EXPECT_EQ(log, "[WARN ] config: data/tamro.ini was not readable at start; not written over\n");
        struct stat after;
        ASSERT_EQ(lstat("data/tamro.ini", &after), 0);
        // The inode shows that no new file was moved into its place, the time that nothing was
        // written into it, and the mode that its permissions were not changed to get in.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtime, before.st_mtime);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Gives the owner read access again. The result is ignored, as the call fails on the link
        // to itself.
        chmod("data/tamro.ini", 0600);
    }
}

// Only a regular file is a settings file. A named pipe in its place is never opened to wait
// on it (the start would hang until something wrote to it) and never written over: the run
// goes on with the defaults, as with a folder there. A child with a time limit runs the load
// and the exit's save, so a regression fails here instead of hanging.
int g_npValue = 4;

TEST_F(ConfigFile, ANamedPipeInPlaceOfTheFileIsNeitherWaitedOnNorWrittenOver) {
    configRegisterInt("Np.Value", &g_npValue, 0, 10);
    const struct {
        const char* what;
        const char* pipe; // where the pipe is made
    } cases[] = {
        {"a named pipe", "data/tamro.ini"},
        {"a link to a named pipe", "pipe.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names are cleared for each row, as mkfifo() and symlink() fail if the name is
        // already taken.
        std::filesystem::remove_all("data/tamro.ini");
        std::filesystem::remove_all("pipe.ini");
        ASSERT_EQ(mkfifo(c.pipe, 0644), 0);
        if (std::string(c.pipe) != "data/tamro.ini") {
            ASSERT_EQ(symlink("../pipe.ini", "data/tamro.ini"), 0);
        }
        struct stat before;
        // stat() follows the link, so in both rows the inode and type noted are those of the pipe.
        ASSERT_EQ(stat("data/tamro.ini", &before), 0);
        int result = -1;
        // The capture is wrapped around the fork because the child inherits standard error, and
        // its log lines are then collected here too.
        const std::string log = tst::stderrOf([&] {
            result = tst::runForked([] {
                g_npValue = 4;
                configLoad();
                const bool defaults = g_npValue == 4;
                // Gives the save a changed value to write, so it has a reason to touch the file.
                // The change stays in the child; the parent's copy of the registry is not
                // affected.
                configSetValue("Np.Value", 6);
                configSave();
                return defaults ? 0 : 1;
            });
        });
        EXPECT_EQ(result, 0) << "defaults kept (-1: the load waited on the pipe)\n" << log;
        EXPECT_NE(log.find("[ERROR] config: cannot read data/tamro.ini (a named pipe, not a regular file); "
                           "using defaults for this run, the file is left as it is\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("[WARN ] config: data/tamro.ini was not readable at start; not written over\n"),
                  std::string::npos)
            << log;
        struct stat after;
        ASSERT_EQ(stat("data/tamro.ini", &after), 0);
        EXPECT_TRUE(S_ISFIFO(after.st_mode));
        EXPECT_EQ(after.st_ino, before.st_ino);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("data")) {
            names.push_back(e.path().filename().string());
        }
        // The pipe of the second row lies outside data, so in both rows the folder must hold this
        // one name.
        EXPECT_EQ(names, std::vector<std::string>{"tamro.ini"}) << "no temporary file left";
    }
}

// The writer on its own (a pipe made after the load, or a save without a load) never replaces
// a pipe nor opens one to write: it refuses and the pipe stays.
TEST_F(ConfigFile, TheWriterRefusesANamedPipe) {
    configRegisterInt("Np.Value", &g_npValue, 0, 10);
    ASSERT_EQ(mkfifo("data/tamro.ini", 0644), 0);
    int result = -1;
    // The child only saves. Without a load there is no remembered read failure, so the message is
    // that of the writer, and the log must hold nothing else.
    const std::string log = tst::stderrOf([&] {
        result = tst::runForked([] {
            configSave();
            return 0;
        });
    });
    EXPECT_EQ(result, 0) << "(-1: the save waited on the pipe)\n" << log;
    EXPECT_EQ(log, "[WARN ] config: cannot write data/tamro.ini\n");
    struct stat after;
    ASSERT_EQ(lstat("data/tamro.ini", &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
}

} // namespace
