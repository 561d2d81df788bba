// The free-flying debug camera.
#include "debug/debugcamera.h"

#include <cmath>

#include "core/joy.h"
#include "game/player/hand_model.h"
#include "game/player/player.h"
#include "game/player/tolvcam.h"
#include "game/player/movetolv.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvview.h"

// Flies a camera free of the player from controller input. Each debugFreeCamera call moves the
// position, turns the angles and rebuilds the forward and up vectors; sub_GAME_7F091580 then hands
// position and vectors to the view code, so it should follow in the frame. Angles are kept in
// degrees, with their sines and cosines stored beside them for the next call's movement. Resetting
// to the player's position also restarts the counter that hides the guns.
coord3d debugCameraPosition;
coord3d debugCameraPreviousPosition;
f32 debugCameraHorizontalAngle = 0.0f;
f32 debugCameraVerticalAngle = 0.0f;
f32 debugCameraHorizontalSine = 0.0f;
f32 debugCameraHorizontalCosine = 1.0f;
f32 debugCameraVerticalSine = 0.0f;
f32 debugCameraVerticalCosine = 1.0f;
coord3d debugCameraForward = {{0.0f, 0.0f, -1.0f}};
coord3d debugCameraUp = {{0.0f, 1.0f, 0.0f}};
f32 movementSpeed = 1.0f;
u16 previousButtons = 0;
s32 debugCameraStateCounter = 0;
f32 debugCameraScale = 1.0f;
f32 debugCameraInverseScale = 1.0f;

namespace {

constexpr f32 kDegToRad = 3.14159265358979323846f / 180.0f;

// Subtracts the dead zone instead of just cutting it out, so motion starts from zero: 3 gives 0, 4
// gives 1 and -10 gives -7.
f32 deadZone(s8 v) {
    if (v < -3) {
        return static_cast<f32>(v + 3);
    }
    if (v < 3) {
        return 0.0f;
    }
    return static_cast<f32>(v - 3);
}

f32 wrapDegrees(f32 a) {
    // fmod keeps the sign, so -90 stays -90 here and becomes 270 below.
    a = std::fmod(a, 360.0f);
    if (a < 0.0f) {
        a += 360.0f;
    }
    if (a >= 360.0f) { // a tiny negative angle rounds up to 360
        a -= 360.0f;
    }
    return a;
}

} // namespace

namespace {
void (*s_observer)(const char* name, s32 arg) = nullptr;
} // namespace

void debugCameraSetObserverForTest(void (*observer)(const char* name, s32 arg)) {
    s_observer = observer;
}

void debugFreeCamera(s8 joyX, s8 joyY, u16 joyBtns) {
    if (s_observer) {
        s_observer("debugFreeCamera", joyBtns);
    }
    const f32 x = deadZone(joyX);
    const f32 y = deadZone(joyY);
    // Only buttons that were up in the last call count, so holding A doubles the speed once, not
    // on every call.
    const u16 edges = joyBtns & static_cast<u16>(~previousButtons);
    if (edges & CONT_A) {
        movementSpeed *= 2.0f;
    }
    if (edges & CONT_B) {
        movementSpeed *= 0.5f;
    }
    // Holding G slows moving and turning alike to a fifth.
    const f32 f = (joyBtns & CONT_G) ? 0.2f : 1.0f;

    // Holding L or R freezes the camera, though the speed buttons above and the updates below
    // still work.
    if (!(joyBtns & (CONT_R | CONT_L))) {
        const f32 s = movementSpeed;
        const f32 sinYaw = debugCameraHorizontalSine;
        const f32 cosYaw = debugCameraHorizontalCosine;
        // Moves along the ground whatever the pitch, using the yaw from the previous call. At yaw
        // 0 the sine is 0 and the cosine 1, so a stick value of 10 lowers z by 10 at normal speed.
        debugCameraPosition.x += y * sinYaw * f * s;
        debugCameraPosition.z -= y * cosYaw * f * s;
        if (joyBtns & (CONT_LEFT | CONT_C)) {
            // Sideways is the heading turned by 90 degrees; at yaw 0, left is 20 units towards
            // negative x.
            debugCameraPosition.x += -20.0f * cosYaw * f * s;
            debugCameraPosition.z += -20.0f * sinYaw * f * s;
        }
        if (joyBtns & (CONT_RIGHT | CONT_F)) {
            debugCameraPosition.x += 20.0f * cosYaw * f * s;
            debugCameraPosition.z += 20.0f * sinYaw * f * s;
        }
        // Turning ignores movementSpeed: a stick at 80 becomes 77 and turns 9.625 degrees per
        // call.
        debugCameraHorizontalAngle += x * f * 0.125f;
        if (joyBtns & CONT_UP) {
            debugCameraVerticalAngle -= 2.0f * f;
        }
        if (joyBtns & CONT_DOWN) {
            debugCameraVerticalAngle += 2.0f * f;
        }
        if (joyBtns & CONT_E) {
            debugCameraPosition.y += 20.0f * f * s;
        }
        if (joyBtns & CONT_D) {
            debugCameraPosition.y -= 20.0f * f * s;
        }
    }

    debugCameraHorizontalAngle = wrapDegrees(debugCameraHorizontalAngle);
    debugCameraVerticalAngle = wrapDegrees(debugCameraVerticalAngle);
    debugCameraHorizontalSine = std::sin(debugCameraHorizontalAngle * kDegToRad);
    debugCameraHorizontalCosine = std::cos(debugCameraHorizontalAngle * kDegToRad);
    debugCameraVerticalSine = std::sin(debugCameraVerticalAngle * kDegToRad);
    debugCameraVerticalCosine = std::cos(debugCameraVerticalAngle * kDegToRad);
    const f32 sy = debugCameraHorizontalSine, cy = debugCameraHorizontalCosine;
    const f32 sp = debugCameraVerticalSine, cp = debugCameraVerticalCosine;
    // Both are unit vectors at right angles. Yaw and pitch 0 give forward (0, 0, -1) and up (0, 1,
    // 0); a positive pitch looks upwards.
    debugCameraForward = {{sy * cp, sp, -cp * cy}};
    debugCameraUp = {{-sp * sy, cp, sp * cy}};

    set_cur_player_fovy(60.0f);
    previousButtons = joyBtns;

    // Out of the player's eyes: no guns in view, and the body loaded to be seen from outside.
    if (debugCameraStateCounter == 0) {
        // Runs on the first call after a reset; the body is loaded on the fourth.
        remove_item_in_hand(0);
        remove_item_in_hand(1);
    } else if (debugCameraStateCounter == 3) {
        solo_char_load();
    }
    debugCameraStateCounter++;
}

Gfx_le* sub_GAME_7F091580(Gfx_le* gdl) {
    if (s_observer) {
        s_observer("sub_GAME_7F091580", -1);
    }
    tolvviewUpdateCameraMatrices(&debugCameraPosition, &debugCameraForward, &debugCameraUp);
    return gdl;
}

void setDebugCameraScale(f32 scale) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        return; // a broken world scale would make the position infinite
    }
    // Keeps the camera at the same spot in the rescaled world: going from scale 1 to 0.5 gives a
    // ratio of 2, so x = 100 becomes 200.
    const f32 ratio = debugCameraScale / scale;
    debugCameraPosition.x *= ratio;
    debugCameraPosition.y *= ratio;
    debugCameraPosition.z *= ratio;
    debugCameraScale = scale;
    debugCameraInverseScale = 1.0f / scale;
}

void resetDebugCameraToPlayerPosition(void) {
    debugCameraPosition = *tolvviewGetCurrentPlayersPosition();
    // Makes the next debugFreeCamera call put the guns away again; angles and speed stay as they
    // were.
    debugCameraStateCounter = 0;
}

// Changes no camera state: it only returns the player's yaw, in radians, while the camera's own
// angles are in degrees.
f32 initializeDebugCameraPosition(void) {
    return tolvviewGetPlayerYawRadians();
}

void updateDebugCameraWorldPosition(void) {
    debugCameraPreviousPosition = debugCameraPosition;
}

// The sines, cosines and vectors must agree with the zero angles, since the next move uses them
// before they are recomputed. The observer stays installed.
void debugCameraResetForTest(void) {
    debugCameraPosition = {};
    debugCameraPreviousPosition = {};
    debugCameraHorizontalAngle = debugCameraVerticalAngle = 0.0f;
    debugCameraHorizontalSine = debugCameraVerticalSine = 0.0f;
    debugCameraHorizontalCosine = debugCameraVerticalCosine = 1.0f;
    debugCameraForward = {{0.0f, 0.0f, -1.0f}};
    debugCameraUp = {{0.0f, 1.0f, 0.0f}};
    movementSpeed = 1.0f;
    previousButtons = 0;
    debugCameraStateCounter = 0;
    debugCameraScale = debugCameraInverseScale = 1.0f;
}
