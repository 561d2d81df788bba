// Linked into every test program: the environment tests run in, set before any test code
// (and inherited by the programs tests start). A value already set by the caller wins.
#include <cstdlib>

namespace {
struct TestEnvironment {
    TestEnvironment() {
        setenv("QF_NOMSGBOX", "1", 0);
        setenv("QF_FAKE_LOWEND", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The software renderer draws on the calling thread: a test's small frames gain nothing
        // from a pool of threads, which a loaded machine keeps waiting on each other.
        setenv("LP_NUM_THREADS", "0", 0);
    }
} s_testEnvironment;
} // namespace
