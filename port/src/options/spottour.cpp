// The screenshot tour: views from QF_SHOTLIST, floor probes, settle, shot, JSON lines, quit.
#include "options/spottour.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "base/system.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrrecord.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_limits.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "video/video.h"

namespace {

// Takes the camera through a list of views, asks for a screenshot of each and then asks to quit.
// portSpotTick is a state machine: it reads the settings on its first call, waits for the player,
// the gameplay and the start delay, does the prop dump and the hiding once, then probes, holds and
// shoots the current view. After a request it keeps the view in place until portSpotShotDone
// reports from the video thread or the frame limit runs out. s_lock guards the progress those two
// share. With an empty list the same flow can take one HUD picture instead.
constexpr s32 kAbandonFrames = 240;
constexpr f32 kScoutMinHeight = 20.0f;
constexpr f32 kScoutMaxHeight = 600.0f;

// Settings.
std::string s_out = "scratch/spot";
s32 s_settle = 8;
s32 s_start = 30;
s32 s_game = 0;
s32 s_gameMax = 4000;
s32 s_scout = 0;
std::string s_info;
// An index into g_Props; negative hides nothing.
s32 s_hide = -1;
// Ticks to let pass before the HUD picture; negative takes none.
s32 s_hud = -1;
std::string s_propdump;

SpotView s_views[kSpotMaxViews];
s32 s_nviews = 0;
s32 s_cur = 0;
// Frames the current view has been in place, counted on through the wait for its shot.
s32 s_cnt = 0;
s32 s_waiting = 0;
s32 s_probed = 0;
s32 s_ticks = 0;
s32 s_dumped = 0;
s32 s_quit = 0;
s32 s_began = 0;
s32 s_waitticks = 0;
s32 s_hudcnt = 0;
// Set at the request and not cleared, so the HUD picture is asked for once.
s32 s_hudPending = 0;
s32 s_hudDone = 0;
bool s_init = false;
SpotHooks s_hooks;
// The tick (game thread) and the shot report (video thread) meet here.
std::mutex s_lock;

const char* env(const char* name) {
    const char* v = getenv(name);
    // An empty variable counts as unset.
    return v != nullptr && v[0] != '\0' ? v : nullptr;
}

void shot(const char* path) {
    if (s_hooks.shot != nullptr) {
        s_hooks.shot(path);
    } else {
        videoShotTo(path);
    }
}

void quit(const char* why) {
    if (s_hooks.quit != nullptr) {
        s_hooks.quit(why);
    } else {
        videoRequestQuit(why);
    }
}

// Creates a folder and its parents (errors show when the shot is written).
void makeDirs(const std::string& path) {
    // For "a/b/c" this makes "a", "a/b" and "a/b/c". Starting at 1 keeps the leading slash of an
    // absolute path from giving an empty name, and folders that already exist just make mkdir
    // fail.
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            mkdir(path.substr(0, i).c_str(), 0777);
        }
    }
}

void readSettings() {
    if (const char* v = env("QF_SHOTOUT")) {
        s_out = v;
    }
    // Text that is not a number reads as 0 and so leaves the default of 8 in place.
    if (const char* v = env("QF_SHOTSETTLE"); v != nullptr && atoi(v) > 0) {
        s_settle = atoi(v);
    }
    if (const char* v = env("QF_SHOTSTART"); v != nullptr && atoi(v) >= 0) {
        s_start = atoi(v);
    }
    if (const char* v = env("QF_SHOTGAME")) {
        s_game = atoi(v) > 0 ? 1 : 0;
    }
    if (const char* v = env("QF_SHOTGAMEMAX"); v != nullptr && atoi(v) > 0) {
        s_gameMax = atoi(v);
    }
    if (const char* v = env("QF_SHOTSCOUT")) {
        s_scout = atoi(v) > 0 ? 1 : 0;
    }
    if (const char* v = env("QF_SHOTINFO")) {
        s_info = v;
    }
    if (const char* v = env("QF_SHOTHIDE")) {
        s_hide = atoi(v);
    }
    if (const char* v = env("QF_SHOTHUD")) {
        s_hud = atoi(v);
    }
    if (const char* v = env("QF_PROPDUMP")) {
        s_propdump = v;
    }
}

void readList() {
    const char* list = env("QF_SHOTLIST");
    if (list == nullptr) {
        return;
    }
    FILE* f = fopen(list, "r");
    if (f == nullptr) {
        sysLogPrintf(LOG_WARNING, "spotcheck: cannot open QF_SHOTLIST '%s'", list);
        return;
    }
    char line[1024];
    while (s_nviews < kSpotMaxViews && fgets(line, sizeof line, f) != nullptr) {
        // Cutting at either character handles both line endings, and a last line without one is
        // left whole.
        line[strcspn(line, "\r\n")] = '\0';
        SpotView v;
        const s32 r = spotParseLine(line, &v);
        if (r > 0) {
            s_views[s_nviews++] = v;
        } else if (r < 0) {
            // A bad line is logged and dropped; the rest of the list is still read.
            sysLogPrintf(LOG_WARNING, "spotcheck: bad QF_SHOTLIST line: %s", line);
        }
    }
    fclose(f);
    makeDirs(s_out);
    sysLogPrintf(LOG_INFO, "spotcheck: %d views from QF_SHOTLIST -> %s (settle %d, start %d) (D1031)",
                 s_nviews, s_out.c_str(), s_settle, s_start);
}

s32 camRoom() {
    const player* p = g_CurrentPlayer;
    return p != nullptr && p->cameratile != nullptr ? p->cameratile->room : -1;
}

const char* typeName(u8 type) {
    switch (type) {
    case PROP_TYPE_OBJ:
        return "obj";
    case PROP_TYPE_DOOR:
        return "door";
    case PROP_TYPE_CHR:
        return "chr";
    case PROP_TYPE_WEAPON:
        return "weapon";
    default:
        return nullptr;
    }
}

// The model file name of a prop ("?" without a record) and its model.
const char* propModel(const PropRecord& p, Model** model) {
    *model = nullptr;
    // A prop without a record gets an empty name and a null model. The "?" is for a record whose
    // number leads to no file name.
    if (p.voidp == nullptr) {
        return "";
    }
    if (p.type == PROP_TYPE_CHR) {
        const ChrRecord* c = p.chr;
        *model = c->model;
        if (c_item_entries != nullptr && c->bodynum >= 0 && c->bodynum < 80 &&
            c_item_entries[c->bodynum].filename != nullptr) {
            return c_item_entries[c->bodynum].filename;
        }
        return "?";
    }
    const ObjectRecord* o = p.obj;
    *model = o->model;
    if (PitemZ_entries != nullptr && o->obj >= 0 && o->obj < g_PitemZCount &&
        PitemZ_entries[o->obj].filename) {
        return PitemZ_entries[o->obj].filename;
    }
    return "?";
}

void dumpProps() {
    FILE* f = fopen(s_propdump.c_str(), "w");
    if (f == nullptr) {
        sysLogPrintf(LOG_WARNING, "spotcheck: cannot write QF_PROPDUMP '%s'", s_propdump.c_str());
        return;
    }
    s32 n = 0;
    // The walk is held to the smaller of the stage's limit and the pool's length, so the index
    // stays inside g_Props.
    const s32 count = g_MaxProps < kPropPoolLen ? g_MaxProps : kPropPoolLen;
    for (s32 i = 0; i < count; i++) {
        const PropRecord& p = g_Props[i];
        const char* type = typeName(p.type);
        if (type == nullptr) {
            continue;
        }
        Model* model = nullptr;
        const char* name = propModel(p, &model);
        // A radius of -1 marks a prop that has no model to measure.
        const f32 radius = model != nullptr && model->obj != nullptr ? getinstsize(model) : -1.0f;
        fprintf(f,
                "{\"i\":%d,\"type\":\"%s\",\"model\":\"%s\",\"pos\":[%.1f,%.1f,%.1f],\"radius\":%.1f,"
                "\"flags\":%u,"
                "\"rooms\":[",
                i, type, name, p.pos.x, p.pos.y, p.pos.z, radius, static_cast<unsigned>(p.flags));
        // The room list ends at 255, so 3, 7, 255 prints as [3,7]; the two bounds stop a list
        // without that mark.
        for (s32 r = 0; r < kPropRoomsLen && r < 8 && p.rooms[r] != 255; r++) {
            fprintf(f, "%s%u", r > 0 ? "," : "", static_cast<unsigned>(p.rooms[r]));
        }
        fputs("]}\n", f);
        n++;
    }
    fclose(f);
    sysLogPrintf(LOG_INFO, "spotcheck: QF_PROPDUMP wrote %d props of stage %d to %s (D1031)", n,
                 lvlGetCurrentStageToLoad(), s_propdump.c_str());
    // With no views and no HUD picture wanted, the dump was the whole job. The quit also needs
    // QF_SHOTGAME; otherwise the program runs on.
    if (s_nviews == 0 && s_hud < 0 && s_game) {
        quit("QF_PROPDUMP");
    }
}

void hideChr() {
    // The index is tested before g_Props is read, and the order of the conditions matters for
    // that.
    const bool ok = s_hide >= 0 && s_hide < g_MaxProps && s_hide < kPropPoolLen &&
                    g_Props[s_hide].type == PROP_TYPE_CHR && g_Props[s_hide].chr != nullptr;
    if (ok) {
        g_Props[s_hide].chr->chrflags |= CHRFLAG_HIDDEN;
        sysLogPrintf(LOG_NOTE, "spotcheck: prop %d hidden for the background pass (D1044)", s_hide);
    } else {
        sysLogPrintf(LOG_WARNING, "spotcheck: QF_SHOTHIDE=%d is not a chr prop; nothing hidden", s_hide);
    }
}

void nextView() {
    // Clearing all three makes the next view start with its own probe and settle time. Both
    // callers hold s_lock.
    s_cur++;
    s_cnt = 0;
    s_waiting = 0;
    s_probed = 0;
}

bool floorBelow(const f32 eye[3], s32 room, f32* y, s32* tileroom) {
    if (s_hooks.floor != nullptr) {
        return s_hooks.floor(eye, room, y, tileroom) != 0;
    }
    coord3d pos = {{eye[0], eye[1], eye[2]}};
    // Rooms are bytes in a list ended by 255, so only 0 to 254 can be named. For any other room
    // null is passed in place of the list.
    u8 rooms[2] = {static_cast<u8>(room), 255};
    StandTile* t = stanFindTileBelowPos(&pos, room >= 0 && room < 255 ? rooms : nullptr, y);
    if (t == nullptr) {
        return false;
    }
    *tileroom = t->room;
    return true;
}

// The floor under the view's eye; false when scouting skips the view.
bool probe(SpotView* v) {
    f32 y = 0.0f;
    s32 tileroom = -1;
    if (floorBelow(v->eye, v->room, &y, &tileroom)) {
        v->hasfloor = 1;
        v->floory = y;
        v->tileroom = tileroom;
        // A floor at 100 and a snap of 150 put the eye at 250. Without a floor the eye stays where
        // the list put it.
        if (v->snap > 0.0f) {
            v->eye[1] = y + v->snap;
        }
    } else {
        v->hasfloor = 0;
        v->floory = 0.0f;
        v->tileroom = -1;
    }
    // Outside scouting a view with no floor is still taken.
    if (!s_scout) {
        return true;
    }
    const char* why = nullptr;
    // The height is measured after the snap. Over a floor at 100, eyes from 120 to 700 pass, both
    // ends included.
    if (!v->hasfloor) {
        why = "nofloor";
    } else if (v->eye[1] - v->floory < kScoutMinHeight || v->eye[1] - v->floory > kScoutMaxHeight) {
        why = "height";
    }
    if (why == nullptr) {
        return true;
    }
    spotInfo(v, why, 0);
    return false;
}

} // namespace

s32 spotParseLine(const char* line, SpotView* out) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    if (*p == '\0' || *p == '#') {
        return 0;
    }
    const size_t len = strcspn(p, " \t");
    // 63 characters leave room for the terminator in the 64-byte name.
    if (len == 0 || len > 63) {
        return -1;
    }
    // Filled in a local, so the caller's view is untouched when the line turns out bad.
    SpotView v = {};
    memcpy(v.name, p, len);
    v.name[len] = '\0';
    // The name becomes a file name inside the output folder: no separator, no parent step.
    if (strchr(v.name, '/') != nullptr || strchr(v.name, '\\') != nullptr ||
        strstr(v.name, "..") != nullptr) {
        return -1;
    }
    // Set before the scan, which leaves fields missing from the line as they are.
    v.room = -1;
    v.prop = -1;
    v.tileroom = -1;
    // Six numbers are enough; room, prop and snap follow in that order, so a snap needs the two
    // before it, as in "-1,-1,150".
    const int n = sscanf(p + len, " %f,%f,%f,%f,%f,%f,%d,%d,%f", &v.eye[0], &v.eye[1], &v.eye[2], &v.at[0],
                         &v.at[1], &v.at[2], &v.room, &v.prop, &v.snap);
    if (n < 6) {
        return -1;
    }
    *out = v;
    return 1;
}

void spotInfo(const SpotView* v, const char* why, s32 shot) {
    if (s_info.empty() || v == nullptr) {
        return;
    }
    // Opened for append and closed for each line, so finished lines are on file before the quit,
    // and a later run adds to them.
    FILE* f = fopen(s_info.c_str(), "a");
    if (f == nullptr) {
        return;
    }
    // 255 means the view names no usable prop, which keeps that case apart from a prop that is off
    // screen (0).
    const u32 onscreen = v->prop >= 0 && v->prop < g_MaxProps && v->prop < kPropPoolLen
                             ? ((g_Props[v->prop].flags & PROPFLAG_ONSCREEN) != 0 ? 1u : 0u)
                             : 255u;
    fprintf(f,
            "{\"name\":\"%s\",\"ok\":%d,\"why\":\"%s\",\"eye\":[%.1f,%.1f,%.1f],\"floor\":%d,\"floory\":%.1f,"
            "\"tileroom\":%d,\"camroom\":%d,\"onscreen\":%u}\n",
            v->name, shot ? 1 : 0, why, v->eye[0], v->eye[1], v->eye[2], v->hasfloor, v->floory, v->tileroom,
            camRoom(), onscreen);
    fclose(f);
}

s32 portSpotTick(f32 eye[3], f32 at[3], s32* room) {
    // Held through the whole tick, including the shot and quit calls. The mutex is not recursive,
    // so a hook must not call portSpotShotDone from inside them.
    std::lock_guard<std::mutex> lk(s_lock);
    if (!s_init) {
        s_init = true;
        readSettings();
        readList();
    }
    if (g_CurrentPlayer == nullptr) {
        return 0;
    }
    if (s_game && !s_began) {
        s_waitticks++;
        const bool began = g_CameraMode == 4;
        // Gives up after s_gameMax ticks and goes on as if play had begun, so the tour cannot wait
        // forever.
        if (!began && s_waitticks <= s_gameMax) {
            return 0;
        }
        s_began = 1;
        sysLogPrintf(LOG_INFO, "spotcheck: gameplay began at tick %d (cameramode %d)%s (D1044)", s_waitticks,
                     g_CameraMode, began ? "" : " - gave up waiting");
    }
    // Ticks count from the moment the waits above are over. With a start of 30, the 31st is the
    // first to go on.
    if (++s_ticks <= s_start) {
        return 0;
    }
    if (!s_dumped) {
        s_dumped = 1;
        if (!s_propdump.empty()) {
            dumpProps();
        }
        if (s_hide >= 0) {
            hideChr();
        }
    }
    if (s_nviews == 0) {
        if (s_hud >= 0 && !s_hudPending) {
            // The count is compared before it rises: a setting of 5 takes the picture on the sixth
            // tick that gets here.
            if (s_hudcnt++ == s_hud) {
                makeDirs(s_out);
                shot((s_out + "/hud.png").c_str());
                s_hudPending = 1;
            }
        }
        return 0;
    }
    if (s_cur >= s_nviews) {
        if (!s_quit) {
            s_quit = 1;
            sysLogPrintf(LOG_INFO, "spotcheck: all %d views taken (D1031)", s_nviews);
            quit("QF_SHOTLIST");
        }
        return 0;
    }
    SpotView* v = &s_views[s_cur];
    if (!s_probed) {
        s_probed = 1;
        if (!probe(v)) {
            // Returning 0 leaves the camera alone for this frame; the next view is probed on the
            // next tick.
            nextView();
            return 0;
        }
    }
    memcpy(eye, v->eye, sizeof v->eye);
    memcpy(at, v->at, sizeof v->at);
    *room = v->room;
    s_cnt++;
    if (s_waiting) {
        // The count includes the settle frames: with a settle of 8, the shot is asked for at frame
        // 8 and given up at 241.
        if (s_cnt > kAbandonFrames) {
            sysLogPrintf(LOG_WARNING, "spotcheck: view '%s': no shot after %d frames, skipped", v->name,
                         kAbandonFrames);
            nextView();
        }
    } else if (s_cnt >= s_settle) {
        shot((s_out + "/" + v->name + ".png").c_str());
        // The lock is still held, so the report cannot be handled before this flag is set.
        s_waiting = 1;
        // Written at the request: ok 1 means the shot was asked for, and a failed write shows only
        // in the log.
        spotInfo(v, "shot", 1);
    }
    return 1;
}

void portSpotShotDone(int ok) {
    std::lock_guard<std::mutex> lk(s_lock);
    if (s_nviews > 0) {
        // A report that comes while no shot is awaited is dropped.
        if (s_waiting && s_cur < s_nviews) {
            // A failed picture is not tried again; the tour moves on either way.
            if (!ok) {
                sysLogPrintf(LOG_WARNING, "spotcheck: view '%s': screenshot failed", s_views[s_cur].name);
            }
            nextView();
        }
        return;
    }
    if (s_hudPending && !s_hudDone) {
        if (!ok) {
            sysLogPrintf(LOG_WARNING, "spotcheck: hud screenshot failed");
        }
        s_hudDone = 1;
        quit("QF_SHOTHUD");
    }
}

s32 spotViewCount(void) {
    return s_nviews;
}

s32 spotCurrentView(void) {
    return s_cur;
}

const SpotView* spotView(s32 i) {
    // Points at the live entry, whose eye and floor fields change when the view is probed.
    return i >= 0 && i < s_nviews ? &s_views[i] : nullptr;
}

void spotSetHooksForTest(const SpotHooks& hooks) {
    // Replaces all three hooks without taking s_lock, so it belongs before the ticks start.
    s_hooks = hooks;
}
