// Look and aim: mouse look in play (direct turns, stick injection, C-button pitch pulses),
// the free crosshair with edge scroll, gun swivel and sway, the pad's direct look, and the
// gyro with calibration and bias drift.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "base/config.h"
#include "base/system.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvcamhelp.h"
#include "input/aids.h"
#include "input/input_internal.h"
#include "input/input_testhooks.h"
#include "options/options_overlay.h"
#include "game/stage/lv.h"
#include "weak_refs.h"

namespace {

// The crosshair accumulators are clamped to plus or minus kR, so crossX / kR runs from -1 to 1
// across the reachable area.
constexpr double kR = 5.159373283;
constexpr double kNarrow = 0.65;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr u16 kCUp = 0x0008, kCDown = 0x0004;

// One controller's own crosshair, held in kR units before narrow() is applied. qforvHeldPrev false
// means the next aiming step must first seed it from the player's crosshair; aimHeldPrev lets
// mouseLook see the moment aiming starts or stops.
struct AimSlotState {
    double crossX, crossY;
    bool qforvHeldPrev;
    bool aimHeldPrev;
    int centreClearTicks;
};
AimSlotState aimSlotState[4];
bool s_aimDevGyro[4];
std::atomic<bool> s_aimDevMouse{false};
double mouseSmDX = 0.0, mouseSmDY = 0.0;
double hipPitchPhase = 0.0;
u64 s_lastLookPollCounter = 0;
double s_lookScale = 1.0;
unsigned s_pollBands[6];
unsigned s_pollCount = 0;
double s_pollSumMs = 0.0;
// Turn not yet shown in the gun's movement, in thousandths of a degree. Whole numbers let the look
// add and the gun code take the total atomically: a turn of 0.25 degrees is stored as 250.
std::atomic<int> s_swayThetaMdeg[4];

// Gyro state of one seat, reset when a different pad handle appears there. Bias and sums are in
// radians per second, the unit SDL reports; stillT and calT are in seconds.
struct GyroSeat {
    SDL_GameController* pad;
    bool on;
    u64 lastT;
    double bias[3];
    double stillT;
    double calT;
    double calSum[3];
    int calN;
    bool togOn;
    bool togglePrev;
    bool evSeen;
};
GyroSeat gyroSeat[4];
// Motion gathered from sensor events between two look steps. ang holds rate times time, for
// turning; sum and n give the mean rate, for calibration and the stillness test. Shared between
// inputGyroEvent and lookGyroStep under s_gyEvLock.
struct GyroEvAcc {
    bool used;
    s32 id;
    u64 lastUs;
    double ang[3];
    double secs;
    double sum[3];
    int n;
};
GyroEvAcc gyroEvAcc[8];
InputSpinLock s_gyEvLock;
// Bit n asks seat n to calibrate; lookGyroStep clears it when it starts.
std::atomic<unsigned> s_gyCalReq{0};
// -1 asks SDL whether the pad has a gyro; 0 or 1 overrides that answer.
int s_declaredGyro[4] = {-1, -1, -1, -1};
// Controller 0's values of the current poll, for the input recording.
LookPollValues s_pollVals = {0, 0, 0, 0.0, 0.0, 0.0, 0.0, 0, 0, 1.0};
double s_scaleOverride = 0.0; // > 0: the next look step's scale (replay)
// Read by the game thread's crosshair queries too.
std::atomic<int> s_captureOverride{-1};

// Reading the player's crosshair divides by this and writing it multiplies, so the accumulator
// keeps the full kR range whichever aim range is set.
double narrow() {
    return g_inAimRange ? kNarrow : 1.0;
}

// A non-empty QF_ORVMOUSEAIM overrides the setting and is read once per run; an empty one counts
// as unset.
bool orvMouseAimEnabled() {
    static const int env = [] {
        const char* v = getenv("QF_ORVMOUSEAIM");
        return v && *v ? (atoi(v) != 0 ? 1 : 0) : -1;
    }();
    if (env >= 0) {
        return env == 1;
    }
    return g_inAimLegacyQforv != 1;
}

// Alive, outside the watch, not paused, no scripted camera.
bool lookAllowed(player* p) {
    return p && !p->tolvdead && p->outside_watch_menu && !p->pause_state && !gameScriptedCameraActive();
}

// Scales turning with zoom so that motion feels alike on screen: with div 90, a 45 degree view
// gives 0.5 and turns are halved. A view angle that is not positive gives 1.
f32 fovFactor(double div) {
    const f32 fov = lookFovY();
    return fov > 0.0f ? static_cast<f32>(fov / div) : 1.0f;
}

void clampPitch(player* p) {
    p->vv_verta = std::clamp(p->vv_verta, -90.0f, 90.0f);
}

// Keeps the index into the four-entry arrays valid when no slot in 0-3 is current.
int seatOf() {
    return s_slot >= 0 && s_slot < 4 ? s_slot : 0;
}

// Turns the camera by 0.1 degrees per unit of motion at gain 1 and a 90 degree view: dx = 10 at 60
// degrees turns 0.667. Positive dy looks down. With sway set, the yaw is also banked for
// portGunSwayTheta.
void hipDirectCompute(player* p, double dx, double dy, double g, bool sway) {
    const double f = fovFactor(90.0);
    const double turn = dx * 0.1 * g * f;
    p->vv_theta = static_cast<f32>(p->vv_theta + turn);
    p->vv_verta = static_cast<f32>(p->vv_verta - dy * 0.1 * g * f);
    clampPitch(p);
    portCamTrace(72, "%.3f %.3f %.3f", turn, p->vv_theta, p->vv_verta);
    if (configGetInputLog()) {
        sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG hipdirect d=(%.1f,%.1f) cam=(%.1f,%.1f)", dx, dy, p->vv_theta,
                     p->vv_verta);
    }
    if (sway) {
        s_swayThetaMdeg[seatOf()].fetch_add(static_cast<int>(std::lround(turn * 1000.0)));
    }
}

// Turns mouse motion into a stick push added to what the axis already holds. With gain 1 and curve
// 100, d = 10 gives m = 0.5 and k = 61 + 4 = 65; the result is capped at the aim band plus 60, and
// at 70. Motion below 0.3 adds nothing, since even the smallest push is a large deflection.
void stickInject(int* axis, double d, double gain) {
    if (std::fabs(d) < 0.3) {
        return;
    }
    const int c = std::min(g_inAimBand + 60, 70);
    const double m = std::min(1.0, std::fabs(d) * gain / 20.0);
    const int k = 61 + static_cast<int>(9.0 * std::pow(m, g_inMouseAimCurve / 100.0));
    *axis += (d > 0 ? 1 : -1) * std::min(c, k);
}

// Inverse of the position part of writeLegacyCross. Starting from the player's crosshair keeps it
// from jumping when this code takes over.
void seedCross(AimSlotState& a, player* p) {
    a.crossX = std::clamp(p->crosshair_x_pos / narrow(), -kR, kR);
    a.crossY = std::clamp(p->crosshair_y_pos / narrow(), -kR, kR);
    a.qforvHeldPrev = true;
}

// Returns 1 only when the motion was taken, which mouseLook requires before it edge-scrolls. With
// g_inQforvSens 292 and sensitivity 100, g is 0.1, so 10 units move the crosshair by 1.0 of kR's
// 5.16.
int aimQforvAccumulate(player* p, double dx, double dy) {
    if (!g_inAimAbsolute || !lookCaptured() || !p) {
        return 0;
    }
    AimSlotState& a = aimSlotState[seatOf()];
    if (!a.qforvHeldPrev) {
        seedCross(a, p);
    }
    const double g = g_inQforvSens / 2920.0 * g_inMouseSensitivity / 100.0;
    a.crossX = std::clamp(a.crossX + dx * g, -kR, kR);
    a.crossY = std::clamp(a.crossY + dy * g, -kR, kR);
    return 1;
}

// Turns the camera while the crosshair is past a fraction t of its range. Speed grows from zero at
// the threshold, so scrolling starts without a jerk: at the rim with t = 0.72 it is 0.28 * 7.92,
// about 2.2 degrees per call at a 90 degree view. The step is per call, not scaled by elapsed
// time.
void aimQforvEdgeScroll(player* p, const AimSlotState& a) {
    const double rX = a.crossX / kR;
    const double rY = a.crossY / kR;
    const double t = g_inAimRange ? 0.75 : 0.72;
    const double f = fovFactor(90.0);
    const double step = 475.0 / 60.0;
    if (rX > t) {
        p->vv_theta = static_cast<f32>(p->vv_theta + (rX - t) * step * f);
    } else if (rX < -t) {
        p->vv_theta = static_cast<f32>(p->vv_theta + (rX + t) * step * f);
    }
    if (rY > t) {
        p->vv_verta = static_cast<f32>(p->vv_verta - (rY - t) * step * f);
    } else if (rY < -t) {
        p->vv_verta = static_cast<f32>(p->vv_verta - (rY + t) * step * f);
    }
    clampPitch(p);
}

// The legacy crosshair written into the player: position and gun azimuth pair.
void writeLegacyCross(player* p, const AimSlotState& a) {
    const double off = fovFactor(90.0) - 1.0;
    p->crosshair_x_pos = static_cast<f32>(a.crossX * narrow());
    p->crosshair_y_pos = static_cast<f32>(a.crossY * narrow());
    p->gun_azimuth_angle = static_cast<f32>(a.crossX * 1.335 + off);
    p->gun_azimuth_turning = static_cast<f32>(a.crossY * 1.11 + off);
}

// Histogram of poll intervals. The counters restart after 1200 polls whether or not logging is on,
// so a logged average covers just the last batch.
void pollBands(double ms) {
    const int band = ms < 4 ? 0 : ms < 7 ? 1 : ms < 10 ? 2 : ms < 14 ? 3 : ms <= 20 ? 4 : 5;
    s_pollBands[band]++;
    s_pollSumMs += ms;
    if (++s_pollCount >= 1200) {
        if (configGetInputLog()) {
            sysLogPrintf(LOG_DEBUG,
                         "D1188 look polls: avg %.2f ms | <4:%u 4-7:%u 7-10:%u 10-14:%u 14-20:%u >20:%u",
                         s_pollSumMs / s_pollCount, s_pollBands[0], s_pollBands[1], s_pollBands[2],
                         s_pollBands[3], s_pollBands[4], s_pollBands[5]);
        }
        s_pollCount = 0;
        s_pollSumMs = 0.0;
        for (unsigned& b : s_pollBands) {
            b = 0;
        }
    }
}

bool padHasGyro(int seat) {
    if (s_declaredGyro[seat] >= 0) {
        return s_declaredGyro[seat] != 0;
    }
    return g_pads[seat] && SDL_GameControllerHasSensor(g_pads[seat], SDL_SENSOR_GYRO);
}

// Applies yaw and pitch, in degrees, either to the crosshair (aiming in aim mode 0) or straight to
// the camera. Positive pitch looks up, so it lowers crossY, whose positive side is down, but
// raises vv_verta.
void gyroApply(int seat, player* p, double yaw, double pitch, bool stickMoving) {
    if (!lookAllowed(p) || g_PlayerIsInTank || lvlGetControlsLockedFlag()) {
        return;
    }
    AimSlotState& a = aimSlotState[seat];
    if (p->insightaimmode && inputAimMode() == 0) {
        // While the stick is in use the player's own crosshair is taken up again, so the gyro adds
        // to that position rather than returning to an old accumulator value.
        if (!a.qforvHeldPrev || stickMoving) {
            seedCross(a, p);
        }
        const f32 fov = lookFovY();
        // Half the view angle vertically and, for a 4:3 picture, horizontally: 60 degrees gives v
        // = 30 and h = 37.6. Rotating by h therefore carries the crosshair from the centre to kR.
        // Without a valid view angle, the values for 90 degrees are used.
        const double v = fov > 0.0f ? fov / 2.0 : 45.0;
        const double h = fov > 0.0f ? std::atan(std::tan(v / kDeg) * 4.0 / 3.0) * kDeg : 53.13;
        a.crossX = std::clamp(a.crossX + yaw / h * kR, -kR, kR);
        a.crossY = std::clamp(a.crossY - pitch / v * kR, -kR, kR);
        // On this route the player is not written here; the flag makes portMouseAimOrvGetTurn hand
        // out the accumulator instead.
        if (orvMouseAimEnabled()) {
            s_aimDevGyro[seat] = true;
        } else {
            writeLegacyCross(p, a);
        }
        aimQforvEdgeScroll(p, a);
        if (configGetInputLog()) {
            sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG gyroaim d=(%.3f,%.3f) cross=(%.3f,%.3f) cam=(%.1f,%.1f)",
                         yaw, pitch, a.crossX, a.crossY, p->vv_theta, p->vv_verta);
        }
        return;
    }
    // Aiming has ended: dropping the state makes the next aim seed a new crosshair.
    if (a.qforvHeldPrev && !p->insightaimmode) {
        a = {};
    }
    const double f = fovFactor(90.0);
    p->vv_theta = static_cast<f32>(p->vv_theta + yaw * f);
    p->vv_verta = static_cast<f32>(p->vv_verta + pitch * f);
    clampPitch(p);
    if (configGetInputLog()) {
        sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG gyrodirect d=(%.3f,%.3f) cam=(%.1f,%.1f)", yaw, pitch,
                     p->vv_theta, p->vv_verta);
    }
}

} // namespace

// In a match the current player's own zoom counts, as long as it is positive; otherwise the view's
// angle is used.
f32 lookFovY(void) {
    if (inputInMatch()) {
        player* p = slotPlayer();
        if (p && p->zoominfovy > 0.0f) {
            return p->zoominfovy;
        }
    }
    return viGetFovY();
}

void lookSetMouseLast(bool mouse) {
    s_aimDevMouse.store(mouse);
}

namespace {

// The mouse motion of a poll or a frame as the look takes it: the vertical scale and inversion,
// then the smoothing.
void shapeMotion(double* dx, double* dy) {
    *dy = g_inMouseYScale / 100.0 * *dy;
    if (g_inMouseInvertY) {
        *dy = -*dy;
    }
    // Exponential smoothing, with the old share capped at 0.9 so new motion still gets through. At
    // 50, a motion of 10 from rest comes out as 5, then 2.5 on the next call if the mouse stops.
    // The carried values are shared by lookMouseInPlay and lookMouseFrame.
    if (g_inMouseSmoothing > 0) {
        const double w = std::min(0.9, g_inMouseSmoothing / 100.0);
        mouseSmDX = mouseSmDX * w + *dx * (1.0 - w);
        mouseSmDY = mouseSmDY * w + *dy * (1.0 - w);
        *dx = mouseSmDX;
        *dy = mouseSmDY;
    }
    // The small threshold keeps the fading tail of the smoothing from claiming the mouse as the
    // last aiming device.
    if (std::fabs(*dx) > 0.01 || std::fabs(*dy) > 0.01) {
        s_aimDevMouse.store(true);
    }
}

void mouseLook(player* p, u16* buttons, int* sx, int* sy, bool aimHeld, double dx, double dy, double rawDX,
               double rawDY);

} // namespace

// The per-poll path: takes the gathered mouse motion, shapes it, scales it by poll interval and
// passes both the scaled and unscaled motion to mouseLook.
void lookMouseInPlay(u16* buttons, int* sx, int* sy, bool aimHeld, bool aimBind, bool leanBind) {
    (void)aimBind;
    (void)leanBind;
    player* p = slotPlayer();
    double dx = g_mouseDX;
    double dy = g_mouseDY;
    // The motion is consumed here even without a player, so it cannot build up and arrive as one
    // large turn. lookNoteMouseInputs has to run before this to record it.
    g_mouseDX = g_mouseDY = 0.0;
    shapeMotion(&dx, &dy);
    const double rawDX = dx;
    const double rawDY = dy;

    const u64 now = inputNowUs();
    double scale = 1.0;
    // Scales a poll's motion to a 60 Hz step: 8 ms gives about 2.08, and 4 ms is held at 4. The
    // first poll and intervals of 0.5 ms or less keep 1, so a tiny divisor cannot blow the motion
    // up.
    if (s_lastLookPollCounter != 0 && now > s_lastLookPollCounter) {
        const double dt = (now - s_lastLookPollCounter) / 1e6;
        if (dt > 0.0005) {
            scale = std::clamp((1.0 / 60.0) / dt, 0.25, 4.0);
        }
        pollBands(dt * 1000.0);
    }
    // A replay's scale replaces the measured one, since its polls need not be spaced like the
    // recorded ones. The value is stored for recording even when g_inMouseDtDecouple is off and
    // the motion stays unscaled.
    if (s_scaleOverride > 0.0) {
        scale = s_scaleOverride;
    }
    s_pollVals.lookScale = scale;
    s_lastLookPollCounter = now;
    s_lookScale = g_inMouseDtDecouple ? scale : 1.0;
    dx *= s_lookScale;
    dy *= s_lookScale;
    portCamTrace(80, "%.2f %.2f %.4f", dx, dy, s_lookScale);
    if (configGetInputLog() && (aimHeld || std::fabs(dx) > 0.01 || std::fabs(dy) > 0.01)) {
        sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG lookdt scale=%.3f raw=(%.2f,%.2f)", s_lookScale, rawDX, rawDY);
    }
    if (p) {
        mouseLook(p, buttons, sx, sy, aimHeld, dx, dy, rawDX, rawDY);
    }
}

void lookMouseFrame(u16* buttons, int* sx, int* sy, bool aimHeld, double dx, double dy) {
    player* p = slotPlayer();
    shapeMotion(&dx, &dy);
    // One frame's motion, whatever time the frame took; a script's mouse counts as captured
    // from its first frame, whether or not a poll has seen it yet.
    s_lookScale = 1.0;
    // This stays in force after the call, until lookSetCaptureOverride or inputTestResetState
    // changes it.
    s_captureOverride.store(1);
    if (p) {
        mouseLook(p, buttons, sx, sy, aimHeld, dx, dy, dx, dy);
    }
}

namespace {

// Routes one step of motion. Out of aim it becomes stick push, a direct camera turn or C-button
// pulses; in aim it moves the stick, the camera or the crosshair, depending on tank, aim mode and
// settings. dx and dy carry the time scale; rawDX and rawDY do not.
void mouseLook(player* p, u16* buttons, int* sx, int* sy, bool aimHeld, double dx, double dy, double rawDX,
               double rawDY) {
    const int seat = seatOf();
    AimSlotState& a = aimSlotState[seat];
    const double sens = g_inMouseSensitivity / 100.0;
    if (!aimHeld) {
        if (a.aimHeldPrev) {
            // Aiming stopped: clear and re-seed the crosshair from the player's.
            a = {};
            double cx = p->crosshair_x_pos / narrow();
            double cy = p->crosshair_y_pos / narrow();
            // portMouseAimOrvGetTurn hands out the accumulator divided by kR, so reading the
            // position back multiplies by kR. The damping term scales it too: guncrossdamp 0.01
            // gives a factor of exactly kR. The clamp below catches any overshoot.
            if (inputAimMode() == 0 && orvMouseAimEnabled()) {
                cx *= (1.0 - p->guncrossdamp) / 0.99 * kR;
                cy *= (1.0 - p->guncrossdamp) / 0.99 * kR;
            }
            a.crossX = std::clamp(cx, -kR, kR);
            a.crossY = std::clamp(cy, -kR, kR);
        }
        // Checked after the re-seed, so leaving aim by opening the watch or pausing still
        // refreshes the crosshair.
        if (!p->outside_watch_menu || p->pause_state) {
            return;
        }
        const double g = g_inMouseTurnSpeed / 100.0 * sens;
        if (g_PlayerIsInTank) {
            *sx += static_cast<int>(g_inTankAimScale / 100.0 * dx * g * 6.0);
            return;
        }
        if (g_inMouseDirectLook && lookCaptured() && lookAllowed(p)) {
            hipDirectCompute(p, dx, dy, g, true);
            return;
        }
        *sx += static_cast<int>(dx * g * 6.0);
        // True when pitch can go on the stick's vertical axis; otherwise it is sent as C-button
        // pulses.
        bool natural;
        if (g_inControlScheme == 1) {
            const int st = controlStyleForInput(playerNumCurrentForInput());
            natural = st == 1 || st == 3;
        } else {
            natural = stickEbrila(seat) == 1;
        }
        if (natural) {
            *sy += static_cast<int>(dy * g * 6.0);
        } else if (std::fabs(dy) >= 1.5) {
            // Collects fractions of a pulse so that slower motion pulses less often. At speed 100
            // and sensitivity 1, dy = 3 adds 0.5 and presses on every second poll, while 6 or more
            // presses on each. The cap limits a poll to one pulse, and subtracting 1 keeps the
            // remainder.
            hipPitchPhase += std::min(1.0, g_inHipfirePitchSpeed / 100.0 * std::fabs(dy) * sens / 6.0);
            if (hipPitchPhase >= 1.0) {
                *buttons |= dy > 0 ? kCUp : kCDown;
                hipPitchPhase -= 1.0;
            }
        } else {
            hipPitchPhase = 0.0;
        }
        return;
    }

    // Entering aim while the view is still centring arms two nudges, applied at the end of this
    // function.
    if (!a.aimHeldPrev && p->docentreupdown) {
        a.centreClearTicks = 2;
        if (configGetInputLog()) {
            sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG absaim centre-spring armed at aim entry; nudging to clear");
        }
    }
    a.aimHeldPrev = true;
    if (g_PlayerIsInTank) {
        const double gain = g_inTankAimScale / 100.0 * sens * g_inMouseAimSpeed / 100.0;
        stickInject(sx, dx, gain);
        stickInject(sy, dy, gain);
    } else if (inputAimMode() == 1) {
        // Aim mode 1 turns the camera as out of aim, but banks no gun sway.
        if (g_inMouseDirectLook && lookCaptured() && lookAllowed(p)) {
            hipDirectCompute(p, dx, dy, g_inMouseTurnSpeed / 100.0 * sens, false);
        }
    } else if (orvMouseAimEnabled()) {
        // Uses the unscaled motion: the crosshair is a position, so the same hand movement should
        // cover the same distance at any poll rate.
        if (aimQforvAccumulate(p, rawDX, rawDY)) {
            aimQforvEdgeScroll(p, a);
        }
    } else if (g_inAimAbsolute && lookCaptured()) {
        if (!a.qforvHeldPrev) {
            seedCross(a, p);
        }
        const double g = g_inQforvSens / 2920.0 * sens;
        a.crossX = std::clamp(a.crossX + dx * g, -kR, kR);
        a.crossY = std::clamp(a.crossY + dy * g, -kR, kR);
        writeLegacyCross(p, a);
        aimQforvEdgeScroll(p, a);
        if (configGetInputLog()) {
            sysLogPrintf(LOG_DEBUG,
                         "QF_INPUTLOG qforvaim d=(%.1f,%.1f) cross=(%.2f,%.2f) game=(%.2f,%.2f) "
                         "aa=(%.2f,%.2f) st=%.3f "
                         "sv=%.3f ct=%d cam=(%.1f,%.1f)",
                         dx, dy, a.crossX, a.crossY, p->crosshair_x_pos, p->crosshair_y_pos,
                         p->gun_azimuth_angle, p->gun_azimuth_turning, s_lookScale, p->speedverta,
                         a.centreClearTicks, p->vv_theta, p->vv_verta);
        }
    } else {
        const double gain = g_inMouseAimSpeed / 100.0 * sens;
        stickInject(sx, dx, gain);
        stickInject(sy, dy, gain);
    }
    // Pushes the stick just past 60, against the sign of speedverta. A stick already beyond 60 is
    // left alone and uses up no tick.
    if (a.centreClearTicks > 0 && *sy >= -60 && *sy <= 60) {
        *sy = p->speedverta >= 0 ? -61 : 61;
        a.centreClearTicks--;
    }
}

} // namespace

// Turns the camera from the pad's stick with a squared curve that keeps the sign. At a 60 degree
// view, 70 or more gives 3.5 degrees per call and 35 gives 0.875. Returns 0 without turning when
// looking is not allowed.
int padDirectCompute(int dx, int dy) {
    player* p = slotPlayer();
    if (!lookAllowed(p)) {
        return 0;
    }
    auto curve = [](double u) {
        return std::fabs(u) <= 1.0 ? (u < 0 ? -u * u : u * u) : (u < 0 ? -1.0 : 1.0);
    };
    const double k = fovFactor(60.0);
    p->vv_theta = static_cast<f32>(p->vv_theta + 3.5 * k * curve(dx / 70.0));
    p->vv_verta = static_cast<f32>(p->vv_verta - 3.5 * k * curve(dy / 70.0));
    clampPitch(p);
    if (configGetInputLog()) {
        sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG paddirect d=(%d,%d) cam=(%.1f,%.1f)", dx, dy, p->vv_theta,
                     p->vv_verta);
    }
    return 1;
}

// Reads player 0's banked turn without clearing it, so it must run before portGunSwayTheta takes
// the same total. Dividing by dt * 3.5 makes it a speed: 1.75 degrees at dt = 1 gives 0.5.
f32 portGunSwivelTheta(f32 dt) {
    if (!g_inGunSwivel || inputAimModeRead() != 0 || playerNumCurrentForInput() != 0 || dt <= 0.0f) {
        return 0.0f;
    }
    const f32 fov = viGetFovY();
    const f32 lim = fov > 0.0f ? fov / 60.0f : 1.0f;
    const f32 s = s_swayThetaMdeg[0].load() / 1000.0f / (dt * 3.5f);
    return std::clamp(s, -lim, lim);
}

f32 portGunSwayTheta(f32 dt) {
    const int pnum = std::clamp(playerNumCurrentForInput(), 0, 3);
    // Taken and zeroed in one atomic step, before the dt check, so a turn added meanwhile is not
    // lost and one from a frame without time does not carry over.
    const int t = s_swayThetaMdeg[pnum].exchange(0);
    if (dt <= 0.0f || t == 0) {
        return 0.0f;
    }
    const f32 fov = viGetFovY();
    const f32 lim = fov > 0.0f ? fov / 60.0f : 1.0f;
    const f32 s = std::clamp(t / 1000.0f / (dt * 3.5f), -lim, lim);
    if (configGetInputLog()) {
        sysLogPrintf(LOG_DEBUG, "QF_INPUTLOG gunsway theta=%.1f deg speed=%.3f", t / 1000.0f, s);
    }
    return s;
}

int portMouseAimOrvActive(void) {
    const char* v = getenv("QF_ORVMOUSEAIM");
    bool on;
    if (v && *v) {
        on = atoi(v) != 0;
    } else {
        on = inputAimModeRead() == 0 && g_inAimLegacyQforv == 0;
    }
    // The mouse must be captured and be the last aiming device noted.
    return on && lookCaptured() && s_aimDevMouse.load() ? 1 : 0;
}

// Gives the crosshair as -1 to 1, or up to 0.65 in the narrow aim range. Either pointer may be
// null; on 0 nothing is written and the caller must use its own position.
int portMouseAimOrvGetTurn(f32* tx, f32* ty) {
    const int pnum = std::clamp(playerNumCurrentForInput(), 0, 3);
    bool ok;
    // Mouse aim belongs to player 0, so in a match the other players qualify only through their
    // gyro flag.
    if (pnum == 0 || !inputInMatch()) {
        ok = orvMouseAimEnabled() && lookCaptured() &&
             ((g_inGyroMode != 0 && s_aimDevGyro[0]) || s_aimDevMouse.load());
    } else {
        ok = s_aimDevGyro[pnum];
    }
    if (!ok) {
        return 0;
    }
    const AimSlotState& a = aimSlotState[pnum];
    if (tx) {
        *tx = static_cast<f32>(a.crossX / kR * narrow());
    }
    if (ty) {
        *ty = static_cast<f32>(a.crossY / kR * narrow());
    }
    return 1;
}

// ---- gyro ----

void inputGyroEvent(s32 instanceId, const f32 rates[3], u64 timestampUs) {
    if (!rates) {
        return;
    }
    s_gyEvLock.lock();
    // Ids that share their low three bits share an entry; the id check below restarts it rather
    // than mixing two pads' motion.
    GyroEvAcc& acc = gyroEvAcc[instanceId & 7];
    if (!acc.used || acc.id != instanceId) {
        acc = {};
        acc.used = true;
        acc.id = instanceId;
    }
    double dt = 0.0;
    // The first event has no interval and adds no angle. Gaps are capped at 0.05 s, so a 200 ms
    // stall counts as 50 ms instead of stretching one rate into a large turn.
    if (acc.lastUs != 0 && timestampUs > acc.lastUs) {
        dt = std::min((timestampUs - acc.lastUs) / 1e6, 0.05);
    }
    acc.lastUs = timestampUs;
    for (int i = 0; i < 3; i++) {
        acc.ang[i] += rates[i] * dt;
        acc.sum[i] += rates[i];
    }
    acc.secs += dt;
    acc.n++;
    s_gyEvLock.unlock();
}

int inputGyroAvailable(void) {
    f32 r[3];
    if (inputAidsFakeGyro(0, r)) {
        return 1;
    }
    for (int s = 0; s < 4; s++) {
        if (g_pads[s] && padHasGyro(s)) {
            return 1;
        }
    }
    return 0;
}

void inputGyroCalibrate(void) {
    s_gyCalReq.store(0xF);
}

// Stays 1 from the request until the last seat's calibration time has run out.
int inputGyroCalibrating(void) {
    if (s_gyCalReq.load()) {
        return 1;
    }
    for (const GyroSeat& g : gyroSeat) {
        if (g.calT > 0.0) {
            return 1;
        }
    }
    return 0;
}

// lookGyroStep returns early for a seat without a gyro and never clears its bit, so without this
// inputGyroCalibrating would keep reporting 1.
void lookGyroDropIdleRequests(void) {
    for (int s = 0; s < 4; s++) {
        if (!g_pads[s] || !padHasGyro(s)) {
            s_gyCalReq.fetch_and(~(1u << s));
        }
    }
}

// One gyro step for a seat: gather angle and mean rate, calibrate or track the bias, apply dead
// zone, sensitivity and mode, then hand degrees to gyroApply.
void lookGyroStep(int controller, int seat) {
    // Controller 0 takes fixed rates instead of a sensor while the fake gyro is on.
    f32 fake[3];
    const bool faked =
        controller == 0 && g_inGyroMode >= 1 && g_inGyroMode <= 3 && inputAidsFakeGyro(0, fake);
    if (faked) {
        seat = 0;
    } else if (g_inGyroMode < 1 || g_inGyroMode > 3 || seat < 0 || seat > 3 || !g_pads[seat] ||
               !padHasGyro(seat)) {
        return;
    }
    GyroSeat& gs = gyroSeat[seat];
    if (faked) {
        gs.on = true;
    } else if (gs.pad != g_pads[seat]) {
        // A new pad must not inherit bias or toggle state. The handle is stored even if enabling
        // fails, so the attempt and its log line are not repeated on each poll.
        gs = {};
        gs.pad = g_pads[seat];
        bool ok = s_declaredGyro[seat] > 0 ||
                  SDL_GameControllerSetSensorEnabled(g_pads[seat], SDL_SENSOR_GYRO, SDL_TRUE) == 0;
        gs.on = ok;
        sysLogPrintf(ok ? LOG_INFO : LOG_WARNING, "input: gyro %s on slot %d '%s'",
                     ok ? "enabled" : "FAILED to enable", seat, SDL_GameControllerName(g_pads[seat]));
    }
    if (!gs.on) {
        return;
    }
    const u64 now = inputNowUs();
    double ang[3] = {};
    double sum[3] = {};
    double secs = 0.0;
    int n = 0;
    const SDL_JoystickID id = g_padInst[seat];
    s_gyEvLock.lock();
    GyroEvAcc& acc = gyroEvAcc[id & 7];
    if (faked) {
        const double dt = gs.lastT ? std::min((now - gs.lastT) / 1e6, 0.05) : 0.0;
        for (int i = 0; i < 3; i++) {
            ang[i] = fake[i] * dt;
            sum[i] = fake[i];
        }
        secs = dt;
        n = 1;
    } else if (acc.used && acc.id == id) {
        // Taking and zeroing the sums under the lock counts each event once. lastUs stays, so the
        // next event's interval still starts at the previous event.
        for (int i = 0; i < 3; i++) {
            ang[i] = acc.ang[i];
            sum[i] = acc.sum[i];
            acc.ang[i] = acc.sum[i] = 0.0;
        }
        secs = acc.secs;
        n = acc.n;
        acc.secs = 0.0;
        acc.n = 0;
    }
    s_gyEvLock.unlock();
    const u64 lastT = gs.lastT;
    // Updated before the early returns below, so a skipped step does not lengthen the next
    // interval.
    gs.lastT = now;
    if (n == 0) {
        // Once a pad has delivered events, an empty step means no new motion. Reading the sensor
        // directly is for pads that send none, and needs an earlier step to measure from.
        if (gs.evSeen || s_declaredGyro[seat] > 0) {
            return;
        }
        float data[3];
        if (SDL_GameControllerGetSensorData(g_pads[seat], SDL_SENSOR_GYRO, data, 3) != 0 || lastT == 0) {
            return;
        }
        const double dt = std::min((now - lastT) / 1e6, 0.05);
        for (int i = 0; i < 3; i++) {
            ang[i] = data[i] * dt;
            sum[i] = data[i];
        }
        secs = dt;
        n = 1;
    } else {
        gs.evSeen = true;
    }
    // A new request restarts a calibration already under way. The two seconds are counted in
    // sensor time, so steps without samples do not shorten it.
    if (s_gyCalReq.load() & (1u << seat)) {
        s_gyCalReq.fetch_and(~(1u << seat));
        gs.calT = 2.0;
        gs.calN = 0;
        for (double& v : gs.calSum) {
            v = 0.0;
        }
    }
    if (gs.calT > 0.0) {
        for (int i = 0; i < 3; i++) {
            gs.calSum[i] += sum[i];
        }
        gs.calN += n;
        gs.calT -= secs;
        if (gs.calT <= 0.0) {
            gs.calT = 0.0;
            for (int i = 0; i < 3; i++) {
                // The mean over all samples becomes the new zero point. No look is applied until
                // then, because each calibrating step returns below.
                gs.bias[i] = gs.calN > 0 ? gs.calSum[i] / gs.calN : 0.0;
            }
            // Counts as already still, so drift tracking can start with the next quiet step.
            gs.stillT = 1.0;
            sysLogPrintf(LOG_INFO, "input: gyro calibrated slot %d bias=(%.3f,%.3f,%.3f) dps", seat,
                         gs.bias[0] * kDeg, gs.bias[1] * kDeg, gs.bias[2] * kDeg);
        }
        return;
    }
    double rate[3];
    bool still = true;
    for (int i = 0; i < 3; i++) {
        rate[i] = sum[i] / n;
        // Still means all three axes lie within 1 degree per second of the bias.
        still &= std::fabs(rate[i] - gs.bias[i]) * kDeg < 1.0;
    }
    if (still) {
        gs.stillT += secs;
        // After a second of stillness the bias creeps towards the measured rate, about half of the
        // difference per second: a 10 ms step closes 0.5 percent. This follows sensor drift while
        // a brief pause has no effect.
        if (gs.stillT >= 1.0) {
            const double k = std::min(1.0, secs * 0.5);
            for (int i = 0; i < 3; i++) {
                gs.bias[i] += (rate[i] - gs.bias[i]) * k;
            }
        }
    } else {
        gs.stillT = 0.0;
    }
    double yaw = -(ang[1] - gs.bias[1] * secs) * kDeg;
    double pitch = (ang[0] - gs.bias[0] * secs) * kDeg;
    if (g_inGyroDeadzone > 0) {
        const double rx = (rate[0] - gs.bias[0]) * kDeg;
        const double ry = (rate[1] - gs.bias[1]) * kDeg;
        const double r = std::sqrt(rx * rx + ry * ry);
        // A soft dead zone on the combined rate: with 4 set, a rate of 2 halves the angle, and at
        // 4 the factor reaches 1, so there is no jump at the edge.
        if (r < g_inGyroDeadzone) {
            yaw *= r / g_inGyroDeadzone;
            pitch *= r / g_inGyroDeadzone;
        }
    }
    yaw *= g_inGyroSensitivity / 100.0;
    pitch *= g_inGyroSensitivity / 100.0;
    if (g_inGyroInvertY) {
        pitch = -pitch;
    }
    player* p = slotPlayer();
    // Mode 3 flips on a fresh press during a stage, mode 2 works only while aiming, and mode 1
    // passes through. g_inGyroToggleButton must be 0-5 to index the table.
    if (g_inGyroMode == 3) {
        static constexpr int kToggleSrc[6] = {11, 12, 13, 14, 7, 8}; // SDL buttons
        const bool held = inputPadButton(seat, kToggleSrc[g_inGyroToggleButton]) != 0;
        if (current_menu == MENU_RUN_STAGE && held && !gs.togglePrev) {
            gs.togOn = !gs.togOn;
        }
        // Tracked outside stages too, so a button already held when a stage starts does not flip
        // the gyro.
        gs.togglePrev = held;
        if (!gs.togOn) {
            return;
        }
    } else if (g_inGyroMode == 2 && !(p && p->insightaimmode)) {
        return;
    }
    if ((yaw != 0.0 || pitch != 0.0) && p) {
        const bool stickMoving = padStickAxis(inputPadAxis(seat, 2), g_inPadDeadzoneR) != 0 ||
                                 padStickAxis(inputPadAxis(seat, 3), g_inPadDeadzoneR) != 0;
        gyroApply(seat, p, yaw, pitch, stickMoving);
        // Stored after sensitivity and inversion, which is why lookReplayGyro can pass them on
        // unchanged.
        if (controller == 0) {
            s_pollVals.gyroYaw = yaw;
            s_pollVals.gyroPitch = pitch;
        }
    }
}

const LookPollValues& lookPollValues(void) {
    return s_pollVals;
}

// Also drops a replay's scale, so lookSetScaleOverride has to come after this and before the look
// step.
void lookPollClear(void) {
    s_pollVals = {0, 0, 0, 0.0, 0.0, 0.0, 0.0, 0, 0, 1.0};
    s_scaleOverride = 0.0;
}

void lookNoteMouseInputs(u32 buttons, u32 flags) {
    s_pollVals.mouseX = g_mouseDX;
    s_pollVals.mouseY = g_mouseDY;
    s_pollVals.mouseButtons = buttons;
    s_pollVals.mouseFlags = flags;
}

void lookNotePadLook(int x, int y, int direct) {
    s_pollVals.padLookX = x;
    s_pollVals.padLookY = y;
    s_pollVals.padDirect = direct;
}

void lookSetScaleOverride(double scale) {
    s_scaleOverride = scale;
    s_pollVals.lookScale = scale; // recorded as given, whether or not the look step runs
}

void lookSetCaptureOverride(int on) {
    // Any negative value removes the override and returns to the real grab state.
    s_captureOverride.store(on < 0 ? -1 : (on ? 1 : 0));
}

bool lookCaptured(void) {
    const int o = s_captureOverride.load();
    return o >= 0 ? o == 1 : g_mouseGrabbed.load() != 0;
}

// seatCrossX follows the given seat, with 0 for one out of range, while drawX follows the current
// player.
void lookAimState(int seat, int* mouseLast, double* drawX, double* seatCrossX) {
    const int i = seat >= 0 && seat < 4 ? seat : 0;
    *mouseLast = s_aimDevMouse.load() ? 1 : 0;
    *seatCrossX = aimSlotState[i].crossX;
    f32 tx = 0.0f;
    if (portMouseAimOrvGetTurn(&tx, nullptr)) {
        *drawX = tx;
    } else {
        player* p = slotPlayer();
        *drawX = p ? p->crosshair_x_pos : 0.0;
    }
}

// Bypasses mode, dead zone and bias, which were already applied when recorded.
void lookReplayGyro(double yaw, double pitch) {
    s_pollVals.gyroYaw = yaw;
    s_pollVals.gyroPitch = pitch;
    if (player* p = slotPlayer()) {
        gyroApply(0, p, yaw, pitch, false);
    }
}

void inputTestDeclareGyro(int seat, int on) {
    if (seat >= 0 && seat < 4) {
        s_declaredGyro[seat] = on ? 1 : 0;
    }
}

// Returns the look state to its start values. Declared gyros are kept, and the cleared pad handles
// make the next step enable the sensors again.
void inputTestResetState(void) {
    for (auto& a : aimSlotState) {
        a = {};
    }
    for (auto& g : gyroSeat) {
        g = {};
    }
    for (auto& g : gyroEvAcc) {
        g = {};
    }
    for (auto& s : s_swayThetaMdeg) {
        s.store(0);
    }
    for (bool& b : s_aimDevGyro) {
        b = false;
    }
    s_aimDevMouse.store(false);
    mouseSmDX = mouseSmDY = hipPitchPhase = 0.0;
    s_lastLookPollCounter = 0;
    s_gyCalReq.store(0);
    g_mouseDX = g_mouseDY = 0.0;
    lookPollClear();
    s_captureOverride.store(-1);
    inputResetPadSmoothing();
    inputComputeResetState();
}
