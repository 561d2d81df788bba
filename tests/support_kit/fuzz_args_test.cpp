// The harnesses' command line as libFuzzer reads it after the harness has changed folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_args.h"

TEST(FuzzArgs, PathsBecomeAbsoluteAndEverythingElseStays) {
    // The folder is passed in rather than asked of the system, so the results do not depend on
    // where the test runs.
    const std::string cwd = "/home/me/tamro";
    struct Case {
        const char* what;
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    // The first argument is the program's own name and stays relative. Later bare arguments and
    // the values of path flags get the folder and a slash put in front as plain text: "." becomes
    // "/home/me/tamro/." with no tidying, and "findings/" keeps its closing slash. A seed list is
    // split at its commas and only the relative parts change, while an "@" stays ahead of the
    // joined path.
    const Case cases[] = {
        {"a relative corpus folder and a second one",
         {"build/fuzz/fz", "build/fuzz/corpus/config", "more"},
         {"build/fuzz/fz", "/home/me/tamro/build/fuzz/corpus/config", "/home/me/tamro/more"}},
        {"an absolute corpus folder, an input file and a dot",
         {"fz", "/var/corpus", "crash-1", "."},
         {"fz", "/var/corpus", "/home/me/tamro/crash-1", "/home/me/tamro/."}},
        {"flags that name a path, an artifact prefix included",
         {"fz", "-dict=tests/fuzz/dict/config.dict", "-artifact_prefix=findings/", "-artifact_prefix=crash-",
          "-exact_artifact_path=/tmp/x", "-merge_control_file=ctl"},
         {"fz", "-dict=/home/me/tamro/tests/fuzz/dict/config.dict",
          "-artifact_prefix=/home/me/tamro/findings/", "-artifact_prefix=/home/me/tamro/crash-",
          "-exact_artifact_path=/tmp/x", "-merge_control_file=/home/me/tamro/ctl"}},
        {"a list of seed inputs, and one read from a file",
         {"fz", "-seed_inputs=a,/b,c/d", "-seed_inputs=@list.txt"},
         {"fz", "-seed_inputs=/home/me/tamro/a,/b,/home/me/tamro/c/d",
          "-seed_inputs=@/home/me/tamro/list.txt"}},
        {"flags of numbers and names, a double dash and an empty argument",
         {"fz", "-runs=100", "-max_total_time=15", "-timeout=30", "-close_fd_mask=3", "--help", "-help=1",
          ""},
         {"fz", "-runs=100", "-max_total_time=15", "-timeout=30", "-close_fd_mask=3", "--help", "-help=1",
          ""}},
        {"an empty path value stays empty", {"fz", "-dict="}, {"fz", "-dict="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole vectors are compared, so the number and order of arguments must survive too, the
        // empty argument included; turning it into the folder itself would hand the fuzzer an
        // extra corpus.
        EXPECT_EQ(tst::fuzzArgsWithAbsolutePaths(c.in, cwd), c.out);
    }
}
