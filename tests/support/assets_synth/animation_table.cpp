// The synthetic twin of the animation tables: the synthetic segment's walk and run (with a
// skipped entry between them), its death, its aircraft record, after them the guards'
// movement animations and the poses their states tell apart, and the watch arm's raise; past
// them, every entry the cast display's animation table names plays the cast's spin, the
// entries between skipped.
#include "synth_anim.h"
#include "game/model/animation_table.h"
#include "game/menu/menu_cast.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/player/player.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvwatch.h"
#include "video/video.h"
#include "weak_refs.h"

namespace {
// One past the largest entry the cast's animations name.
constexpr s32 kSynthAnimTableRows = 164;
} // namespace

s32 animation_table_ptrs1[kSynthAnimTableRows + 1] = {synth::kSynthAnimWalk,
                                                      1,
                                                      synth::kSynthAnimRun,
                                                      synth::kSynthAnimDeath,
                                                      synth::kSynthAnimWalking,
                                                      synth::kSynthAnimWalkingUnarmed,
                                                      synth::kSynthAnimRunning,
                                                      synth::kSynthAnimRunningOneHanded,
                                                      synth::kSynthAnimLegStumble,
                                                      synth::kSynthAnimFallBack,
                                                      synth::kSynthAnimKneelOneHanded,
                                                      synth::kSynthAnimKneelLeftLeg,
                                                      synth::kSynthAnimSurrenderDrop,
                                                      synth::kSynthAnimSurrender,
                                                      synth::kSynthAnimSpotting,
                                                      synth::kSynthAnimSprinting,
                                                      synth::kSynthAnimSprintingOneHanded,
                                                      synth::kSynthAnimFireStanding,
                                                      synth::kSynthAnimFireStandingOneHanded,
                                                      synth::kSynthAnimEyeWalk,
                                                      synth::kSynthAnimEyeFire};
namespace {
// After the named entries (up to the first 0) the rest of the table is skipped but for the
// cast's animations; a named entry is never replaced.
struct CastEntries {
    CastEntries() {
        s32 named = 0;
        while (named < kSynthAnimTableRows && animation_table_ptrs1[named] != 0) {
            named++;
        }
        for (s32 i = named; i < kSynthAnimTableRows; i++) {
            animation_table_ptrs1[i] = 1;
        }
        for (s32 r = 0; r < kIntroAnimationRows && intro_animation_table[r].animID != -1; r++) {
            const s32 id = intro_animation_table[r].animID;
            if (id >= named && id < kSynthAnimTableRows) {
                animation_table_ptrs1[id] = static_cast<s32>(synth::kSynthAnimCast);
            }
        }
    }
};
const CastEntries s_castEntries;
} // namespace
s32 animation_table_ptrs2[] = {synth::kSynthAnimPlane, 0};
// Every death of the hit reactions and the explosions but the leg-hit stumble plays the
// synthetic death (entry 3), so a guard shot in a synthetic stage dies over 80 frames; the
// stumble (entry 8) falls backwards after it; the flinches play the run. Then the movement
// animations with their moving roots (entries 4 to 7) and the animations the states tell apart
// by name (9 to 14), the two sprints (15 and 16) and two firing animations (17 and 18); 19 and
// 20 name the eye intro's walk and shot, so the boot makes their records whole.
// The watch arm's raise plays the synthetic run (entry 2).
const s32 g_WatchArmRaiseAnimation = 2;
const ChrAnimName chr_anim_names[] = {
    {"death_forward_face_down", 3},
    {"death_forward_spin_face_up", 3},
    {"death_backward_fall_face_up1", 3},
    {"death_backward_fall_face_up2", 3},
    {"death_forward_face_down_hard", 3},
    {"death_forward_face_down_soft", 3},
    {"death_fetal_position_right", 3},
    {"death_fetal_position_left", 3},
    {"death_backward_spin_face_down_left", 3},
    {"death_backward_spin_face_up_left", 3},
    {"death_backward_spin_face_down_right", 3},
    {"death_backward_spin_face_up_right", 3},
    {"death_genitalia", 3},
    {"death_neck", 3},
    {"death_head", 3},
    {"death_left_leg", 8},
    {"death_stagger_back_to_wall", 3},
    {"death_explosion_forward", 3},
    {"death_explosion_forward_face_down", 3},
    {"death_explosion_forward_roll", 3},
    {"death_explosion_forward_right1", 3},
    {"death_explosion_forward_right2", 3},
    {"death_explosion_forward_right2_alt", 3},
    {"death_explosion_forward_right3", 3},
    {"death_explosion_left1", 3},
    {"death_explosion_left2", 3},
    {"death_explosion_right", 3},
    {"death_explosion_back_left", 3},
    {"death_explosion_back1", 3},
    {"death_explosion_back2", 3},
    {"hit_left_leg", 2},
    {"hit_right_leg", 2},
    {"hit_left_hand", 2},
    {"hit_right_hand", 2},
    {"hit_left_arm", 2},
    {"hit_right_arm", 2},
    {"hit_left_shoulder", 2},
    {"hit_right_shoulder", 2},
    {"hit_butt_long", 2},
    {"hit_butt_short", 2},
    {"walking", 4},
    {"walking_unarmed", 5},
    {"running", 6},
    {"running_one_handed_weapon", 7},
    {"jump_backwards", 9},
    {"fire_kneel_forward_one_handed_weapon_slow", 10},
    {"fire_kneel_left_leg", 11},
    {"surrendering_armed_drop_weapon", 12},
    {"surrendering_armed", 13},
    {"spotting_tolv", 14},
    {"sprinting", 15},
    {"sprinting_one_handed_weapon", 16},
    {"fire_standing", 17},
    {"fire_standing_one_handed_weapon", 18},
    {nullptr, -1},
};

// The kill trace of the synthetic programs, beside the deaths it follows (a weak reference
// alone would not pull a file of its own out of this library): one line per kill counted,
// with the running count.
void synthTraceKill(s32 chrnum) {
    static s32 kills = 0;
    kills++;
    std::fprintf(stderr, "[KILL] chr=%d kills=%d\n", chrnum, kills);
}

// The facing of a traced character after its speed report, for the same reason: runs read
// which way a guard turned from it.
void synthTraceFacing(s32 chrnum, s32 act, f32 yaw) {
    std::fprintf(stderr, "[FACING] chr=%d act=%d yaw=%.3f\n", chrnum, act, static_cast<double>(yaw));
}

// The scripted damage of the synthetic programs, in this file for the same reason:
// QF_DAMAGESCRIPT="F:P:A[;...]" hits player P with A (its own hit, so a lethal one is a suicide)
// at the start of its move step in frame F, frames counted as QF_QUITFRAME counts them.
namespace {

struct DamageEntry {
    s32 frame, player;
    f32 amount;
    bool done;
};
constexpr s32 kMaxDamageEntries = 16;
DamageEntry s_damage[kMaxDamageEntries];
s32 s_damageCount = 0;

bool parseDamageEntry(const char* text, size_t len, DamageEntry* out) {
    char buf[64];
    if (len == 0 || len >= sizeof buf) {
        return false;
    }
    std::memcpy(buf, text, len);
    buf[len] = '\0';
    char* end = nullptr;
    errno = 0;
    const long frame = std::strtol(buf, &end, 10);
    if (end == buf || *end != ':' || errno != 0 || frame < 1 || frame > 0x7FFFFFFF) {
        return false;
    }
    char* p = end + 1;
    const long who = std::strtol(p, &end, 10);
    if (end == p || *end != ':' || who < 0 || who > 3) {
        return false;
    }
    p = end + 1;
    const f32 amount = std::strtof(p, &end);
    if (end == p || *end != '\0' || !std::isfinite(amount)) {
        return false;
    }
    *out = {static_cast<s32>(frame), static_cast<s32>(who), amount, false};
    return true;
}

void readDamageScript() {
    const char* v = std::getenv("QF_DAMAGESCRIPT");
    if (!v) {
        return;
    }
    const char* p = v;
    while (*p) {
        const char* semi = std::strchr(p, ';');
        const size_t len = semi ? static_cast<size_t>(semi - p) : std::strlen(p);
        DamageEntry e{};
        if (!parseDamageEntry(p, len, &e)) {
            sysLogPrintf(LOG_WARNING, "QF_DAMAGESCRIPT: entry \"%.*s\" is not F:P:A, skipped",
                         static_cast<int>(len), p);
        } else if (s_damageCount == kMaxDamageEntries) {
            sysLogPrintf(LOG_WARNING, "QF_DAMAGESCRIPT: more than %d entries, \"%.*s\" skipped",
                         kMaxDamageEntries, static_cast<int>(len), p);
        } else {
            s_damage[s_damageCount++] = e;
        }
        if (!semi) {
            break;
        }
        p = semi + 1;
    }
}

} // namespace

void synthDamageScriptStep(s32 playernum) {
    static const bool once = (readDamageScript(), true);
    (void)once;
    const s64 frame = static_cast<s64>(videoGetFrameCount()) + 1;
    for (s32 i = 0; i < s_damageCount; i++) {
        DamageEntry& e = s_damage[i];
        if (!e.done && e.player == playernum && frame >= e.frame) {
            e.done = true;
            tolvviewCallRecordDamageKills(e.amount, 0, playernum, 1);
            sysLogPrintf(LOG_NOTE, "QF_DAMAGESCRIPT: frame %lld player %d damage %g: health %g%s",
                         static_cast<long long>(frame), playernum, static_cast<double>(e.amount),
                         static_cast<double>(currentPlayerGetHealth()),
                         g_CurrentPlayer->tolvdead ? ", dead" : "");
        }
    }
}
