/*
 * Starts child processes, gathers their output and waits for their end. runProcess does the main
 * work: it builds the environment, spawns with redirected streams, polls the pipes until both
 * close or a kill condition is met, then reaps the child and fills in the result. runIn only packs
 * its arguments into that call, and runConcurrently puts such jobs on threads. runForked is
 * separate: it forks the test program itself and gets a number back over a pipe.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

extern char** environ;

namespace tst {

namespace {

// Inherited variables named in setEnv or unsetEnv are left out first and the setEnv pairs are
// appended afterwards. No name therefore appears twice because of setEnv, and a name in both lists
// ends up set.
std::vector<std::string> buildEnv(const ProcessOptions& opt) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        bool drop = opt.setEnv.count(key) > 0;
        for (const auto& u : opt.unsetEnv) {
            drop = drop || u == key;
        }
        if (!drop) {
            env.push_back(kv);
        }
    }
    for (const auto& [k, v] : opt.setEnv) {
        env.push_back(k + "=" + v);
    }
    return env;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& opt) {
    ProcessResult r;
    int outPipe[2];
    // -1 stands for a pipe that was not opened. With stderrToFile it stays so, and the checks
    // below skip it.
    int errPipe[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of other children spawned at the same time by
    // runConcurrently. An inherited write end would hold the pipe open and delay its end of file.
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        return r;
    }
    char errName[] = "/tmp/tamro-test-stderr-XXXXXX";
    int errFile = -1;
    if (opt.stderrToFile) {
        errFile = mkostemp(errName, O_CLOEXEC);
    } else if (pipe2(errPipe, O_CLOEXEC) != 0) {
        return r;
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The duplicates made as 1 and 2 do not carry the close-on-exec flag, so they are what the
    // child keeps.
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, opt.stderrToFile ? errFile : errPipe[1], 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!opt.cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&fa, opt.cwd.c_str());
    }

    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // envp holds pointers into these strings, so envStore has to stay alive and unchanged until
    // the spawn call returns.
    std::vector<std::string> envStore = buildEnv(opt);
    std::vector<char*> envp;
    for (auto& e : envStore) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its write ends, or the reads below would not see end of file after
    // the child exits.
    close(outPipe[1]);
    if (errPipe[1] >= 0) {
        close(errPipe[1]);
    }
    if (rc != 0) {
        close(outPipe[0]);
        if (errPipe[0] >= 0) {
            close(errPipe[0]);
        }
        if (errFile >= 0) {
            close(errFile);
            unlink(errName);
        }
        r.err = std::string("spawn failed: ") + strerror(rc);
        return r;
    }

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool outOpen = true;
    bool errOpen = errPipe[0] >= 0;
    char buf[4096];
    while (outOpen || errOpen) {
        struct pollfd fds[2];
        int n = 0;
        if (outOpen) {
            fds[n++] = {outPipe[0], POLLIN, 0};
        }
        if (errOpen) {
            fds[n++] = {errPipe[0], POLLIN, 0};
        }
        // Waits at most 50 ms, so the time limit is checked even while the child prints nothing.
        int pr = poll(fds, n, 50);
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Compares whole seconds and needs more than the limit: with 60, the kill comes when the
        // difference reaches 61.
        if (now.tv_sec - start.tv_sec > opt.timeoutSeconds) {
            kill(pid, SIGKILL);
            break;
        }
        // Searches all the text collected so far, so a match split over two reads is found. With
        // stderrToFile, r.err is still empty here and this does not trigger.
        if (!opt.killAtText.empty() && r.err.find(opt.killAtText) != std::string::npos) {
            kill(pid, SIGKILL);
            break;
        }
        if (pr <= 0) {
            continue;
        }
        for (int i = 0; i < n; i++) {
            // A hang-up also leads to a read, so data left in the pipe is collected first. Only a
            // read of 0 bytes or an error closes that stream.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            bool isOut = fds[i].fd == outPipe[0];
            if (got <= 0) {
                (isOut ? outOpen : errOpen) = false;
            } else {
                (isOut ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    close(outPipe[0]);
    if (errPipe[0] >= 0) {
        close(errPipe[0]);
    }

    int status = 0;
    // Tries again when a signal interrupts the wait; otherwise status would be read without having
    // been filled in.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    if (errFile >= 0) {
        // The child wrote through a duplicate that shares this file offset, so it now stands at
        // the end and has to be rewound.
        lseek(errFile, 0, SEEK_SET);
        ssize_t got;
        while ((got = read(errFile, buf, sizeof buf)) > 0) {
            r.err.append(buf, static_cast<size_t>(got));
        }
        close(errFile);
        unlink(errName);
    }
    return r;
}

ProcessResult runIn(const std::string& cwd, const std::string& exe, std::vector<std::string> args,
                    std::map<std::string, std::string> env, int timeoutSeconds) {
    args.insert(args.begin(), exe);
    ProcessOptions opt;
    opt.cwd = cwd;
    opt.setEnv = std::move(env);
    opt.timeoutSeconds = timeoutSeconds;
    return runProcess(args, opt);
}

std::vector<ProcessResult> runConcurrently(const std::vector<std::function<ProcessResult()>>& jobs) {
    std::vector<std::future<ProcessResult>> running;
    running.reserve(jobs.size());
    for (const auto& job : jobs) {
        // The async policy forces a thread for each job. The default policy could put a job off
        // until get() and run the jobs one after another.
        running.push_back(std::async(std::launch::async, job));
    }
    std::vector<ProcessResult> results;
    results.reserve(jobs.size());
    for (auto& r : running) {
        results.push_back(r.get());
    }
    return results;
}

namespace {

// Runs fn in a child that sends its 8-byte answer back; -1 when none came in time.
int64_t forkedAnswer(const std::function<int64_t()>& fn, int timeoutSeconds) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    // Empties the stdio buffers before the fork, so the child has no copy of pending text that it
    // could print a second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        const int64_t answer = fn();
        ssize_t w = write(fds[1], &answer, sizeof answer);
        (void)w;
        // Leaves without running the exit handlers and static destructors that the child inherited
        // from the test program.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies without answering causes an end of
    // file at once, not a wait for the full time limit.
    close(fds[1]);
    int64_t answer = -1;
    struct pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, timeoutSeconds * 1000) != 1 || read(fds[0], &answer, sizeof answer) != sizeof answer) {
        answer = -1;
    }
    close(fds[0]);
    // Sent after an answer as well. The child remains unreaped until waitpid, so its pid cannot
    // yet belong to another process.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return answer;
}

} // namespace

int runForked(const std::function<int()>& fn, int timeoutSeconds) {
    // The mask keeps results apart from the failure value: an fn that returns -1 is reported as
    // 255.
    return int(forkedAnswer([&] { return int64_t(fn() & 0xFF); }, timeoutSeconds));
}

} // namespace tst
