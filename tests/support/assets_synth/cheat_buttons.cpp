// Button sequences for a few cheats, so end-to-end runs and tests can key them in. The rest
// stay unknown (all zero) and cannot be entered.
#include "core/joy.h"
#include "game/player/cheat.h"

namespace {
constexpr u16 A = CONT_A, B = CONT_B, Z = CONT_G, U = CONT_UP, D = CONT_DOWN, Lf = CONT_LEFT, Rt = CONT_RIGHT,
              CU = CONT_E, CD = CONT_D, CL = CONT_C, CR = CONT_F;
constexpr u16 LA = CONT_L | CONT_A, RB = CONT_R | CONT_B;
} // namespace

extern const u16 g_CheatButtons[CHEAT_INVALID][kCheatSequenceLength] = {
    {},
    {CU, CU, CD, CD, CL, CR, CL, CR, B, A}, // 1: extra multiplayer characters
    {A, B, A, B, U, D, U, D, Lf, Rt},       // 2: invincibility
    {Z, Z, A, B, Z, Z, A, B, U, U},         // 3: all guns
    {LA, RB, U, D, Lf, Rt, A, A, B, B},     // 4: maximum ammunition (L and R held on the first two)
    {},
    {D, D, U, U, A, A, B, B, Z, Z},     // 6: others lose invincibility
    {Lf, Lf, Rt, Rt, U, U, D, D, A, Z}, // 7: line mode
    {},
    {},
    {CL, CL, CR, CR, CU, CD, A, B, Z, A}, // 10: invisibility
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {B, B, A, A, D, U, D, U, Rt, Lf}, // 22: phase
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {U, A, U, A, D, B, D, B, Lf, Rt}, // 35: unlock paintball
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {Rt, A, Rt, A, Lf, B, Lf, B, U, D}, // 56: unlock stage 1
    {Rt, B, Rt, B, Lf, A, Lf, A, U, D}, // 57: unlock stage 2
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
};
