// Process start-up: answers the informational options, brings every host service up in a
// fixed order, then leaves the main thread to the window's event pump.
#include "boot/main.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audiohw/audio.h"
#include "buildinfo.h"
#include "base/config.h"
#include "boot/crash.h"
#include "debug/debugmenu.h"
#include "kernel/dram.h"
#include "game/menu/frontend.h"
#include "game/lang/language.h"
#include "core/init.h"
#include "input/input.h"
#include "kelm/kelm.h"
#include "kernel/kernel.h"
#include "mods/moddrop.h"
#include "mods/modvalidate.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "save/eep_file.h"
#include "cart/romdata.h"
#include "mods/rommod.h"
#include "base/system.h"
#include "boot/updatecheck.h"
#include "video/video.h"

extern char** environ;

namespace {

// Level numbers are kept as text because the usage list prints them straight after "-level_", and
// a leading zero such as Bunker1's "09" has to survive.
struct SoloLevel {
    const char* name;
    const char* number;
};

// The stated size has to match the rows. With fewer rows than 21 the remaining entries would hold
// null pointers, which the usage loop in SDL_main would hand to printf.
constexpr SoloLevel kSoloLevels[21] = {
    {"Dam", "33"},      {"Facility", "34"}, {"Runway", "35"},   {"Surface1", "36"}, {"Bunker1", "09"},
    {"Silo", "20"},     {"Frigate", "26"},  {"Surface2", "43"}, {"Bunker2", "27"},  {"Statue", "22"},
    {"Archives", "24"}, {"Streets", "29"},  {"Depot", "30"},    {"Train", "25"},    {"Jungle", "37"},
    {"Control", "23"},  {"Caverns", "39"},  {"Cradle", "41"},   {"Aztec", "28"},    {"Egypt", "32"},
    {"Cuba", "54"},
};

constexpr const char kPlatformTag[] = "x86_64-linux";

// This is a printf format and not plain text: its single %s takes the program name, so a literal
// percent sign added here must be doubled.
constexpr const char kUsage[] = "\nusage: %s [options] [-level_XX] [file or folder ...]\n\n"
                                "  --help, -h        this message\n"
                                "  --version         build id only\n"
                                "  -fresh, --fresh   start with a fresh save and settings: the save\n"
                                "                    tamro.eep is kept as tamro.eep.fresh.bak and\n"
                                "                    tamro.ini is removed (it is re-written with\n"
                                "                    defaults on exit)\n"
                                "  -level_XX         boot straight into a solo level (per-level\n"
                                "                    memory pools are auto-injected)\n"
                                "  --mod <name>      play a prepared drop-in mod from\n"
                                "                    data/mods/<name>/ (a patch, image or archive\n"
                                "                    put in data/mods/ is prepared at the next\n"
                                "                    start; no flag = the F10 Game > Mod choice)\n"
                                "  file or folder    import it as a mod (a patch of your ROM, a\n"
                                "                    .z64 image, a .zip or .7z archive, or a\n"
                                "                    prepared mod folder; at most 8)\n"
                                "\ndata folder: ./data when the folder you start from has one,\n"
                                "else data/ beside the program. It holds tamro.ini (written on\n"
                                "first run), the save tamro.eep, the log tamro.log and mods/.\n"
                                "\nsolo levels (-level_XX):\n";

// The store keeps the caller's vector itself and copies nothing. That holds because main's
// argument vector lives as long as the process, and sysRelaunchSelf can hand the same vector on.
int s_argc = 0;
char** s_argv = nullptr;
char s_tokenString[256];
bool s_tokenStringBuilt = false;

// Whether portAllUnlockedApply itself switched each unlock flag on.
bool s_unlockSetLevels = false;
// These two flags record ownership, so that switching the option off clears only what the option
// itself had set.
bool s_unlockSetVex = false;

constexpr int kJpnCacheItems = 124;
constexpr int kJpnGlyphRecords = 992;
u32 jpnPixels[kJpnGlyphRecords][3];
u16 jpnItems[kJpnCacheItems];

// A variable that is set but empty counts as unset, while any other value counts as set, even "0".
bool envSet(const char* name) {
    const char* v = getenv(name);
    return v && *v;
}

void freshRemove(const char* rootedPath) {
    char path[1024];
    snprintf(path, sizeof path, "%s", sysResolvePath(rootedPath));
    if (remove(path) == 0) {
        sysLogPrintf(LOG_INFO, "fresh: removed %s", path);
    } else {
        sysLogPrintf(LOG_NOTE, "fresh: no %s to remove", path);
    }
}

// The save is never thrown away: it is moved aside under the next free backup name, and left
// where it is when no name can be had.
void freshKeepSave(const char* rootedPath) {
    // The path is resolved once into a local buffer, so the move, the later stat and the log lines
    // all speak of the same file.
    char path[1024];
    snprintf(path, sizeof path, "%s", sysResolvePath(rootedPath));
    char kept[1100];
    if (eepMoveAside(path, "fresh", kept, sizeof kept) == 0) {
        sysLogPrintf(LOG_INFO, "fresh: removed %s (kept as %s)", path, kept);
        return;
    }
    // errno is saved before the stat below can overwrite it, since the warning at the end still
    // needs the reason the move failed.
    const int cause = errno;
    struct stat st;
    // A failed move has two meanings. If the save does not exist there was nothing to keep, which
    // is only a note; anything else means the old save is still in place and deserves a warning.
    if (stat(path, &st) != 0 && errno == ENOENT) {
        sysLogPrintf(LOG_NOTE, "fresh: no %s to remove", path);
        return;
    }
    sysLogPrintf(LOG_WARNING, "fresh: %s could not be kept as a backup (%s); it is left as it is", path,
                 cause == EEXIST ? "every backup name to .bak99 is taken" : strerror(cause));
}

// A text meant for a message box, one log line per line of it (blank lines left out).
void logUserText(const char* text) {
    // Walks the text by newline. For "A\n\nB" the lengths are 1, 0 and 1, so two log lines come
    // out and the blank one is dropped.
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        const int len = end ? static_cast<int>(end - line) : static_cast<int>(strlen(line));
        if (len > 0) {
            sysLogPrintf(LOG_ERROR, "%.*s", len, line);
        }
        // The newline is stepped over only when one was found. On the last line the pointer must
        // stop on the terminator, or the loop would read past the end of the text.
        line += len + (end ? 1 : 0);
    }
}

// A start that ends at once: the text reaches the log (or standard error) line by line and,
// from a desktop, a message box.
void showStartFailure(const char* text) {
    // The box's words reach the log and standard error too: a start with no desktop, or with
    // the box refused, has nowhere else to show them.
    logUserText(text);
    // SDL permits this call before SDL_Init, which matters because both callers in SDL_main run
    // before videoInit.
    if (sysMessageBoxWanted() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quillfern Vex", text, nullptr) != 0) {
        sysLogPrintf(LOG_NOTE, "message box not shown (%s); its text is above", SDL_GetError());
    }
}

// The data folder is "data" in the working folder when that exists, else "data" beside the
// program (the path roots resolve it so). A file of that name in its place would be taken
// for the folder: nothing could be read or written there, so the start ends with why.
bool dataFolderIsAFile(char* shown, size_t n) {
    // The second place is looked at only when the working folder has no "data" at all, matching
    // the order in which the folder is chosen. When neither exists the answer is false, so a
    // missing folder does not stop the start. stat follows symbolic links, so a link to a folder
    // counts as a folder.
    struct stat st;
    const char* path = "data";
    if (stat(path, &st) != 0) {
        path = sysResolvePath("$E/data");
        if (stat(path, &st) != 0) {
            return false;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        return false;
    }
    // The absolute path tells the user which file to move. realpath allocates its result here, and
    // when it fails the path as tried is shown instead; free accepts the null.
    char* real = realpath(path, nullptr);
    snprintf(shown, n, "%s", real ? real : path);
    free(real);
    return true;
}

// Points the game's glyph cache globals at static arrays, which stay valid for the whole run, and
// marks every item empty so that no stale entry can match. The pixel array is handed over as a
// flat run of words, three to a record.
void jpnGlyphCacheFallback() {
    for (u16& item : jpnItems) {
        item = 0xFFFC; // age 0, code point 0x3FFF: empty
    }
    g_JpnCharCachePixels = &jpnPixels[0][0];
    g_JpnCacheCacheItems = jpnItems;
}

} // namespace

void sysSetArgs(int argc, char** argv) {
    s_argc = argc;
    s_argv = argv;
}

int sysArgCount(void) {
    return s_argc;
}

// An index outside the vector, or a call before sysSetArgs, gives null and reads nothing.
const char* sysArgAt(int i) {
    if (!s_argv || i < 0 || i >= s_argc) {
        return nullptr;
    }
    return s_argv[i];
}

// Matches whole arguments only and starts at 1, so the program's own name is never taken for an
// option.
int sysArgCheck(const char* arg) {
    if (!arg || !s_argv) {
        return 0;
    }
    for (int i = 1; i < s_argc; i++) {
        if (s_argv[i] && strcmp(s_argv[i], arg) == 0) {
            return 1;
        }
    }
    return 0;
}

// The first match decides. Null is returned both when the option is absent and when it is the last
// argument, so a caller cannot tell these apart; otherwise the next argument is returned as it
// stands, without a check that it is a value.
const char* sysArgGetString(const char* arg) {
    if (!arg || !s_argv) {
        return nullptr;
    }
    for (int i = 1; i < s_argc; i++) {
        if (s_argv[i] && strcmp(s_argv[i], arg) == 0) {
            return i + 1 < s_argc ? s_argv[i + 1] : nullptr;
        }
    }
    return nullptr;
}

// Joins the arguments after the program name with single spaces, on the first call only. Later
// calls return the same buffer, so sysSetArgs has to run before the first one.
const char* sysGetTokenString(void) {
    if (s_tokenStringBuilt) {
        return s_tokenString;
    }
    size_t len = 0;
    s_tokenString[0] = '\0';
    for (int i = 1; i < s_argc && s_argv; i++) {
        const char* a = s_argv[i];
        if (!a) {
            break;
        }
        const size_t alen = strlen(a);
        // The 2 leaves room for a separator and the terminator. A first argument of 253 characters
        // gives 255 and fits, one of 254 ends the loop. Ending it, instead of skipping the long
        // one, means the string is always an unbroken run of leading arguments.
        if (alen + len + 2 > 255) {
            break;
        }
        if (len > 0) {
            s_tokenString[len++] = ' ';
        }
        memcpy(s_tokenString + len, a, alen);
        len += alen;
        s_tokenString[len] = '\0';
    }
    s_tokenStringBuilt = true;
    return s_tokenString;
}

// Can be called again whenever the option changes. If the levels flag was already 1 when the
// option went on, s_unlockSetLevels stays false and switching the option off leaves that flag at
// 1. Regions without the debug menu are left alone entirely.
void portAllUnlockedApply(void) {
    if (!g_region.hasDebugMenu) {
        return;
    }
    if (portAllUnlocked) {
        if (!debug_enable_all_levels_flag) {
            debug_enable_all_levels_flag = 1;
            s_unlockSetLevels = true;
        }
        if (!debug_vex_unlock_flag) {
            debug_vex_unlock_flag = 1;
            s_unlockSetVex = true;
        }
    } else {
        if (s_unlockSetLevels) {
            debug_enable_all_levels_flag = 0;
            s_unlockSetLevels = false;
        }
        if (s_unlockSetVex) {
            debug_vex_unlock_flag = 0;
            s_unlockSetVex = false;
        }
    }
    sysLogPrintf(LOG_INFO, "all-unlocked: Game.AllUnlocked=%d (levels flag %d, Vex flag %d)", portAllUnlocked,
                 debug_enable_all_levels_flag, debug_vex_unlock_flag);
}

// Folds the roster option into the cut-content one: 1 and 0 become 0 and 1, which gives 64
// selectable characters, while 0 and 0 give 8. The roster option is cleared in the process, so a
// later call follows portCutContent alone and the log line shows the values after the change.
void portExtendedMpRosterApply(void) {
    if (portExtendedMpRoster) {
        portExtendedMpRoster = 0;
        portCutContent = 1;
    }
    num_chars_selectable_mp = portCutContent ? 64 : 8;
    sysLogPrintf(LOG_INFO,
                 "mp-roster: Game.ExtendedMpRoster=%d Game.CutContent=%d (num_chars_selectable_mp %d)",
                 portExtendedMpRoster, portCutContent, num_chars_selectable_mp);
}

int sysMessageBoxWanted(void) {
    return !envSet("QF_NOMSGBOX") && !sysStderrIsFileOrPipe() ? 1 : 0;
}

// The order matters: the window state is taken while the window still exists, and the settings are
// written before a relaunch so that the new process loads the current ones. The relaunch comes
// last, once the video side has been torn down.
void portAtExit(void) {
    inputRumbleStopAll();
    videoSaveWindowState();
    configSave();
    videoTeardownForExit();
    if (videoRestartRequested() && sysRelaunchSelf() != 0) {
        sysLogPrintf(LOG_ERROR, "restart: relaunch failed");
    }
}

// Starts a second copy of the running executable and returns without waiting for it; the caller
// goes on exiting. The path comes from the kernel, because argv[0] may be relative or found
// through PATH.
int sysRelaunchSelf(void) {
    char path[520];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminator and cuts silently. A result that fills all 520 bytes may be
    // incomplete and leaves no room for the terminator, so it counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path || !s_argv) {
        return -1;
    }
    path[n] = '\0';
    // The same argument vector, passed as it stands: no shell, no quoting.
    pid_t pid;
    // posix_spawn returns an error number instead of setting errno; it is reduced to 0 or -1 here.
    return posix_spawn(&pid, path, nullptr, nullptr, s_argv, environ) == 0 ? 0 : -1;
}

// exit runs the atexit handlers, so a call made after SDL_main has registered portAtExit still
// saves the settings and carries out a requested restart.
void sysExit(int code) {
    exit(code);
}

void sysPrintBanner(void) {
    printf("Quillfern Vex PC port\n  rom      : %s\n  platform : %s\n  build    : %s (%s)\n  origin   : %s\n",
           g_region.tag, kPlatformTag, TAMRO_BUILD_REVISION, TAMRO_BUILD_BRANCH, TAMRO_BUILD_HOME);
}

int SDL_main(int argc, char** argv) {
    sysSetArgs(argc, argv);

    // The informational options return before the log is opened, the settings are loaded or
    // portAtExit is registered, so they write nothing to the data folder.
    if (sysArgCheck("--version")) {
        sysPrintBanner();
        return 0;
    }
    if (sysArgCheck("--help") || sysArgCheck("-h")) {
        sysPrintBanner();
        printf(kUsage, argc > 0 && argv[0] ? argv[0] : "tamro");
        for (const SoloLevel& l : kSoloLevels) {
            printf("  %-10s -level_%s\n", l.name, l.number);
        }
        return 0;
    }

    // This check has to precede sysLogOpenFile, because the log itself lives in the data folder.
    char dataFile[1024];
    if (dataFolderIsAFile(dataFile, sizeof dataFile)) {
        char text[1400];
        snprintf(
            text, sizeof text,
            "%s is a file, not a folder.\n\nThe game keeps its settings, save and log in a folder named "
            "data, in the folder you start it from or beside the program. Move or rename that file, then "
            "start the game again.",
            dataFile);
        showStartFailure(text);
        return 1;
    }

    sysLogOpenFile();
    sysLogPrintf(LOG_INFO, "Quillfern Vex PC port starting (%s, %s %s) -- %s", g_region.tag,
                 TAMRO_BUILD_REVISION, TAMRO_BUILD_BRANCH, TAMRO_BUILD_HOME);
    portAddrInit();
    crashInit();

    // Must run before configLoad, or the old settings would already be in memory and would be
    // written back on exit.
    if (sysArgCheck("-fresh") || sysArgCheck("--fresh")) {
        freshRemove("$S/tamro.ini");
        freshKeepSave("$S/tamro.eep");
    }

    // The steps below depend on the loaded settings: updateCheckStart reads its switch once, and
    // the two Apply calls further down turn options into game state.
    configLoad();
    videoApplyHandheldPreset();
    updateCheckStart();
    kelmInit();
    videoTexPackInit();

    // From here on every return from SDL_main, failures included, also goes through portAtExit,
    // since returning from main calls exit.
    atexit(portAtExit);

    portAllUnlockedApply();
    portExtendedMpRosterApply();

    moddropBootArgs(argc, argv);
    rommodImportPending();
    moddropBootReport();

    // A result of -2 means the mod belongs to another region. Acting on it is put off until
    // romdataInit has succeeded, so a ROM problem is reported first. An explicit --mod then ends
    // the start, while a mod from the settings is dropped and the plain game runs.
    bool deferredRefusal = false;
    bool deferredRegionWarning = false;
    char configuredMod[64] = "";
    if (const char* mod = sysArgGetString("--mod")) {
        const int rc = rommodRequest(mod);
        if (rc == -2) {
            deferredRefusal = true;
        } else if (rc != 0) {
            return 1;
        }
    } else if (rommodConfiguredName()[0] != '\0') {
        // The name is copied because the region warning is printed only after rommodRequest and
        // romdataInit have run.
        snprintf(configuredMod, sizeof configuredMod, "%s", rommodConfiguredName());
        const int rc = rommodRequest(configuredMod);
        if (rc == -2) {
            deferredRegionWarning = true;
        } else if (rc != 0) {
            sysLogPrintf(
                LOG_WARNING,
                "rommod: configured mod '%s' could not be loaded; starting the unmodded game (Game.Mod "
                "cleared)",
                configuredMod);
            rommodSetConfiguredName("");
        }
    }

    if (romdataInit() != 0) {
        sysLogPrintf(LOG_ERROR,
                     "Failed to load the ROM (no .z64 in the data/ dir, asset conversion failed, or it "
                     "could not be mapped): see the earlier log lines for the cause");
        // The user text may be null or empty; in that case the log line above is the only report.
        const char* text = romdataUserError();
        if (text && *text) {
            showStartFailure(text);
        }
        return 1;
    }

    // The self-test needs the loaded ROM data but no window, so it sits between the two and turns
    // its result into the exit code.
    if (envSet("QF_MODVALIDATE_SELFTEST")) {
        const int rc = modvalidateSelftest() != 0 ? 1 : 0;
        sysLogPrintf(LOG_INFO, "modvalidate: selftest exiting (rc %d)", rc);
        return rc;
    }

    if (deferredRefusal) {
        sysLogPrintf(LOG_ERROR, "rommod: --mod refused: the mod is for another region (see the line above)");
        return 1;
    }
    if (deferredRegionWarning) {
        sysLogPrintf(
            LOG_WARNING,
            "rommod: configured mod '%s' is for another region; starting the unmodded game (Game.Mod "
            "cleared)",
            configuredMod);
        rommodSetConfiguredName("");
    }

    // The macro is itself the format string and takes the image base as its argument, so the two
    // must be changed together.
    if (!portAddrImageBaseOk()) {
        sysLogPrintf(LOG_ERROR, PORT_ADDR_IMAGE_BASE_ERROR, sysImageBase());
        return 1;
    }

    dramReserve();

    if (videoInit() != 0) {
        sysLogPrintf(LOG_ERROR, "videoInit failed");
        return 1;
    }

    // Input before audio: SDL keeps its hints in a list its audio thread reads unlocked, and
    // the controller start-up adds to that list.
    inputInit();
    audioInit();
    mixerInit();

    sysLogPrintf(LOG_INFO, "ROM mapped at 0x%08X (%u bytes); starting game", 0x10000000u,
                 romdataGetRomSize());

    // Has to happen before the game thread starts, so that the cache pointers are already set when
    // game code runs.
    if (!j_text_trigger) {
        jpnGlyphCacheFallback();
    }

    portKernelInit();
    // The game runs on its own thread, with id 3, priority 10 and no argument, because this one is
    // kept for window events.
    osCreateThread(&mainThread, 3, mainproc, nullptr, nullptr, 10);
    osStartThread(&mainThread);

    // The loop has no way out, so the process ends through exit, for example by sysExit, and not
    // by a return from here. The sleep keeps the thread from spinning between pumps.
    for (;;) {
        videoPumpEvents();
        sysSleep(8);
    }
}
