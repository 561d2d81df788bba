#pragma once
// Whole-program runs stepped by frame: the fixed-tick mode (QF_DETERM) with the frame limiter
// lifted, so the game's frames run back to back as fast as the machine allows and the console
// clock moves by the ticks each frame covers. Every scripted input, screenshot and check keyed
// to a frame number then sees the same frame on an idle machine and on a saturated one.
#include <map>
#include <string>
#include <vector>

#include "process.h"

namespace tst {

// The hang guard of a stepped run: far beyond what any run takes, so only a program that stopped
// making frames meets it.
inline constexpr int kSteppedTimeoutSeconds = 240;

// The switches a stepped run starts with unless `env` sets them itself: QF_DETERM, and a
// 320x240 window (QF_WINRECT "0,0,320,240", the screenshots' size; drawing a larger one costs a
// loaded machine several times the work for nothing a trace shows).
std::map<std::string, std::string> steppedEnv(std::map<std::string, std::string> env);

// How a stepped run draws: without multisampling, which costs the software renderer three times
// the work of a frame for a few edge pixels, or with the drawing settings as the data folder has
// them (for a rung of those settings themselves).
enum class SteppedDrawing { Plain, AsSet };

// Appends to `dataDir`'s tamro.ini (made when missing) the settings of a stepped run: the frame
// limiter lifted ("FpsCap = 0", as uncapFrames) and, drawing plain, "MSAA = 1". False when the
// file cannot be written.
bool steppedSettings(const std::string& dataDir, SteppedDrawing drawing = SteppedDrawing::Plain);

// runProcess stepped by frame: steppedEnv added to opt's variables (less those opt.unsetEnv
// names: a run that needs the window's own size removes QF_WINRECT so) and steppedSettings in
// the data folder the program starts from (opt.cwd + "/data"). A run whose folder has no data
// folder fails (exit code -1, the reason on standard error): it could not be stepped.
ProcessResult runStepped(const std::vector<std::string>& argv, ProcessOptions opt,
                         SteppedDrawing drawing = SteppedDrawing::Plain);
// The same as runIn: `exe` with `args` in `cwd`, `env` added.
ProcessResult runSteppedIn(const std::string& cwd, const std::string& exe, std::vector<std::string> args,
                           std::map<std::string, std::string> env,
                           int timeoutSeconds = kSteppedTimeoutSeconds);

} // namespace tst
