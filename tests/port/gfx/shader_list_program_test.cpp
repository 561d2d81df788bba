// The shader list in a whole start: a list whose last append was cut mid-line, or that holds a
// line naming no combiner state or a state whose program does not build, never stops a start,
// and the list the start leaves lets the next one start too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

// The lines of a list after its header.
std::vector<std::string> records(const std::string& list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

// A record as the program writes it: 16 hexadecimal digits, a space, 8 more.
bool wholeRecord(const std::string& line) {
    if (line.size() != 25 || line[16] != ' ') {
        return false;
    }
    for (size_t i = 0; i < line.size(); i++) {
        if (i != 16 && std::string("0123456789abcdef").find(line[i]) == std::string::npos) {
            return false;
        }
    }
    return true;
}

TEST(ShaderListProgram, ADamagedListNeverStopsAStart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Six program starts: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    struct Case {
        const char* why;
        std::string list;
        std::vector<std::string> kept; // lines of the list that stay as they were, in order
        std::string droppedLine;       // a line the first start removes, with its log line
    };
    const Case cases[] = {
        {"the last append cut mid-line",
         "tamro-shaders v2\n0000000010001000 00000000\n00000000100010",
         {"0000000010001000 00000000", "00000000100010"},
         ""},
        {"a line whose numbers name no combiner state",
         "tamro-shaders v2\n00ffffffffffffff 00000000\n",
         {"00ffffffffffffff 00000000"},
         ""},
        // Colour item 3 of the first cycle is input 5; the generated program has four.
        {"a state whose program does not build",
         "tamro-shaders v2\n0000000010001000 00000000\n0000000000005000 00000000\n",
         {"0000000010001000 00000000"},
         "0000000000005000 00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), tst::kCartJpn));
        ASSERT_TRUE(tst::writeFile(dir.file("data/tamro.shaders"), c.list));
        for (int start = 1; start <= 2; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            auto r =
                tst::runSteppedIn(dir.path(), TAMRO_SYNTH_JPN_EXE, {"-level_09"}, {{"QF_QUITFRAME", "60"}});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("shader compilation failed"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("SHADERWARM: compiled "), std::string::npos) << r.err;
            const std::string dropped = "[WARN ] SHADERWARM: dropped " + c.droppedLine + " from the list";
            EXPECT_EQ(r.err.find(dropped) != std::string::npos, start == 1 && !c.droppedLine.empty())
                << r.err;

            const std::string list = tst::readFile(dir.file("data/tamro.shaders"));
            ASSERT_EQ(list.compare(0, 17, "tamro-shaders v2\n"), 0) << list;
            ASSERT_EQ(list.back(), '\n') << list;
            if (!c.droppedLine.empty()) {
                EXPECT_EQ(list.find(c.droppedLine), std::string::npos) << list;
            }
            const std::vector<std::string> lines = records(list);
            ASSERT_GE(lines.size(), c.kept.size()) << list;
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.kept.size()), c.kept) << list;
            ASSERT_GT(lines.size(), c.kept.size()) << "the start met states of its own: " << list;
            for (size_t i = c.kept.size(); i < lines.size(); i++) {
                EXPECT_TRUE(wholeRecord(lines[i])) << "line " << i << ": " << list;
            }
        }
    }
}

} // namespace
