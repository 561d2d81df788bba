/*
 * Steps a value to its target tick by tick, the caller keeping the signed speed between frames.
 * The angle version shifts the target by a full turn where needed, hands over to the plain one and
 * wraps the result. decel is a divisor, so it must not be zero.
 */
#include "game/prop/speedcurve.h"

#include <algorithm>
#include <cmath>

#include "game/stage/lv.h"

namespace {

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kPi = 3.1415927f;

// One tick of the curve; true when the value arrived (and the frame's remaining ticks are
// not needed).
bool step(f32* value, f32 target, f32& s, f32 accel, f32 decel, f32 maxspeed) {
    const f32 d = target - *value;
    const f32 braking = s * s * 0.5f / decel;
    if (d > 0.0f) {
        // Speed 4 with decel 1 needs 8 units to stop, so at d = 8 it falls to 3. The floor of
        // decel keeps the value moving until it arrives.
        if (s > 0.0f && d <= braking) {
            s = std::max(s - decel, decel);
        } else if (s > 0.0f && s < maxspeed) {
            s = std::min(s + accel, maxspeed);
        } else if (s == 0.0f && s < maxspeed) {
            s = std::min(s + accel, maxspeed);
        } else if (s < 0.0f) {
            s = std::min(s + decel, maxspeed);
        }
        if (s >= d) {
            *value = target;
            return true;
        }
    } else {
        if (s < 0.0f && braking >= -d) {
            s = std::min(s + decel, -decel);
        } else if (s < 0.0f && s > -maxspeed) {
            s = std::max(s - accel, -maxspeed);
        } else if (s > 0.0f && s > -maxspeed) {
            s = std::max(s - decel, -maxspeed);
        } else if (s == 0.0f) {
            // A value already on its target comes here too and arrives at once, but leaves -accel
            // in the speed.
            s = std::max(s - accel, -maxspeed);
        }
        if (d >= s) {
            *value = target;
            return true;
        }
    }
    *value += s;
    return false;
}

} // namespace

void chrobjApplySpeed(f32* value, f32 target, f32* speed, f32 accel, f32 decel, f32 maxspeed) {
    f32 s = *speed;
    for (s32 i = 0; i < g_ClockTimer; i++) {
        if (step(value, target, s, accel, decel, maxspeed)) {
            break;
        }
    }
    *speed = s;
}

void chrobjCallsApplySpeed(f32* angle, f32 target, f32* speed, f32 accel, f32 decel, f32 maxspeed) {
    // From 6.0 to 0.2 the gap is -5.8, so the target becomes 6.48 and the angle rises.
    if (target - *angle >= kPi) {
        target -= kTwoPi;
    } else if (target - *angle < -kPi) {
        target += kTwoPi;
    }
    chrobjApplySpeed(angle, target, speed, accel, decel, maxspeed);
    if (*angle >= kTwoPi) {
        *angle -= kTwoPi;
    } else if (*angle < 0.0f) {
        *angle += kTwoPi;
    }
}
