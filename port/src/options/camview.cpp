// The camera trace, the fixed diagnostic camera and the note of the last camera used.
#include "options/camview.h"

#include <atomic>
#include <thread>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "options/spottour.h"

namespace {

// A spin lock the thread checker can see (the held sections are a few formatted writes).
class SpinLock {
  public:
    // Not recursive: a thread that locks twice spins forever. The acquire here pairs with the
    // release in unlock, so the next holder sees what the last one wrote.
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    void unlock() { flag_.clear(std::memory_order_release); }

  private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// ---- trace ----
SpinLock s_traceLock;
std::atomic<int> s_traceState{-1}; // -1 not yet opened, 0 off, 1 on
FILE* s_traceFile = nullptr;
char* s_traceBuf = nullptr;
u32 s_traceLines = 0;
constexpr size_t kTraceBuf = 1 << 20;

// ---- fixed camera ----
f32 s_eye[3];
f32 s_at[3];
// Number of eligible ticks to let pass before the camera is placed.
s32 s_from = 0;
s32 s_room = -1;
s32 s_frames = 0;
s32 s_parsed = 0;
s32 s_on = 0;
// Set once the tour has supplied a view and kept until the reset, so QF_CAMVIEW stays out even
// after the tour stops supplying one.
s32 s_spot = 0;
s32 s_due = 0;
s32 s_logged = 0;

// ---- note (written on the game thread, described for screenshots on the video thread) ----
SpinLock s_noteLock;
f32 s_noteEye[3];
f32 s_noteLook[3];
s32 s_noteRoom = -1;
s32 s_noteStage = -1;
s32 s_noted = 0;

void parseCamView(void) {
    // Set before anything can fail, so a missing or malformed value is looked at once and warned
    // about once, not on every tick.
    s_parsed = 1;
    const char* v = std::getenv("QF_CAMVIEW");
    if (v == nullptr || v[0] == '\0') {
        return;
    }
    f32 e[3], a[3];
    s32 from = 0, room = -1;
    // Parsed into locals, so a value that breaks off early leaves the stored view untouched. Six
    // numbers are enough: "0,100,0,0,100,500,30" gives n = 7, so from is 30 and room stays -1.
    const int n =
        std::sscanf(v, "%f,%f,%f,%f,%f,%f,%d,%d", &e[0], &e[1], &e[2], &a[0], &a[1], &a[2], &from, &room);
    if (n < 6) {
        sysLogPrintf(LOG_WARNING, "camview: QF_CAMVIEW='%s' is not x,y,z,lx,ly,lz[,from[,room]]", v);
        return;
    }
    std::memcpy(s_eye, e, sizeof e);
    std::memcpy(s_at, a, sizeof a);
    s_from = n >= 7 ? from : 0;
    s_room = n >= 8 ? room : -1;
    s_on = 1;
}

// Puts the current player's camera at the fixed eye and look-at point, on the highest floor
// under the eye when there is one, else on the tile walked to from the player.
void placeCamera(player* p) {
    coord3d eye = {{s_eye[0], s_eye[1], s_eye[2]}};
    const coord3d at = {{s_at[0], s_at[1], s_at[2]}};
    const coord3d up = {{0.0f, 1.0f, 0.0f}};
    StandTile* floor = nullptr;
    if (s_room < 0) {
        floor = stanFindTileBelowPos(&eye, nullptr, nullptr);
    } else if (s_room < 255) {
        // Room numbers are bytes in the search; a larger hint names no room at all.
        u8 rooms[2] = {static_cast<u8>(s_room), 255};
        floor = stanFindTileBelowPos(&eye, rooms, nullptr);
    }
    currentPlayerSetCameraMode(1);
    // With a floor found, the eye itself is the starting point on that tile. Otherwise the start
    // is the player's collision position and current tile, which is why the caller checks that
    // tile for null first.
    if (floor != nullptr) {
        tolvviewSetCurrentPlayerPosition(&eye, &at, &up, floor, &eye);
    } else {
        const coord3d from = p->field_488.collision_position;
        tolvviewSetCurrentPlayerPosition(&eye, &at, &up, p->field_488.current_tile_ptr, &from);
    }
    if (!s_logged) {
        s_logged = 1;
        sysLogPrintf(
            LOG_INFO,
            "camview: stage %d, camera at (%.0f %.0f %.0f) looking at (%.0f %.0f %.0f), room %d (%s) "
            "(D1004)",
            lvlGetCurrentStageToLoad(), eye.x, eye.y, eye.z, at.x, at.y, at.z,
            p->cameratile != nullptr ? p->cameratile->room : -1,
            floor != nullptr ? "the floor under the eye" : "no floor under the eye: walked from the player");
    }
}

} // namespace

// The first call opens the trace file; later calls cost one atomic load. A file that cannot be
// opened settles the state at 0, and it is not tried again.
int portCamTraceOn(void) {
    const int state = s_traceState.load(std::memory_order_acquire);
    if (state >= 0) {
        return state;
    }
    s_traceLock.lock();
    // Checked again under the lock, since two threads can both have seen -1. Without this the
    // second would open the file again and truncate it.
    if (s_traceState.load(std::memory_order_relaxed) < 0) {
        const char* path = std::getenv("QF_CAMTRACE");
        int on = 0;
        if (path != nullptr && path[0] != '\0') {
            // Developer switch: the named file is replaced.
            s_traceFile = std::fopen(path, "w");
            if (s_traceFile != nullptr) {
                s_traceBuf = static_cast<char*>(std::malloc(kTraceBuf));
                if (s_traceBuf != nullptr) {
                    // setvbuf has to come before any output on the stream, and the buffer must
                    // outlive it, hence the static pointer that is never freed. If malloc fails,
                    // tracing goes on with the default buffering.
                    std::setvbuf(s_traceFile, s_traceBuf, _IOFBF, kTraceBuf);
                }
                on = 1;
            }
        }
        // Stored last with release order, so a thread that reads 1 also sees the opened
        // s_traceFile.
        s_traceState.store(on, std::memory_order_release);
    }
    s_traceLock.unlock();
    return s_traceState.load(std::memory_order_acquire);
}

// Writes one line: the kind as a letter, the time in microseconds, then the formatted text. The
// lock covers all three writes so that lines from different threads do not mix.
void portCamTrace(int kind, const char* fmt, ...) {
    if (!portCamTraceOn()) {
        return;
    }
    // Read before the lock is taken, so lines from competing threads can appear slightly out of
    // time order.
    const unsigned long long us = sysGetMicroseconds();
    va_list ap;
    va_start(ap, fmt);
    s_traceLock.lock();
    std::fprintf(s_traceFile, "%c %llu ", static_cast<char>(kind), us);
    std::vfprintf(s_traceFile, fmt, ap);
    std::fputc('\n', s_traceFile);
    // Bounds what an abrupt end can lose to the lines since the last flush, fewer than 1024.
    if (++s_traceLines % 1024 == 0) {
        std::fflush(s_traceFile);
    }
    s_traceLock.unlock();
    va_end(ap);
}

void portCamViewTick(void) {
    player* p = g_CurrentPlayer;
    // Traced before the camera is placed, so the line holds the player's values as this tick found
    // them.
    if (p != nullptr && portCamTraceOn()) {
        const coord3d o = p->prop != nullptr ? p->prop->pos : coord3d{{0.0f, 0.0f, 0.0f}};
        portCamTrace('C', "%.3f %.3f %.3f %.3f %.3f %d %.0f %.0f %.0f %.4f %.4f %.4f %d", p->vv_theta,
                     p->vv_verta, p->autoaimx, p->autoaimy, p->speedtheta, g_ClockTimer, o.x, o.y, o.z,
                     p->crosshair_x_pos, p->crosshair_y_pos, p->gun_azimuth_angle,
                     p->autoaim_target_x != nullptr ? 1 : 0);
    }
    f32 eye[3], at[3];
    s32 room = -1;
    // A tour view overwrites the stored one on each tick that supplies it. s_from drops to 0 so it
    // shows without delay, and s_parsed is set so the environment is not read over it.
    if (portSpotTick(eye, at, &room)) {
        std::memcpy(s_eye, eye, sizeof eye);
        std::memcpy(s_at, at, sizeof at);
        s_room = room;
        s_from = 0;
        s_spot = 1;
        s_on = 1;
        s_parsed = 1;
    } else {
        if (s_spot) {
            return; // the tour's camera is not replaced by QF_CAMVIEW
        }
        if (!s_parsed) {
            parseCamView();
        }
    }
    // Ticks without a player or a tile under them are not counted, so the delay in s_from starts
    // only once the camera could be placed.
    if (!s_on || p == nullptr || p->field_488.current_tile_ptr == nullptr) {
        return;
    }
    s_frames++;
    // With s_from at 30, the first 30 counted ticks return here and the 31st places the camera.
    if (s_frames <= s_from) {
        return;
    }
    s_due++;
    placeCamera(p);
}

void portCamViewNote(const f32* pos, const f32* look) {
    s32 room = -1;
    const player* p = g_CurrentPlayer;
    if (p != nullptr) {
        // In mode 1, the mode placeCamera sets, the camera can be far from the player, so the room
        // comes from the camera's own tile.
        const StandTile* t = p->cameramode == 1 ? p->cameratile : p->field_488.current_tile_ptr;
        if (t != nullptr) {
            room = t->room;
        }
    }
    const s32 stage = lvlGetCurrentStageToLoad();
    s_noteLock.lock();
    std::memcpy(s_noteEye, pos, sizeof s_noteEye);
    std::memcpy(s_noteLook, look, sizeof s_noteLook);
    s_noteRoom = room;
    s_noteStage = stage;
    s_noted = 1;
    s_noteLock.unlock();
}

f32 portCamViewEyeY(void) {
    // 1e9 means that no view has been noted yet.
    return s_noted ? s_noteEye[1] : 1e9f;
}

// Copies the note under the lock and formats it afterwards, so the lock is held only briefly. The
// text is empty when nothing was noted or the note belongs to another stage.
void portCamViewDescribe(char* buf, int size) {
    if (buf == nullptr || size <= 0) {
        return;
    }
    buf[0] = '\0';
    f32 e[3], d[3];
    s_noteLock.lock();
    const s32 noted = s_noted, stage = s_noteStage, room = s_noteRoom;
    std::memcpy(e, s_noteEye, sizeof e);
    std::memcpy(d, s_noteLook, sizeof d);
    s_noteLock.unlock();
    if (!noted || stage != lvlGetCurrentStageToLoad()) {
        return;
    }
    // The look vector may have any length; it is scaled to a point 1000 units from the eye. Eye
    // (0, 100, 0) with look (0, 0, 2) gives (0, 100, 1000). A zero vector leaves the point at the
    // eye instead of dividing by zero.
    const f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    f32 at[3] = {e[0], e[1], e[2]};
    if (len > 0.0f) {
        for (int i = 0; i < 3; i++) {
            at[i] = e[i] + d[i] * 1000.0f / len;
        }
    }
    // The quoted part has the form parseCamView reads, with 0 as the delay, so it can be set as
    // QF_CAMVIEW to return to this view. Coordinates are rounded to whole units, and a small
    // buffer cuts the text.
    std::snprintf(buf, static_cast<size_t>(size),
                  "stage %d room %d QF_CAMVIEW=\"%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,0,%d\"", stage, room, e[0],
                  e[1], e[2], at[0], at[1], at[2], room);
}

// Parses on demand, so it works before the first tick. The outputs are written only when it
// returns 1.
s32 portCamViewFixed(f32 eye[3], f32 at[3], s32* from, s32* room) {
    if (!s_parsed) {
        parseCamView();
    }
    if (s_on) {
        std::memcpy(eye, s_eye, sizeof s_eye);
        std::memcpy(at, s_at, sizeof s_at);
        *from = s_from;
        *room = s_room;
    }
    return s_on;
}

// Counts the ticks that reached placeCamera, leaving out those spent on the delay.
s32 portCamViewDueFramesForTest(void) {
    return s_due;
}

// Clearing s_parsed makes the next use read QF_CAMVIEW again. The eye and look-at values may stay,
// as s_on and s_noted guard them; the trace file and its state are not touched.
void portCamViewResetForTest(void) {
    s_from = 0;
    s_room = -1;
    s_frames = 0;
    s_parsed = 0;
    s_on = 0;
    s_spot = 0;
    s_due = 0;
    s_logged = 0;
    s_noteRoom = -1;
    s_noteStage = -1;
    s_noted = 0;
}
