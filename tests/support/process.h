#pragma once
// Runs a program as a child process and collects what it printed and how it ended.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tst {

struct ProcessResult {
    int exitCode = -1; // exit status, or -1 when it ended on a signal
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;   // standard output
    std::string err;   // standard error
};

struct ProcessOptions {
    std::string cwd{};                           // empty: the current folder
    std::map<std::string, std::string> setEnv{}; // added to (or replacing in) the environment
    std::vector<std::string> unsetEnv{};         // removed from the environment
    bool stderrToFile = false;                   // standard error to a regular file, not a pipe
    int timeoutSeconds = 60;                     // killed after this long (a hang guard)
    // When set, the program is killed as soon as this text shows on standard error (through the
    // pipe): for runs that never end by themselves, ended at a state they report.
    std::string killAtText{};
};

// argv[0] is the program path; no shell is involved.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& opt = {});
// Runs `exe` with `args` in the folder `cwd`, `env` added to the environment.
ProcessResult runIn(const std::string& cwd, const std::string& exe, std::vector<std::string> args,
                    std::map<std::string, std::string> env, int timeoutSeconds = 60);
// Runs each job on a thread of its own and returns the results in the jobs' order: program
// runs that do not depend on each other take the time of the slowest, not the sum.
std::vector<ProcessResult> runConcurrently(const std::vector<std::function<ProcessResult()>>& jobs);

// Runs fn in a forked child: its result (0 to 255), or -1 when it did not finish within
// timeoutSeconds (it is then killed). For code that could hang when broken.
int runForked(const std::function<int()>& fn, int timeoutSeconds = 30);

} // namespace tst
