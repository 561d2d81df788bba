// Input scripts, recording and replay of controller 0, and the test aids around them: forced
// stick, fake gyro and forced two players. Script and recording text comes from outside: a
// bad piece is logged and skipped, never trusted.
#include "input/inputscript.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/system.h"
#include "cart/service_entry.h"
#include "core/joy.h"
#include "game/menu/frontend.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "input/aids.h"
#include "input/input_internal.h"
#include "kernel/kernel.h"
#include "options/options_overlay.h"

scriptSlot scriptSlots[4] = {{{}, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {{}, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {{}, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {{}, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

constexpr u32 kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000;
constexpr u32 kDUp = 0x0800, kDDown = 0x0400, kDLeft = 0x0200, kDRight = 0x0100;
constexpr u32 kL = 0x0020, kR = 0x0010, kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;
// A C-hold entry that releases the held C buttons before adding its own.
constexpr u32 kCClear = 0x80000000u;
constexpr double kPi = 3.14159265358979323846;

std::vector<std::string>* s_logSink = nullptr;

void aidLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void aidLog(int level, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    sysLogPrintf(level, "%s", buf);
    if (s_logSink) {
        s_logSink->push_back(buf);
    }
}

// The variables, each read once.
enum EnvVar {
    ENV_SCRIPT0,
    ENV_SCRIPT1,
    ENV_SCRIPT2,
    ENV_SCRIPT3,
    ENV_SCRIPT_MS,
    ENV_SCRIPT_MOUSERATE,
    ENV_RECORD,
    ENV_REPLAY,
    ENV_FORCESTICK,
    ENV_GYROFAKE,
    ENV_FORCE2P,
    ENV_AIMLOG,
    ENV_D1057PROBE,
    ENV_COUNT
};
const char* const kEnvName[ENV_COUNT] = {"QF_INPUTSCRIPT",    "QF_INPUTSCRIPT_P1", "QF_INPUTSCRIPT_P2",
                                         "QF_INPUTSCRIPT_P3", "QF_INPUTSCRIPT_MS", "QF_INPUTSCRIPT_MOUSERATE",
                                         "QF_INPUTRECORD",    "QF_INPUTREPLAY",    "QF_FORCESTICK",
                                         "QF_GYROFAKE",       "QF_FORCE2P",        "QF_AIMLOG",
                                         "QF_D1057PROBE"};
struct EnvCache {
    bool read = false;
    bool set = false;
    std::string value;
};
EnvCache s_env[ENV_COUNT];
// The scheduler's poll and the game thread's frame read both read the variables and parse the
// scripts; each happens once, under this lock.
std::mutex s_onceLock;
std::atomic<bool> s_parsed[4];

const char* envGet(EnvVar v) {
    std::lock_guard<std::mutex> lock(s_onceLock);
    EnvCache& e = s_env[v];
    if (!e.read) {
        e.read = true;
        const char* s = getenv(kEnvName[v]);
        e.set = s != nullptr;
        e.value = s ? s : "";
    }
    return e.set ? e.value.c_str() : nullptr;
}

bool msMode() {
    return envGet(ENV_SCRIPT_MS) != nullptr;
}

// How long a pressed button stays down: clock units (polls or frames), or milliseconds.
constexpr s32 kPulseFrames = 6;
constexpr s32 kPulseMs = 50;

// The first script time after `clock` at which the slot's output changes: an entry's start, or
// the end of its pulse; INT32_MAX when none is left.
s32 nextChange(const scriptSlot& s, s32 clock, s32 width) {
    s64 best = INT32_MAX;
    for (int i = 0; i < s.count; i++) {
        const scriptEntry& e = s.entries[i];
        if (e.frame > clock && e.frame < best) {
            best = e.frame;
        }
        const s64 end = static_cast<s64>(e.frame) + width;
        if (e.mask && end > clock && end < best) {
            best = end;
        }
    }
    return static_cast<s32>(best);
}

// The fixed-tick mode's clock. It counts the game's frames, but the scheduler polls on a thread
// of its own that a loaded machine can keep asleep through several frames: a press, or the
// release between two presses, that fell entirely between two polls never reached the game.
// So the clock moves at most to the next change of the output when a poll sees a new frame, and
// each output is polled before the next replaces it; while nothing changes it catches up.
s32 determClock(int slot) {
    scriptSlot& s = scriptSlots[slot];
    const u32 frame = portDetermFrameCount();
    const s32 now = static_cast<s32>(frame & 0x7FFFFFFF);
    if (!s.determStarted) {
        s.determStarted = 1;
        s.determFrame = frame;
        s.determClock = now;
    } else if (frame != s.determFrame) {
        s.determFrame = frame;
        if (now > s.determClock) {
            s.determClock = std::min(now, nextChange(s, s.determClock, kPulseFrames));
        }
    }
    return s.determClock;
}

// The script clock of a slot. The fixed-tick mode makes retraces on demand, so the scheduler
// polls thousands of times while the game loads a stage: there the clock counts the game's
// frames, or every press of a script would be spent before the stage's first frame.
s32 scriptClock(int slot) {
    if (msMode()) {
        return static_cast<s32>(inputTicksMs() & 0x7FFFFFFF);
    }
    return portDetermEnabled() ? determClock(slot) : scriptSlots[slot].frame;
}

bool tokenIs(const char* t, size_t n, const char* word) {
    const size_t w = strlen(word);
    if (n != w) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if (toupper(static_cast<unsigned char>(t[i])) != word[i]) {
            return false;
        }
    }
    return true;
}

// A token of the form WORD<n>: the number, or false when it is not that word or n is bad.
bool tokenNumber(const char* t, size_t n, const char* word, s32* out) {
    const size_t w = strlen(word);
    if (n <= w || !tokenIs(t, w, word)) {
        return false;
    }
    char num[24];
    if (n - w >= sizeof num) {
        return false;
    }
    memcpy(num, t + w, n - w);
    num[n - w] = 0;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(num, &end, 10);
    if (errno || *end || v < -100000 || v > 100000) {
        return false;
    }
    *out = static_cast<s32>(v);
    return true;
}

struct Pulse {
    const char* word;
    u32 bit;
};
const Pulse kPulses[] = {{"A", kA},         {"B", kB},          {"Z", kZ},     {"START", kStart},
                         {"L", kL},         {"R", kR},          {"UP", kDUp},  {"DOWN", kDDown},
                         {"LEFT", kDLeft},  {"RIGHT", kDRight}, {"CUP", kCUp}, {"CDOWN", kCDown},
                         {"CLEFT", kCLeft}, {"CRIGHT", kCRight}};

// Applies one token to an entry; false when the token is unknown.
bool applyToken(int slot, const char* name, scriptEntry& e, const char* t, size_t n) {
    for (const Pulse& p : kPulses) {
        if (tokenIs(t, n, p.word)) {
            e.mask |= p.bit;
            return true;
        }
    }
    struct Stick {
        const char* word;
        s32 x, y;
    };
    static const Stick kSticks[] = {
        {"SUP", 0, 80}, {"SDOWN", 0, -80}, {"SLEFT", -80, 0}, {"SRIGHT", 80, 0}, {"SNONE", 0, 0}};
    for (const Stick& s : kSticks) {
        if (tokenIs(t, n, s.word)) {
            e.hasStick = 1;
            e.sx = s.x;
            e.sy = s.y;
            return true;
        }
    }
    s32 v = 0;
    const bool mouse = tokenNumber(t, n, "MDX", &v) || tokenNumber(t, n, "MDY", &v) ||
                       tokenNumber(t, n, "MLB", &v) || tokenNumber(t, n, "MRB", &v);
    if (mouse) {
        if (slot != 0) {
            if (!(scriptSlots[slot].ignoredWarned & 1)) {
                scriptSlots[slot].ignoredWarned |= 1;
                aidLog(LOG_WARNING, "%s: mouse tokens are ignored for slots 1-3 ('%.*s')", name,
                       static_cast<int>(n), t);
            }
            return true;
        }
        e.hasMouse = 1;
        if (tokenNumber(t, n, "MDX", &v)) {
            e.mdx = v;
        } else if (tokenNumber(t, n, "MDY", &v)) {
            e.mdy = v;
        } else if (tokenNumber(t, n, "MLB", &v)) {
            e.mlb = v != 0;
        } else {
            e.mrb = v != 0;
        }
        return true;
    }
    if (tokenIs(t, n, "RHOLD") || tokenIs(t, n, "LHOLD") || tokenIs(t, n, "RREL")) {
        e.hasHold = 1;
        e.hold = tokenIs(t, n, "RHOLD") ? 1 : tokenIs(t, n, "LHOLD") ? 2 : 0;
        return true;
    }
    if (tokenIs(t, n, "ZHOLD") || tokenIs(t, n, "ZREL")) {
        e.hasZHold = 1;
        e.zhold = tokenIs(t, n, "ZHOLD");
        return true;
    }
    static const Pulse kCHolds[] = {
        {"CUPHOLD", kCUp}, {"CDOWNHOLD", kCDown}, {"CLEFTHOLD", kCLeft}, {"CRIGHTHOLD", kCRight}};
    for (const Pulse& p : kCHolds) {
        if (tokenIs(t, n, p.word)) {
            e.hasCHold = 1;
            e.chold |= p.bit;
            return true;
        }
    }
    if (tokenIs(t, n, "CNONE")) {
        e.hasCHold = 1;
        e.chold = kCClear;
        return true;
    }
    if (tokenIs(t, n, "CHOLD") || tokenIs(t, n, "CREL")) {
        if (slot != 0) {
            if (!(scriptSlots[slot].ignoredWarned & 2)) {
                scriptSlots[slot].ignoredWarned |= 2;
                aidLog(LOG_WARNING, "%s: CHOLD/CREL are ignored for slots 1-3 ('%.*s')", name,
                       static_cast<int>(n), t);
            }
            return true;
        }
        e.hasCrouch = 1;
        e.crouch = tokenIs(t, n, "CHOLD");
        return true;
    }
    if (tokenIs(t, n, "UHOLD") || tokenIs(t, n, "UREL")) {
        e.hasUse = 1;
        e.use = tokenIs(t, n, "UHOLD");
        return true;
    }
    if (tokenIs(t, n, "RELOADHOLD") || tokenIs(t, n, "RELOADREL")) {
        e.hasReload = 1;
        e.reload = tokenIs(t, n, "RELOADHOLD");
        return true;
    }
    return false;
}

// ---- recording and replay ----
// Plain handles with no destructor: the scheduler thread may still poll while the process
// exits, and the record file is line-buffered, so nothing is lost when exit closes it.
FILE* s_replay = nullptr;
FILE* s_record = nullptr;

void closeFile(FILE*& f) {
    if (f != nullptr) {
        fclose(f);
        f = nullptr;
    }
}
bool s_filesOpened = false;
int s_replayLineNo = 0;
inputRecordLine s_replayCur{};
bool s_replayHave = false;
bool s_replayPolled = false; // this poll's line was fetched
u64 s_lastMouseUs = 0;       // controller 0's previous scripted mouse poll
s32 s_clock0 = 0;            // controller 0's script clock of the current poll
bool s_liveUse = false, s_liveReload = false;
s32 s_poll0 = 0;      // controller 0's polls, for the fake gyro's window
s32 s_probeCount = 0; // snapshots with the first player placed, for the movement probe

void openFiles() {
    if (s_filesOpened) {
        return;
    }
    s_filesOpened = true;
    if (const char* p = envGet(ENV_REPLAY); p && *p) {
        closeFile(s_replay);
        s_replay = fopen(p, "r");
        aidLog(s_replay ? LOG_INFO : LOG_WARNING, "QF_INPUTREPLAY %s: %s", p,
               s_replay ? "playing" : "cannot open");
    }
    if (const char* p = envGet(ENV_RECORD); p && *p) {
        closeFile(s_record);
        s_record = fopen(p, "w");
        if (s_record) {
            setvbuf(s_record, nullptr, _IOLBF, 0);
        }
        aidLog(s_record ? LOG_INFO : LOG_WARNING, "QF_INPUTRECORD %s: %s", p,
               s_record ? "recording" : "cannot open");
    }
}

void replayEnd() {
    aidLog(LOG_INFO, "QF_INPUTREPLAY: end of stream");
    closeFile(s_replay);
}

// ---- fake gyro ----
bool s_gyroRead = false;
bool s_gyroOn = false;
double s_gyroYaw = 0.0, s_gyroPitch = 0.0;
long s_gyroFirst = 0, s_gyroLast = -1;

s32 s_force2pLogged = 0;

} // namespace

int scriptParseText(int slot, const char* name, const char* text) {
    scriptSlot& s = scriptSlots[slot];
    s.count = 0;
    const char* p = text;
    while (*p && s.count < kScriptMaxEntries) {
        const char* end = strchr(p, ';');
        const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
        size_t i = 0;
        while (i < len && isspace(static_cast<unsigned char>(p[i]))) {
            i++;
        }
        if (i == len) { // an empty piece (a trailing ';')
            p += len + (end ? 1 : 0);
            continue;
        }
        size_t d = i;
        s64 frame = 0;
        while (d < len && isdigit(static_cast<unsigned char>(p[d])) && frame <= 0x7FFFFFFF) {
            frame = frame * 10 + (p[d] - '0');
            d++;
        }
        if (d == i || d >= len || p[d] != ':' || frame > 0x7FFFFFFF) {
            aidLog(LOG_WARNING, "%s: bad entry near '%.*s'", name, static_cast<int>(len - i), p + i);
            break;
        }
        scriptEntry& e = s.entries[s.count];
        e = {};
        e.frame = static_cast<s32>(frame);
        const char* t = p + d + 1;
        const char* stop = p + len;
        while (t < stop) {
            const char* comma = static_cast<const char*>(memchr(t, ',', static_cast<size_t>(stop - t)));
            const char* te = comma ? comma : stop;
            const char* a = t;
            while (a < te && isspace(static_cast<unsigned char>(*a))) {
                a++;
            }
            const char* b = te;
            while (b > a && isspace(static_cast<unsigned char>(b[-1]))) {
                b--;
            }
            if (b > a && !applyToken(slot, name, e, a, static_cast<size_t>(b - a))) {
                aidLog(LOG_WARNING, "%s: unknown token '%.*s'", name, static_cast<int>(b - a), a);
            }
            t = te + 1;
        }
        s.count++;
        p += len + (end ? 1 : 0);
    }
    aidLog(LOG_INFO, "%s: %d entr%s parsed", name, s.count, s.count == 1 ? "y" : "ies");
    return s.count;
}

void scriptParse(int slot) {
    if (slot < 0 || slot > 3 || s_parsed[slot].load(std::memory_order_acquire)) {
        return;
    }
    const char* text = envGet(static_cast<EnvVar>(ENV_SCRIPT0 + slot));
    std::lock_guard<std::mutex> lock(s_onceLock);
    if (s_parsed[slot].load(std::memory_order_relaxed)) {
        return;
    }
    if (text && *text && scriptSlots[slot].count < 0) {
        scriptParseText(slot, kEnvName[ENV_SCRIPT0 + slot], text);
        scriptSlots[slot].frame = 0;
    }
    s_parsed[slot].store(true, std::memory_order_release);
}

namespace {

// What a script gives at one time of its clock.
struct ScriptState {
    u32 buttons; // pulses and holds
    s32 sx, sy;
    s32 mouseOn, mdx, mdy, mlb, mrb;
    s32 hold, zhold, crouch, use, reload;
    u32 chold;
};

ScriptState scriptStateAt(const scriptSlot& s, s32 clock, s32 width) {
    ScriptState st{};
    // The entry with the greatest time not after the clock decides; the first listed among
    // equal times.
    auto latest = [&](s32 scriptEntry::*has) {
        int best = -1;
        for (int i = 0; i < s.count; i++) {
            const scriptEntry& e = s.entries[i];
            if (e.*has && e.frame <= clock && (best < 0 || e.frame > s.entries[best].frame)) {
                best = i;
            }
        }
        return best;
    };
    int i = latest(&scriptEntry::hasMouse);
    st.mouseOn = i >= 0;
    st.mdx = i >= 0 ? s.entries[i].mdx : 0;
    st.mdy = i >= 0 ? s.entries[i].mdy : 0;
    st.mlb = i >= 0 ? s.entries[i].mlb : 0;
    st.mrb = i >= 0 ? s.entries[i].mrb : 0;
    i = latest(&scriptEntry::hasHold);
    st.hold = i >= 0 ? s.entries[i].hold : 0;
    i = latest(&scriptEntry::hasZHold);
    st.zhold = i >= 0 ? s.entries[i].zhold : 0;
    i = latest(&scriptEntry::hasCrouch);
    st.crouch = i >= 0 ? s.entries[i].crouch : 0;
    i = latest(&scriptEntry::hasUse);
    st.use = i >= 0 ? s.entries[i].use : 0;
    i = latest(&scriptEntry::hasReload);
    st.reload = i >= 0 ? s.entries[i].reload : 0;
    i = latest(&scriptEntry::hasStick);
    st.sx = i >= 0 ? s.entries[i].sx : 0;
    st.sy = i >= 0 ? s.entries[i].sy : 0;
    // C holds add up in time order (listing order among equal times) until a CNONE.
    u32 c = 0;
    bool taken[kScriptMaxEntries] = {};
    for (;;) {
        int next = -1;
        for (int k = 0; k < s.count; k++) {
            const scriptEntry& e = s.entries[k];
            if (!taken[k] && e.hasCHold && e.frame <= clock &&
                (next < 0 || e.frame < s.entries[next].frame)) {
                next = k;
            }
        }
        if (next < 0) {
            break;
        }
        taken[next] = true;
        const u32 v = s.entries[next].chold;
        c = (v & kCClear) ? (v & ~kCClear) : (c | v);
    }
    st.chold = c;
    u32 b = 0;
    for (int k = 0; k < s.count; k++) {
        const s64 age = static_cast<s64>(clock) - s.entries[k].frame;
        if (age >= 0 && age < width) {
            b |= s.entries[k].mask;
        }
    }
    b |= st.hold == 1 ? kR : st.hold == 2 ? kL : 0;
    b |= st.zhold ? kZ : 0;
    b |= c;
    st.buttons = b;
    return st;
}

void scriptStore(scriptSlot& s, const ScriptState& st) {
    s.mouseOn = st.mouseOn;
    s.mdx = st.mdx;
    s.mdy = st.mdy;
    s.mlb = st.mlb;
    s.mrb = st.mrb;
    s.hold = st.hold;
    s.zhold = st.zhold;
    s.crouch = st.crouch;
    s.use = st.use;
    s.reload = st.reload;
    s.curSX = st.sx;
    s.curSY = st.sy;
    s.chold = st.chold;
}

s32 pulseWidth() {
    return msMode() ? kPulseMs : kPulseFrames;
}

} // namespace

void scriptRefreshHolds(int slot) {
    scriptSlot& s = scriptSlots[slot];
    scriptStore(s, scriptStateAt(s, scriptClock(slot), pulseWidth()));
}

void scriptApply(int slot, u16* buttons, int* sx, int* sy) {
    scriptSlot& s = scriptSlots[slot];
    const ScriptState st = scriptStateAt(s, scriptClock(slot), pulseWidth());
    scriptStore(s, st);
    *buttons = static_cast<u16>(st.buttons);
    *sx = st.sx;
    *sy = st.sy;
}

int inputRecordFormat(const inputRecordLine& l, char* out, size_t size) {
    return snprintf(out, size, "%x %d %d %d %d %d %d %d %.5f %.5f %.4f %.4f %x %x %.6f\n", l.buttons, l.sx,
                    l.sy, l.lookX, l.lookY, l.direct, l.use, l.reload, l.gyroYaw, l.gyroPitch, l.mouseX,
                    l.mouseY, l.mouseButtons, l.mouseFlags, l.lookScale);
}

inputRecordLine inputRecordParse(const char* line) {
    inputRecordLine l{};
    l.lookScale = 1.0;
    const int n = sscanf(line, "%x %d %d %d %d %d %d %d %lf %lf %lf %lf %x %x %lf", &l.buttons, &l.sx, &l.sy,
                         &l.lookX, &l.lookY, &l.direct, &l.use, &l.reload, &l.gyroYaw, &l.gyroPitch,
                         &l.mouseX, &l.mouseY, &l.mouseButtons, &l.mouseFlags, &l.lookScale);
    l.fields = n < 0 ? 0 : n;
    return l;
}

const inputRecordLine* replayFetch(void) {
    openFiles();
    while (s_replay) {
        char buf[258];
        if (!fgets(buf, sizeof buf, s_replay)) {
            replayEnd();
            return nullptr;
        }
        s_replayLineNo++;
        const size_t len = strlen(buf);
        if (len > 0 && buf[len - 1] != '\n' && !feof(s_replay)) {
            int ch;
            while ((ch = fgetc(s_replay)) != EOF && ch != '\n') {
            }
            aidLog(LOG_WARNING, "QF_INPUTREPLAY: line %d longer than 255 characters, skipped",
                   s_replayLineNo);
            continue;
        }
        const inputRecordLine l = inputRecordParse(buf);
        if (l.fields < 3) {
            replayEnd();
            return nullptr;
        }
        const bool finite = std::isfinite(l.gyroYaw) && std::isfinite(l.gyroPitch) &&
                            std::isfinite(l.mouseX) && std::isfinite(l.mouseY) && std::isfinite(l.lookScale);
        // The look scale is measured within 0.25-4; a line outside it was not recorded here.
        const bool scaleOk = l.fields < 15 || (l.lookScale >= 0.25 && l.lookScale <= 4.0);
        if (l.buttons > 0xFFFF || l.sx < -80 || l.sx > 80 || l.sy < -80 || l.sy > 80 || !finite || !scaleOk) {
            aidLog(LOG_WARNING, "QF_INPUTREPLAY: line %d out of range, skipped", s_replayLineNo);
            continue;
        }
        s_replayCur = l;
        return &s_replayCur;
    }
    return nullptr;
}

namespace {

// The replay line of this poll of controller 0, fetched once.
void replayPoll() {
    if (!s_replayPolled) {
        s_replayPolled = true;
        s_replayHave = replayFetch() != nullptr;
    }
}

} // namespace

int inputAidsMouse(AidMouse* m) {
    *m = {};
    bool any = false;
    scriptParse(0);
    scriptSlot& s = scriptSlots[0];
    const u64 now = inputNowUs();
    if (s.count > 0) {
        scriptRefreshHolds(0);
        if (s.mouseOn) {
            double k = 1.0;
            // Motion per 1/60 s, scaled by the real time since the previous poll.
            if (envGet(ENV_SCRIPT_MOUSERATE) && s_lastMouseUs != 0 && now > s_lastMouseUs) {
                k = static_cast<double>(now - s_lastMouseUs) * 60.0 / 1e6;
            }
            m->dx = s.mdx * k;
            m->dy = s.mdy * k;
            m->buttons = (s.mlb ? 1u : 0u) | (s.mrb ? 2u : 0u); // SDL left and middle
            m->captured = true;
            // A fixed-tick run polls as often as its threads get the processor: the motion is
            // applied once a frame instead (inputScriptFramePads), so every run turns alike.
            m->frame = portDetermEnabled() && !msMode();
            any = true;
        }
    }
    s_lastMouseUs = now;
    replayPoll();
    if (s_replayHave && s_replayCur.fields == 15) {
        m->dx = s_replayCur.mouseX;
        m->dy = s_replayCur.mouseY;
        m->buttons = s_replayCur.mouseButtons;
        m->hasFlags = true;
        m->aim = s_replayCur.mouseFlags & 1;
        m->lean = s_replayCur.mouseFlags & 2;
        m->captured = s_replayCur.mouseFlags & 4;
        m->scale = s_replayCur.lookScale;
        any = true;
    }
    return any ? 1 : 0;
}

int inputAidsReplayDrivesLook(void) {
    return s_replayHave && s_replayCur.fields == 15 ? 1 : 0;
}

void inputAidsLiveInputs(int controller, bool* use, bool* reload, bool* crouch) {
    if (controller < 0 || controller > 3) {
        return;
    }
    scriptParse(controller);
    scriptSlot& s = scriptSlots[controller];
    if (s.count >= 0) {
        scriptRefreshHolds(controller);
        if (s.count > 0) {
            *use = s.use;
            *reload = s.reload;
            if (controller == 0) {
                *crouch = s.crouch;
            }
        }
    }
    if (controller == 0) {
        replayPoll();
        if (s_replayHave) {
            *use = s_replayCur.use != 0;
            *reload = s_replayCur.reload != 0;
        }
        s_liveUse = *use;
        s_liveReload = *reload;
    }
}

void inputAidsScript(int controller, u16* buttons, int* sx, int* sy) {
    if (controller < 0 || controller > 3) {
        return;
    }
    scriptParse(controller);
    scriptSlot& s = scriptSlots[controller];
    if (controller == 0) {
        s_clock0 = scriptClock(0);
    }
    if (s.count < 0) {
        return;
    }
    scriptApply(controller, buttons, sx, sy);
    s.frame++;
}

void inputAidsReplay(u16* buttons, int* sx, int* sy) {
    openFiles();
    if (s_replayHave) {
        *buttons = static_cast<u16>(s_replayCur.buttons);
        *sx = s_replayCur.sx;
        *sy = s_replayCur.sy;
        if (s_replayCur.fields == 15) {
            const inputRecordLine& r = s_replayCur;
            lookNotePadLook(r.lookX, r.lookY, r.direct);
            if (r.direct) {
                padDirectCompute(r.lookX, r.lookY);
            }
            if (r.gyroYaw != 0.0 || r.gyroPitch != 0.0) {
                lookReplayGyro(r.gyroYaw, r.gyroPitch);
            }
        }
    }
    if (envGet(ENV_AIMLOG) && !inputMenuMode()) {
        if (player* p = slotPlayer()) {
            int dev = 0;
            double drawX = 0.0;
            double accX = 0.0;
            lookAimState(0, &dev, &drawX, &accX);
            aidLog(LOG_INFO,
                   "AIMLOG f=%ld aim=%d dev=%d drawx=%.3f cx=%.5f cy=%.5f theta=%.4f verta=%.4f acc=%.4f",
                   static_cast<long>(s_clock0), p->insightaimmode, dev, drawX, p->crosshair_x_pos,
                   p->crosshair_y_pos, p->vv_theta, p->vv_verta, accX);
        }
    }
    if (s_record) {
        const LookPollValues& v = lookPollValues();
        inputRecordLine l{};
        l.lookX = v.padLookX;
        l.lookY = v.padLookY;
        l.direct = v.padDirect;
        l.gyroYaw = v.gyroYaw;
        l.gyroPitch = v.gyroPitch;
        l.mouseX = v.mouseX;
        l.mouseY = v.mouseY;
        l.mouseButtons = v.mouseButtons;
        l.mouseFlags = v.mouseFlags;
        l.lookScale = v.lookScale;
        l.buttons = *buttons;
        l.sx = *sx;
        l.sy = *sy;
        l.use = s_liveUse;
        l.reload = s_liveReload;
        char buf[320];
        inputRecordFormat(l, buf, sizeof buf);
        fputs(buf, s_record);
    }
    lookPollClear();
    s_replayHave = false;
    s_replayPolled = false;
    s_liveUse = s_liveReload = false;
    s_poll0++;
}

void inputAidsForceStick(u16* buttons, s8* sx, s8* sy) {
    (void)sx;
    const char* v = envGet(ENV_FORCESTICK);
    if (!v) {
        return;
    }
    player* p = g_playerPointers[0];
    const player* pc = playerControl(0);
    if (!p || !p->prop || !pc) {
        return;
    }
    if (v[0] == 's') {
        *buttons &= static_cast<u16>(~kCUp);
        *sy = 80;
        return;
    }
    const s32 style = pc->cur_player_control_type_0;
    if (style == 1 || style == 3) {
        *buttons |= kCUp;
        *sy = 0;
    } else if (style == 0 || style == 2) {
        *buttons &= static_cast<u16>(~kCUp);
        *sy = 80;
    }
}

namespace {

// One movement line (QF_D1057PROBE) with controller 0's pad; `every` of the calls with the
// first player placed, the first of them included.
void movementProbe(s32 every, const OSContPad& pad) {
    if (!envGet(ENV_D1057PROBE)) {
        return;
    }
    const player* p = g_playerPointers[0];
    const player* pc = playerControl(0);
    if (!p || !p->prop || !pc) {
        return;
    }
    const s32 n = ++s_probeCount;
    if ((n - 1) % every != 0) {
        return;
    }
    const collision434& col = p->field_488; // the record after previous_collision_info
    aidLog(
        LOG_NOTE,
        "D1057: f=%d ct=%d btn=0x%04x stick=(%d,%d) ring=(0x%04x,%d) cam=%d timerAct=%d sf=%.2f mt=%d "
        "pos=(%.1f,%.1f,%.1f) col=(%.1f,%.1f,%.1f) hp=(%.2f,%.2f,%.2f) th=(%.2f,%.2f,%.2f) hanim=%d sth=%.1f",
        n, pc->cur_player_control_type_0, pad.button, pad.stick_x, pad.stick_y, joyGetButtons(0, 0xFFFF),
        joyGetStickY(0), g_CameraMode, is_timer_active, static_cast<double>(p->speedforwards), mission_timer,
        static_cast<double>(p->prop->pos.x), static_cast<double>(p->prop->pos.y),
        static_cast<double>(p->prop->pos.z), static_cast<double>(col.collision_position.x),
        static_cast<double>(col.collision_position.y), static_cast<double>(col.collision_position.z),
        static_cast<double>(p->headpos.x), static_cast<double>(p->headpos.y),
        static_cast<double>(p->headpos.z), static_cast<double>(col.theta_transform.x),
        static_cast<double>(col.theta_transform.y), static_cast<double>(col.theta_transform.z), p->headanim,
        static_cast<double>(p->standheight));
}

} // namespace

u32 inputScriptFramePads(OSContPad pads[4]) {
    if (!portDetermEnabled()) {
        return 0;
    }
    if (msMode()) {
        movementProbe(1, pads[0]);
        return 0;
    }
    const s32 clock = static_cast<s32>(portDetermFrameCount() & 0x7FFFFFFF);
    // As the poll has it: nothing reaches the game while the overlay is open, and in a match
    // only the players' own controllers are read.
    const bool closed = !optionsOverlayIsOpen();
    const bool match = inputInMatch();
    const s32 players = match ? playerCountForInput() : 4;
    u32 mask = 0;
    for (int c = 0; c < 4; c++) {
        scriptParse(c);
        const scriptSlot& s = scriptSlots[c];
        // An absent controller stays absent; a replay decides controller 0 as it does in the poll.
        if (s.count <= 0 || pads[c].errnum != 0 || (c == 0 && envGet(ENV_REPLAY))) {
            continue;
        }
        const ScriptState st = scriptStateAt(s, clock, kPulseFrames);
        const bool read = closed && c < players;
        u16 b = read ? static_cast<u16>(st.buttons) : 0;
        s8 x = read ? static_cast<s8>(st.sx) : 0;
        s8 y = read ? static_cast<s8>(st.sy) : 0;
        if (read && st.crouch) {
            // A crouch aimed from adds C-down in the poll's crouch step, which keeps the latch.
            b |= pads[c].button & kCDown;
        }
        if (c == 0) {
            if (read && st.mouseOn) {
                inputFrameMouse(&b, &x, &y, st.mdx, st.mdy);
            }
            inputAidsForceStick(&b, &x, &y);
        }
        pads[c].button = b;
        pads[c].stick_x = x;
        pads[c].stick_y = y;
        mask |= 1u << c;
    }
    movementProbe(1, pads[0]);
    return mask;
}

void inputAidsMovementProbe(void) {
    if (!portDetermEnabled()) {
        movementProbe(30, g_contPad[0]);
    }
}

int gyroFakeInit(void) {
    if (s_gyroRead) {
        return s_gyroOn;
    }
    s_gyroRead = true;
    const char* v = envGet(ENV_GYROFAKE);
    if (!v) {
        return 0;
    }
    double yaw = 0.0, pitch = 0.0;
    long first = 0, last = -1;
    const int n = sscanf(v, "%lf,%lf@%ld-%ld", &yaw, &pitch, &first, &last);
    if (n < 2 || !std::isfinite(yaw) || !std::isfinite(pitch)) {
        aidLog(LOG_WARNING, "QF_GYROFAKE: cannot read '%.64s' (want yaw,pitch[@first-last])", v);
        return 0;
    }
    if (n < 3) {
        first = 0;
    }
    if (n < 4) {
        last = -1;
    }
    s_gyroOn = true;
    s_gyroYaw = yaw;
    s_gyroPitch = pitch;
    s_gyroFirst = first;
    s_gyroLast = last;
    aidLog(LOG_INFO, "QF_GYROFAKE yaw=%.2f pitch=%.2f dps window=%ld-%ld", yaw, pitch, first, last);
    return 1;
}

int inputAidsFakeGyro(int seat, f32 rates[3]) {
    if (seat != 0 || !gyroFakeInit()) {
        return 0;
    }
    const bool in = s_poll0 >= s_gyroFirst && (s_gyroLast < 0 || s_poll0 <= s_gyroLast);
    // Sensor order: pitch about x, yaw about y (the gyro step negates yaw).
    rates[0] = in ? static_cast<f32>(s_gyroPitch * kPi / 180.0) : 0.0f;
    rates[1] = in ? static_cast<f32>(-s_gyroYaw * kPi / 180.0) : 0.0f;
    rates[2] = 0.0f;
    return 1;
}

void inputForceNumPlayers(s32 stage) {
    const char* v = envGet(ENV_FORCE2P);
    if (!v || !*v || strcmp(v, "0") == 0) {
        return;
    }
    char* end = nullptr;
    errno = 0;
    const long want = strtol(v, &end, 10);
    if (errno || end == v || *end) {
        if (!(s_force2pLogged & 2)) {
            s_force2pLogged |= 2;
            aidLog(LOG_WARNING, "QF_FORCE2P: '%.32s' is not a stage number; ignored", v);
        }
        return;
    }
    if (want != 1 && want != stage) {
        return;
    }
    if (selected_num_players == 2 && gamemode == GAMEMODE_MULTI) {
        return;
    }
    selected_num_players = 2;
    gamemode = GAMEMODE_MULTI;
    if (!(s_force2pLogged & 1)) {
        s_force2pLogged |= 1;
        aidLog(LOG_INFO, "QF_FORCE2P: 2 players forced (stage %d)", stage);
    }
}

void inputScriptTestReset(void) {
    for (EnvCache& e : s_env) {
        e = {};
    }
    for (scriptSlot& s : scriptSlots) {
        s = {};
        s.count = -1;
    }
    for (std::atomic<bool>& p : s_parsed) {
        p.store(false);
    }
    closeFile(s_replay);
    closeFile(s_record);
    s_filesOpened = false;
    s_replayLineNo = 0;
    s_replayHave = false;
    s_replayPolled = false;
    s_lastMouseUs = 0;
    s_clock0 = 0;
    s_liveUse = s_liveReload = false;
    s_poll0 = 0;
    s_probeCount = 0;
    s_gyroRead = s_gyroOn = false;
    s_force2pLogged = 0;
}

void inputScriptTestCaptureLog(std::vector<std::string>* sink) {
    s_logSink = sink;
}
