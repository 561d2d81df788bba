/*
 * Starts a program so that its run is paced by frame number. runStepped appends the settings to
 * the ini in the data folder, completes the environment, and starts the process last, so the file
 * is already on disk when the program begins. runSteppedIn only puts its arguments into that form.
 */
#include "stepped_run.h"

#include <filesystem>
#include <utility>

#include "tempdir.h"

namespace tst {

std::map<std::string, std::string> steppedEnv(std::map<std::string, std::string> env) {
    // emplace leaves an existing key alone, so a caller's own QF_WINRECT of "0,0,640,480" stays.
    env.emplace("QF_DETERM", "1");
    env.emplace("QF_WINRECT", "0,0,320,240");
    return env;
}

bool steppedSettings(const std::string& dataDir, SteppedDrawing drawing) {
    const std::string ini = dataDir + "/tamro.ini";
    std::string text;
    // A missing ini leaves the text empty; an unreadable one ends here, as writing would replace
    // its contents.
    if (fileExists(ini) && !readWhole(ini, text)) {
        return false;
    }
    // Otherwise "[Video]" would join an unfinished last line.
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    return writeFile(ini,
                     text + "[Video]\nFpsCap = 0\n" + (drawing == SteppedDrawing::Plain ? "MSAA = 1\n" : ""));
}

ProcessResult runStepped(const std::vector<std::string>& argv, ProcessOptions opt, SteppedDrawing drawing) {
    const std::string data = (opt.cwd.empty() ? std::string(".") : opt.cwd) + "/data";
    if (!std::filesystem::is_directory(data) || !steppedSettings(data, drawing)) {
        ProcessResult failed;
        failed.err = "a stepped run needs a data folder to lift the frame limiter in: " + data;
        return failed;
    }
    opt.setEnv = steppedEnv(std::move(opt.setEnv));
    // Runs after the defaults are in, so those can be removed too.
    for (const std::string& key : opt.unsetEnv) {
        opt.setEnv.erase(key);
    }
    return runProcess(argv, opt);
}

ProcessResult runSteppedIn(const std::string& cwd, const std::string& exe, std::vector<std::string> args,
                           std::map<std::string, std::string> env, int timeoutSeconds) {
    args.insert(args.begin(), exe);
    return runStepped(args, {.cwd = cwd, .setEnv = std::move(env), .timeoutSeconds = timeoutSeconds});
}

} // namespace tst
