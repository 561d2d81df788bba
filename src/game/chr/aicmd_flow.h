#pragma once
// AI commands of the character's own state: the random byte, hits and health, morale and
// alertness, ratings, the flag bytes and words of characters, objects and the stage, the
// character and pad presets and the character's timer. The run loop (ailist.h) hands each
// command it does not carry out itself here first, then to the tests (aicmd_tests.h).
// Game thread only.
#include "types.h"

struct ChrRecord;
struct ObjectRecord;

// No jump: the run continues after the command.
constexpr s32 kAiNoJump = -1;

// Who runs a list: a character, or a vehicle or aircraft (`chr` null, `object` its record).
struct AiRunner {
    ChrRecord* chr;
    ObjectRecord* object;
};

// Carries out `cmd` when it is one of this module's commands and returns true; `*label` is
// then the label to jump to or kAiNoJump. The command's bytes are all readable.
bool aicmdFlowRun(const AiRunner& runner, const u8* cmd, s32* label);

// Big-endian operands as the lists store them.
inline u16 aiReadU16(const u8* p) {
    return static_cast<u16>(p[0] << 8 | p[1]);
}
inline u32 aiReadU24(const u8* p) {
    return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
}
inline u32 aiReadU32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

// The object with that tag when it has a prop, else null.
ObjectRecord* aiFindObject(s32 tag);
