// Both programs with grenades and the game's audio data: a grenade the player throws meets what
// stands in its way (a wall, a shut door, a box, a guard), bounces off a wall or drops at the
// foot of a prop, and goes off inside the rooms when its fuse runs out; a slide along the floor
// afterwards stops at a wall. Where things happen comes from the audio trace: each effect
// played at a place is followed by its distance line, "[DISTVOL] pos=(x,y,z)".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

constexpr int kBounceSound = 45; // a thrown object's contact
constexpr int kBlastSound = 173; // the grenade's blast

struct Placed {
    int effect;
    std::optional<tst::ProbePos> pos; // none for an effect not played at a place
};

// The effects of an audio trace in order, each with the place of the distance line that
// follows it before the next effect.
std::vector<Placed> placedEffects(const std::string& trace) {
    std::vector<Placed> out;
    const std::string play = "sndPlaySfx: t=", place = "[DISTVOL] pos=(";
    for (size_t at = trace.find(play); at != std::string::npos;) {
        const size_t next = trace.find(play, at + 1);
        Placed e{-1, std::nullopt};
        const size_t idx = trace.find("soundIndex=", at);
        if (idx != std::string::npos && idx < next) {
            std::sscanf(trace.c_str() + idx, "soundIndex=%d", &e.effect);
        }
        const size_t p = trace.find(place, at);
        tst::ProbePos v{};
        if (p != std::string::npos && p < next &&
            std::sscanf(trace.c_str() + p + place.size(), "%f,%f,%f", &v.x, &v.y, &v.z) == 3) {
            e.pos = v;
        }
        out.push_back(e);
        at = next;
    }
    return out;
}

std::optional<tst::ProbePos> firstAt(const std::vector<Placed>& effects, int effect) {
    for (const Placed& e : effects) {
        if (e.effect == effect && e.pos) {
            return e.pos;
        }
    }
    return std::nullopt;
}

// Whether a contact after the first lies below `height` within 2 of the first across the floor
// (the trace gives whole units): the object dropped at the foot of what it met and landed there.
bool landsBelowTheFirstContact(const std::vector<Placed>& effects, int effect, float height) {
    const std::optional<tst::ProbePos> first = firstAt(effects, effect);
    bool seenFirst = false;
    for (const Placed& e : effects) {
        if (e.effect != effect || !e.pos) {
            continue;
        }
        if (seenFirst && e.pos->y < height && std::fabs(e.pos->x - first->x) <= 2.0f &&
            std::fabs(e.pos->z - first->z) <= 2.0f) {
            return true;
        }
        seenFirst = true;
    }
    return false;
}

struct Box {
    float x0, x1, y0, y1, z0, z1;
};
bool inside(const tst::ProbePos& p, const Box& b) {
    return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1 && p.z >= b.z0 && p.z <= b.z1;
}

struct Runs {
    std::vector<tst::ProcessResult> results;
    std::vector<std::string> traces;
};

// Both programs from the spawn with grenades drawn, `script` as the first controller's input,
// until frame 360 (the blast of a grenade thrown at frame 60 comes near frame 300 in both).
Runs throwRuns(const std::vector<std::string>& args, const std::string& script) {
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    Runs out;
    out.results = tst::runSynthPrograms(dirs, args,
                                        {{"QF_DETERM", "1"},
                                         {"QF_STARTWEAPON", "26"},
                                         {"QF_AUDIOTRACE", "1"},
                                         {"QF_INPUTSCRIPT", script},
                                         {"QF_QUITFRAME", "360"}},
                                        240, tst::prepareSynthWithAudio);
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        out.traces.push_back(tst::readFile(dirs[i].file("audiotrace.log")));
    }
    return out;
}

void expectCleanRuns(const Runs& runs) {
    for (size_t i = 0; i < runs.results.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_EQ(runs.results[i].exitCode, 0) << runs.results[i].err;
        EXPECT_EQ(runs.results[i].err.find("runtime error"), std::string::npos) << runs.results[i].err;
    }
}

// The kit's stage 9 (bg_builder.h): room 1 x and z -200..200, room 2 z 200..600 behind the
// doorway at z = 200, walls 200 and 220 high, the floor at 0. Stage 24 stands on the same rooms
// 1.06 times larger (props_stage_c.h), room 1 x and z -213..213, room 2 z 213..639 with walls
// 234 high, its shut door of scene 0 across the view at z = 150, 10 deep, and its box of scene
// 1 (synth_props_c.h: a model of scale 1, 40 wide each side, 220 high, 20 deep each side)
// around z = 410, its face to the thrower at z = 390. Room 2's far wall is whole, but the floor
// runs on through the doorway in it (x -53..53) into room 3 (z 639..1064), where stage 9's door
// stands and stage 24 has none.
constexpr Box kStage9Room1 = {-200, 200, 0, 200, -200, 200};
constexpr Box kStage9Room2 = {-200, 200, 0, 220, 200, 600};
constexpr Box kStage24BeforeTheDoor = {-213, 213, 0, 213, -213, 155};
constexpr Box kStage24BeforeTheBox = {-213, 213, 0, 234, 213, 390};
constexpr Box kStage24Room2 = {-213, 213, 0, 234, 213, 639};

TEST(ThrowFlightProgram, AGrenadeBouncesOffWhatStandsInItsWayAndGoesOffInsideTheRooms) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Five pairs of runs of hundreds of frames: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string script;
        int axis;     // 0 x, 2 z: the axis the first contact is placed on
        float lo, hi; // ... between these
        Box blast;
        bool dropsAtItsFoot; // it stops against what it met and lands below the contact
    };
    const Case cases[] = {
        // Turned a third of a turn right, the throw meets room 1's wall at x = -200.
        {"room 1's right wall", {"-level_09"}, "20:MDX180;40:MDX0;60:Z", 0, -202, -198, kStage9Room1, false},
        // Straight ahead it flies through the doorway and meets room 2's far wall at z = 600
        // (the shut door to room 3 stands in that wall).
        {"room 2's far wall", {"-level_09"}, "60:Z", 2, 598, 602, kStage9Room2, false},
        // The door's leaf stands at z = 150 in its box 10 deep; an object stopped by a prop
        // stays at its last free place, less than a step (about 17 a tick, 20 a PAL frame)
        // short of the leaf.
        {"the shut door", {"-level_24", "-hard0"}, "60:Z", 2, 130, 155, kStage24BeforeTheDoor, true},
        // The box (it has no collision block, so the floor's walk does not see it) stops the
        // throw less than a step short of its face; the grenade drops there and goes off before
        // it, not behind it in room 3.
        {"the box", {"-level_24", "-hard1"}, "60:Z", 2, 369, 390, kStage24BeforeTheBox, true},
        // With none of stage 24's scenes on the line (-hard3) and the view lowered, the throw
        // lands in room 2 about 370 and slides on: it stops at the far wall, where the floor
        // would carry it on into room 3.
        {"a slide to room 2's far wall",
         {"-level_24", "-hard3"},
         "20:MDY100;25:MDY0;60:Z",
         2,
         213,
         639,
         kStage24Room2,
         false},
    };
    std::vector<std::future<Runs>> started;
    for (const Case& c : cases) {
        started.push_back(std::async(std::launch::async, [&c] { return throwRuns(c.args, c.script); }));
    }
    for (size_t k = 0; k < std::size(cases); k++) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const Runs runs = started[k].get();
        expectCleanRuns(runs);
        for (size_t i = 0; i < runs.traces.size(); i++) {
            SCOPED_TRACE(tst::kSynthPrograms[i].region);
            const std::vector<Placed> effects = placedEffects(runs.traces[i]);
            const std::optional<tst::ProbePos> bounce = firstAt(effects, kBounceSound);
            const std::optional<tst::ProbePos> blast = firstAt(effects, kBlastSound);
            if (!bounce || !blast) {
                ADD_FAILURE() << (bounce ? "no blast" : "no contact on the way");
                continue;
            }
            const float where = c.axis == 0 ? bounce->x : bounce->z;
            EXPECT_GE(where, c.lo) << bounce->x << " " << bounce->y << " " << bounce->z;
            EXPECT_LE(where, c.hi) << bounce->x << " " << bounce->y << " " << bounce->z;
            EXPECT_TRUE(inside(*blast, c.blast)) << blast->x << " " << blast->y << " " << blast->z;
            if (c.dropsAtItsFoot) {
                EXPECT_TRUE(landsBelowTheFirstContact(effects, kBounceSound, 30.0f))
                    << bounce->x << " " << bounce->y << " " << bounce->z;
            }
        }
    }
}

// Guard 1 stands on pad 2 at (-100, 0, 180), 20 before room 1's wall at z = 200. Turned right
// by a twelfth of a turn the throw reaches him: it stops at him (short of the wall behind
// him), falls and lands at his feet, and its blast kills him.
TEST(ThrowFlightProgram, AGrenadeThrownAtAGuardStopsAtHimAndItsBlastKillsHim) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    const Runs runs = throwRuns({"-level_09"}, "20:MDX180;25:MDX0;60:Z");
    expectCleanRuns(runs);
    for (size_t i = 0; i < runs.traces.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const std::vector<Placed> effects = placedEffects(runs.traces[i]);
        const std::optional<tst::ProbePos> bounce = firstAt(effects, kBounceSound);
        const std::optional<tst::ProbePos> blast = firstAt(effects, kBlastSound);
        EXPECT_NE(runs.results[i].err.find("[KILL] chr=1 "), std::string::npos) << runs.results[i].err;
        if (!bounce || !blast) {
            ADD_FAILURE() << (bounce ? "no blast" : "it met nothing");
            continue;
        }
        auto fromGuard = [](const tst::ProbePos& p) { return std::hypot(p.x + 100.0f, p.z - 180.0f); };
        EXPECT_LT(bounce->z, 190.0f) << "short of the wall";
        EXPECT_LT(fromGuard(*bounce), 40.0f) << bounce->x << " " << bounce->z;
        EXPECT_LT(fromGuard(*blast), 40.0f) << blast->x << " " << blast->z;
        EXPECT_GE(blast->y, 0.0f) << "above the floor";
        EXPECT_TRUE(landsBelowTheFirstContact(effects, kBounceSound, 30.0f)) << "lands at his feet";
    }
}

} // namespace
