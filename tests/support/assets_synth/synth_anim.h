#pragma once
// The synthetic animation data: its records and their descriptors, big-endian as a cartridge
// holds them, at a fixed place on the synthetic cartridge. The synthetic tables
// (animation_table.cpp beside this) name the records, the cartridge builder places the bytes.
#include <cstdint>
#include <string>

namespace synth {

constexpr uint32_t kSynthAnimDataOffset = 0x200000;   // image offset of the records
constexpr uint32_t kSynthAnimFramesOffset = 0x210000; // image offset of their frame data
constexpr uint32_t kSynthAnimDataBytes = 0x42C0;

// Record offsets in the segment: a walk (two frames, one root-motion field, not looping, so a
// guard holding it on its last frame stays where it is), a run (three
// frames, a root that stays), one without root motion, the aircraft table's, and a death of 80 frames
// without root motion that does not loop (at half speed it plays for 160 ticks, so a once-a-
// second trace sees the guard dying).
constexpr uint32_t kSynthAnimWalk = 0x40, kSynthAnimRun = 0x80, kSynthAnimPlane = 0xC0; // 0 ends a table
constexpr uint32_t kSynthAnimDescriptors = 0x100; // the walk's one, then the run's two
constexpr uint32_t kSynthAnimDeath = 0x120;
constexpr uint32_t kSynthAnimDeathFrames = 80;

// The movement animations the guards' average root speeds are measured from, each with its
// root's four fields (x, y, z, turn) and its root-motion stream after them, worked so that the
// averages come out round: per frame the root's z, the mean over the frames, times 0.1.
// walking: (x, z) (3, 4), (-3, 4), (6, 8), (0, 4) with a constant height of 100: mean z 5,
// average 0.5. walking_unarmed: z 4 and 8 plus a value offset of 4: mean 10, average 1.
// running: constant (0, 20) and a constant quarter turn: average 2.
// running_one_handed_weapon: z 10, 20 and 15: mean 15, average 1.5.
constexpr uint32_t kSynthAnimWalking = 0x160, kSynthAnimWalkingUnarmed = 0x1A0, kSynthAnimRunning = 0x1E0,
                   kSynthAnimRunningOneHanded = 0x220;
// Animations the states tell apart by name: the leg-hit stumble (40 frames), the fall backwards
// after it (70), the two kneels (150, 160), the weapon-dropping surrender (100), the plain one
// (60) and spotting the player (60). None moves its root or loops.
constexpr uint32_t kSynthAnimLegStumble = 0x260, kSynthAnimFallBack = 0x2A0, kSynthAnimKneelOneHanded = 0x2E0,
                   kSynthAnimKneelLeftLeg = 0x320, kSynthAnimSurrenderDrop = 0x360,
                   kSynthAnimSurrender = 0x3A0, kSynthAnimSpotting = 0x3E0;
constexpr uint32_t kSynthAnimMovementRoots = 0x420; // each record's fields, then its stream
// The sprints, straight ahead: sprinting a constant z of 30, average 3;
// sprinting_one_handed_weapon z 20 and 30: mean 25, average 2.5.
constexpr uint32_t kSynthAnimSprinting = 0x4C0, kSynthAnimSprintingOneHanded = 0x500;
constexpr uint32_t kSynthAnimSprintRoots = 0x540;
// Two firing animations, still at the root and not looping: the rifle's fire_standing (90
// frames, past its shoot window 30-81) and the pistol's fire_standing_one_handed_weapon (150
// frames, past its end at 140).
constexpr uint32_t kSynthAnimFireStanding = 0x590, kSynthAnimFireStandingOneHanded = 0x5D0;
// The cast's animation: 320 looping frames (past the cast table's largest start frame) that
// stay at the origin and turn the root a 64th of a turn each, so a character on the cast page
// spins on the spot.
constexpr uint32_t kSynthAnimCast = 0x610;
constexpr uint32_t kSynthAnimCastRoot = 0x650;
constexpr uint32_t kSynthAnimCastFrames = 320;
// The eye intro's two animations at the offsets its figure names: the walk in (100 frames,
// started 68 before its end) and the turn and shot (120 frames); neither loops nor moves its
// root, so the figure stays at the origin where the camera looks.
constexpr uint32_t kSynthAnimEyeWalk = 16708, kSynthAnimEyeFire = 17048;
constexpr uint32_t kSynthAnimEyeWalkFrames = 100, kSynthAnimEyeFireFrames = 120;

struct SynthAnimRecord {
    uint32_t at, frameData, frames, descStart, descEnd;
    uint8_t loops = 1;
    uint16_t streamBits = 8;
};
inline constexpr SynthAnimRecord kSynthAnimRecords[] = {
    {kSynthAnimWalk, 0x00, 2, kSynthAnimDescriptors, kSynthAnimDescriptors + 6, 0},
    {kSynthAnimRun, 0x20, 3, kSynthAnimDescriptors + 6, kSynthAnimDescriptors + 18},
    {kSynthAnimPlane, 0x40, 4, 0, 0},
    {kSynthAnimDeath, 0x60, kSynthAnimDeathFrames, 0, 0, 0},
    {kSynthAnimWalking, 0x60, 4, kSynthAnimMovementRoots, kSynthAnimMovementRoots + 24, 1, 16},
    {kSynthAnimWalkingUnarmed, 0x60, 2, kSynthAnimMovementRoots + 0x28, kSynthAnimMovementRoots + 0x40},
    {kSynthAnimRunning, 0x60, 2, kSynthAnimMovementRoots + 0x50, kSynthAnimMovementRoots + 0x68},
    {kSynthAnimRunningOneHanded, 0x60, 3, kSynthAnimMovementRoots + 0x78, kSynthAnimMovementRoots + 0x90},
    {kSynthAnimLegStumble, 0x60, 40, 0, 0, 0},
    {kSynthAnimFallBack, 0x60, 70, 0, 0, 0},
    {kSynthAnimKneelOneHanded, 0x60, 150, 0, 0, 0},
    {kSynthAnimKneelLeftLeg, 0x60, 160, 0, 0, 0},
    {kSynthAnimSurrenderDrop, 0x60, 100, 0, 0, 0},
    {kSynthAnimSurrender, 0x60, 60, 0, 0, 0},
    {kSynthAnimSpotting, 0x60, 60, 0, 0, 0},
    {kSynthAnimSprinting, 0x60, 2, kSynthAnimSprintRoots, kSynthAnimSprintRoots + 24},
    {kSynthAnimSprintingOneHanded, 0x60, 2, kSynthAnimSprintRoots + 0x28, kSynthAnimSprintRoots + 0x40},
    {kSynthAnimFireStanding, 0x60, 90, 0, 0, 0},
    {kSynthAnimFireStandingOneHanded, 0x60, 150, 0, 0, 0},
    {kSynthAnimCast, 0x60, kSynthAnimCastFrames, kSynthAnimCastRoot, kSynthAnimCastRoot + 24},
    {kSynthAnimEyeWalk, 0x60, kSynthAnimEyeWalkFrames, 0, 0, 0},
    {kSynthAnimEyeFire, 0x60, kSynthAnimEyeFireFrames, 0, 0, 0},
};

// One root field of a movement record: where it sits, bit offset, bit count (0: constant),
// value offset.
struct SynthAnimField {
    uint32_t at;
    uint16_t bitOffset;
    uint8_t bitCount;
    uint16_t valueOffset;
};
inline constexpr SynthAnimField kSynthAnimRootFields[] = {
    {kSynthAnimMovementRoots, 0, 8, 0},             // walking: x from bits 0-7
    {kSynthAnimMovementRoots + 6, 0, 0, 100},       // its height, constant
    {kSynthAnimMovementRoots + 12, 8, 8, 0},        // z from bits 8-15
    {kSynthAnimMovementRoots + 18, 0, 0, 0},        // no turn
    {kSynthAnimMovementRoots + 0x28, 0, 0, 0},      // walking_unarmed: no x
    {kSynthAnimMovementRoots + 0x2E, 0, 0, 0},      // no height
    {kSynthAnimMovementRoots + 0x34, 0, 8, 4},      // z from bits 0-7, plus 4
    {kSynthAnimMovementRoots + 0x3A, 0, 0, 0},      // no turn
    {kSynthAnimMovementRoots + 0x50, 0, 0, 0},      // running: no x
    {kSynthAnimMovementRoots + 0x56, 0, 0, 0},      // no height
    {kSynthAnimMovementRoots + 0x5C, 0, 0, 20},     // z 20
    {kSynthAnimMovementRoots + 0x62, 0, 0, 0x4000}, // a quarter turn a frame
    {kSynthAnimMovementRoots + 0x78, 0, 0, 0},      // running_one_handed_weapon: no x
    {kSynthAnimMovementRoots + 0x7E, 0, 0, 0},      // no height
    {kSynthAnimMovementRoots + 0x84, 0, 8, 0},      // z from bits 0-7
    {kSynthAnimMovementRoots + 0x8A, 0, 0, 0},      // no turn
    {kSynthAnimSprintRoots, 0, 0, 0},               // sprinting: no x
    {kSynthAnimSprintRoots + 6, 0, 0, 0},           // no height
    {kSynthAnimSprintRoots + 12, 0, 0, 30},         // z 30
    {kSynthAnimSprintRoots + 18, 0, 0, 0},          // no turn
    {kSynthAnimSprintRoots + 0x28, 0, 0, 0},        // sprinting_one_handed_weapon: no x
    {kSynthAnimSprintRoots + 0x2E, 0, 0, 0},        // no height
    {kSynthAnimSprintRoots + 0x34, 0, 8, 0},        // z from bits 0-7
    {kSynthAnimSprintRoots + 0x3A, 0, 0, 0},        // no turn
    {kSynthAnimCastRoot, 0, 0, 0},                  // the cast's: no x
    {kSynthAnimCastRoot + 6, 0, 0, 0},              // no height
    {kSynthAnimCastRoot + 12, 0, 0, 0},             // no z
    {kSynthAnimCastRoot + 18, 0, 0, 0x400},         // a 64th of a turn a frame
};
// The streams: bytes at each record's stream address.
struct SynthAnimStream {
    uint32_t at;
    uint8_t bytes[8];
    uint32_t count;
};
inline constexpr SynthAnimStream kSynthAnimRootStreams[] = {
    {kSynthAnimMovementRoots + 24, {3, 4, 0xFD, 4, 6, 8, 0, 4}, 8},
    {kSynthAnimMovementRoots + 0x40, {4, 8}, 2},
    {kSynthAnimMovementRoots + 0x68, {0, 0}, 2},
    {kSynthAnimMovementRoots + 0x90, {10, 20, 15}, 3},
    {kSynthAnimSprintRoots + 24, {0, 0}, 2},
    {kSynthAnimSprintRoots + 0x40, {20, 30}, 2},
};

inline std::string synthAnimationSegment() {
    std::string s(kSynthAnimDataBytes, '\0');
    auto be32 = [&s](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            s[at + i] = static_cast<char>(v >> (24 - 8 * i));
        }
    };
    auto be16 = [&s](uint32_t at, uint32_t v) {
        s[at] = static_cast<char>(v >> 8);
        s[at + 1] = static_cast<char>(v);
    };
    for (const SynthAnimRecord& r : kSynthAnimRecords) {
        be32(r.at, r.frameData);
        be16(r.at + 4, r.frames);
        s[r.at + 6] = 4; // bits an angle
        s[r.at + 7] = static_cast<char>(r.loops);
        be32(r.at + 8, r.descStart);
        be16(r.at + 12, r.streamBits);
        be16(r.at + 14, 24);
        be32(r.at + 16, r.descEnd);
    }
    // Descriptors: bit offset, bit count and pad, value offset. A root reads four fields (x, y,
    // z, turn) from its first: the walk's x is the frame's 8 stream bits plus 10, every other
    // field of the walk and the run a constant 0, so no field reads past a frame's 8 bits.
    for (uint32_t d = kSynthAnimDescriptors; d < kSynthAnimDescriptors + 18; d += 6) {
        const bool first = d == kSynthAnimDescriptors;
        be16(d, (d - kSynthAnimDescriptors) / 6 * 8);
        s[d + 2] = first ? 8 : 0;
        be16(d + 4, first ? 10 : 0);
    }
    for (const SynthAnimField& f : kSynthAnimRootFields) {
        be16(f.at, f.bitOffset);
        s[f.at + 2] = static_cast<char>(f.bitCount);
        be16(f.at + 4, f.valueOffset);
    }
    for (const SynthAnimStream& st : kSynthAnimRootStreams) {
        for (uint32_t i = 0; i < st.count; i++) {
            s[st.at + i] = static_cast<char>(st.bytes[i]);
        }
    }
    return s;
}

} // namespace synth
