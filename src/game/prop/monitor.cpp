// Monitor screens: the script interpreter, the built-in scripts, the screen quad and the
// frame's tracers.
#include "game/prop/monitor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/random.h"
#include "base/system.h"
#include "game/chr/chrrecord.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/beam.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "kelm/kelm_models.h"

// Each screen is a small machine: a script of 32-bit words sets pictures, pauses and targets, and
// glides carry scroll, scale and colour towards those targets. Every draw call first runs the
// script up to a pause or yield, then moves the glides by the frame's time, and last builds a
// textured quad and a short display list for the model node. Scripts are reached through two
// tables with different numbering, one for callers from outside and one for jumps between scripts.
// The position, pause and glide state all sit in the MonitorRecord, so screens sharing a script
// run independently. Separately, the frame's tracers are drawn from the active props.
static_assert(offsetof(MonitorRecord, tconfig) == 16 && offsetof(MonitorRecord, rot) == 24 &&
              offsetof(MonitorRecord, red) == 108 && offsetof(MonitorRecord, colfrac) == 120);
// A field added or resized ahead of these members breaks the build here instead of silently
// shifting the layout.
static_assert(offsetof(MonitorObjRecord, Monitor) == 144 && offsetof(MonitorObjRecord, OwnerPart) == 276);
static_assert(offsetof(MultiMonitorObjRecord, Monitors) == 144);

namespace {

// Script words. Negative distances are stored as their two's-complement words.
constexpr u32 w(s32 v) {
    // Conversion to unsigned is modulo 2^32, so -512 becomes 0xFFFFFE00; the interpreter's cast
    // back to s32 restores it.
    return static_cast<u32>(v);
}
// Red sits in the top byte, as startColourGlide unpacks it: (10, 150, 10, 255) gives 0x0A960AFF. A
// channel above 255 would spill into its neighbour.
constexpr u32 rgba(u32 r, u32 g, u32 b, u32 a) {
    return (r << 24) | (g << 16) | (b << 8) | a;
}

} // namespace

// Each of these macros must give exactly as many words as the interpreter adds to the offset for
// that command: one, two or three. A mismatch would make it read an operand as a command.
#define TV_STOPSCROLL TVCMD_STOPSCROLL
// Distances are in 1/1024 of the picture, so 1024 is one whole width, and times are in ticks. The
// glide runs on while the script goes ahead; only a pause gives it time to be seen.
#define TV_SCROLLRELX(d, t) TVCMD_SCROLLRELX, w(d), w(t)
#define TV_SCROLLRELY(d, t) TVCMD_SCROLLRELY, w(d), w(t)
#define TV_SCROLLABSX(v, t) TVCMD_SCROLLABSX, w(v), w(t)
#define TV_SCROLLABSY(v, t) TVCMD_SCROLLABSY, w(v), w(t)
// 1024 shows the picture once across the screen. 512 shows half of it, twice as large, and 2048
// covers two widths.
#define TV_SCALEABSX(v, t) TVCMD_SCALEABSX, w(v), w(t)
#define TV_SCALEABSY(v, t) TVCMD_SCALEABSY, w(v), w(t)
#define TV_SETTEXTURE(n) TVCMD_SETTEXTURE, w(n)
#define TV_PAUSE(t) TVCMD_PAUSE, w(t)
// The number indexes _PORT_monAnimPtrs, not the table that monitorSetImageByNum uses. 15, for
// instance, is monAnim2CRandEffectWaitRoute here.
#define TV_SETCMDLIST(n) TVCMD_SETCMDLIST, w(n)
// The second operand is a chance out of 65,536, so 6553 is about one in ten. When the draw fails,
// the script simply goes on with the next command.
#define TV_RANDSETCMDLIST(n, c) TVCMD_RANDSETCMDLIST, w(n), w(c)
// Jumps back without ending the run, so a script that loops needs a pause or a yield on the way,
// or it spins until the command limit.
#define TV_RESTART TVCMD_RESTART
#define TV_YIELD TVCMD_YIELD
#define TV_SETCOLOUR(r, g, b, a, t) TVCMD_SETCOLOUR, rgba(r, g, b, a), w(t)
#define TV_ROTATEABS(a) TVCMD_ROTATEABS, w(a)
// 65,536 units make a full turn. The amount is multiplied by the frame's ticks, unlike the
// absolute form.
#define TV_ROTATEREL(a) TVCMD_ROTATEREL, w(a)

// The slide block and the flicker several scripts share.
#define TV_SLIDE                                                                                             \
    TV_SCROLLRELX(1024, 20), TV_PAUSE(20), TV_SCROLLRELY(1024, 20), TV_SETCOLOUR(0, 0, 0, 255, 20),          \
        TV_PAUSE(20), TV_SCALEABSX(512, 20), TV_SCALEABSY(512, 20), TV_SETCOLOUR(255, 255, 255, 255, 20),    \
        TV_PAUSE(20), TV_SCALEABSX(1024, 20), TV_SCALEABSY(1024, 20), TV_PAUSE(20)
// A colour glide of no ticks lands in the glide update right after the script, so the green jumps
// between 150 and 120 rather than fading.
#define TV_FLICKER                                                                                           \
    TV_SETCOLOUR(10, 150, 10, 255, 0), TV_PAUSE(3), TV_SETCOLOUR(8, 120, 8, 255, 0), TV_PAUSE(2)
// A picture shown for 20 ticks before the tint. The jump is taken but for one draw in 65,536;
// then the run goes to the tint anyway rather than off the end of the words.
#define TV_RAND_EFFECT(p) TV_SETTEXTURE(p), TV_PAUSE(20), TV_RANDSETCMDLIST(23, 65535), TV_SETCMDLIST(23)
// After the first pass the glide starts from the colour it is heading for, so the restarts are not
// seen.
#define TV_SOLID(r, g, b)                                                                                    \
    TV_SETTEXTURE(49), TV_SCALEABSX(512, 0), TV_SCALEABSY(512, 0), TV_SETCOLOUR(r, g, b, 255, 10),           \
        TV_PAUSE(10), TV_RESTART
// Rises to the given colour over 60 ticks and drops to dark grey in 10. Each pause equals its
// glide, so the colour arrives before it turns.
#define TV_BRIGHTENING(r, g, b)                                                                              \
    TV_SETTEXTURE(49), TV_SCALEABSX(512, 0), TV_SCALEABSY(512, 0), TV_SETCOLOUR(r, g, b, 255, 60),           \
        TV_PAUSE(60), TV_SETCOLOUR(50, 50, 50, 255, 10), TV_PAUSE(10), TV_RESTART

// clang-format off
const u32 monAnim00Tolv[] = {TV_SETTEXTURE(0), TV_SLIDE, TV_RESTART};
const u32 monAnim01DesktopsSatellite[] = {
    TV_SETTEXTURE(12), TV_SLIDE, TV_SETTEXTURE(13), TV_SLIDE, TV_SETTEXTURE(14), TV_SLIDE,
    TV_SETTEXTURE(15), TV_SLIDE, TV_RESTART};
const u32 monAnim02Astrological[] = {
    TV_SETTEXTURE(17), TV_PAUSE(80), TV_SETTEXTURE(18), TV_PAUSE(80), TV_SETTEXTURE(19), TV_PAUSE(80),
    TV_SETTEXTURE(20), TV_PAUSE(80), TV_SETTEXTURE(21), TV_PAUSE(80), TV_SETTEXTURE(22), TV_PAUSE(80),
    TV_SETTEXTURE(23), TV_PAUSE(80), TV_SETTEXTURE(24), TV_PAUSE(80), TV_SETTEXTURE(25), TV_PAUSE(80),
    TV_SETTEXTURE(26), TV_PAUSE(80), TV_RESTART};
const u32 monAnim03ThreeWavePattern[] = {
    TV_SETCOLOUR(32, 32, 32, 255, 1), TV_SETTEXTURE(28), TV_SCROLLRELX(2048, 120), TV_PAUSE(120),
    TV_SCALEABSX(256, 1), TV_SCALEABSY(512, 60), TV_SCROLLRELX(-8192, 120), TV_PAUSE(120),
    TV_SCALEABSX(1024, 1), TV_SCALEABSY(1024, 60), TV_SCALEABSY(1024, 60), TV_SCROLLRELX(2048, 120),
    TV_PAUSE(120), TV_SCALEABSX(128, 1), TV_SCALEABSY(2048, 60), TV_SCALEABSY(1024, 120),
    TV_SCROLLRELY(1024, 60), TV_SCROLLRELX(512, 120), TV_PAUSE(120), TV_RESTART};
const u32 monAnim04WavePattern[] = {
    TV_SETCOLOUR(32, 32, 32, 255, 1), TV_SETTEXTURE(28), TV_SCALEABSX(128, 1), TV_SCALEABSY(2048, 60),
    TV_SCALEABSY(1024, 120), TV_SCROLLRELY(1024, 10), TV_SCROLLRELX(512, 40), TV_PAUSE(120), TV_RESTART};
// The scrolls add up to -1472, about 1.44 picture heights a pass, and ymid is not reset on
// restart. Each pass therefore begins at another row of the text.
const u32 monAnim05GreenTextUp[] = {
    TV_SETTEXTURE(29), TV_SETCOLOUR(0, 128, 0, 255, 1), TV_SCROLLRELY(-512, 80), TV_PAUSE(120),
    TV_SCROLLRELY(-256, 20), TV_PAUSE(120), TV_SCROLLRELY(-128, 10), TV_PAUSE(40), TV_SCROLLRELY(-512, 40),
    TV_PAUSE(60), TV_SCROLLRELY(-64, 30), TV_PAUSE(120), TV_RESTART};
const u32 monAnim06RedTextDown[] = {
    TV_SETTEXTURE(29), TV_SETCOLOUR(40, 0, 0, 255, 1), TV_SCROLLRELY(512, 80), TV_PAUSE(120),
    TV_SCROLLRELY(256, 20), TV_PAUSE(120), TV_SCROLLRELY(128, 10), TV_PAUSE(40), TV_SCROLLRELY(512, 40),
    TV_PAUSE(60), TV_SCROLLRELY(64, 30), TV_PAUSE(120), TV_SCROLLRELY(256, 20), TV_PAUSE(120),
    TV_SCROLLRELY(128, 10), TV_RESTART};
const u32 monAnim07GreenTextDown[] = {
    TV_SETTEXTURE(29), TV_SETCOLOUR(0, 60, 0, 255, 1), TV_SCROLLRELY(512, 80), TV_PAUSE(120),
    TV_SCROLLRELY(128, 10), TV_PAUSE(40), TV_SCROLLRELY(256, 20), TV_PAUSE(120), TV_SCROLLRELY(128, 10),
    TV_PAUSE(40), TV_SCROLLRELY(512, 40), TV_PAUSE(60), TV_SCROLLRELY(64, 30), TV_PAUSE(120), TV_RESTART};
// Each jump is 640/1024, or 0.625 of a picture, in one tick. Eight jumps make five whole pictures,
// so the bars show eight positions before they repeat.
const u32 monAnim08RedBarGraph[] = {
    TV_SETTEXTURE(30), TV_SETCOLOUR(64, 64, 0, 255, 1), TV_SCROLLRELX(640, 1), TV_PAUSE(10), TV_RESTART};
const u32 monAnim09BlueBarGraph[] = {
    TV_SETTEXTURE(30), TV_SETCOLOUR(0, 64, 64, 255, 1), TV_SCROLLRELX(640, 1), TV_PAUSE(10), TV_RESTART};
const u32 monAnim0AGreenBarGraph[] = {
    TV_SETTEXTURE(30), TV_SETCOLOUR(64, 100, 64, 255, 1), TV_SCROLLRELX(-640, 1), TV_PAUSE(10), TV_RESTART};
// An alpha of 254 looks nearly solid but is not 255, so the quad is drawn with the translucent
// format. The jump goes to monAnimRadarSub2, number 18 of the chain table.
const u32 monAnim0BRadar[] = {TV_SETTEXTURE(48), TV_SETCOLOUR(10, 150, 10, 254, 1), TV_SETCMDLIST(18)};
const u32 monAnimRadarSub1[] = {TV_SETCOLOUR(10, 255, 10, 254, 20), TV_SETCMDLIST(19)};
const u32 monAnimRadarSub2[] = {TV_SETCOLOUR(10, 100, 10, 254, 20), TV_SETCMDLIST(19)};
// 182 units is about one degree. After the pause there is a 2% chance of brightening through
// script 17, then 8% of dimming through 18; both come straight back here and the sweep goes on.
const u32 monAnimRadarSub3[] = {
    TV_ROTATEREL(182), TV_PAUSE(1), TV_RANDSETCMDLIST(17, 1310), TV_RANDSETCMDLIST(18, 5242), TV_RESTART};
const u32 monAnim0CSpinningCube[] = {
    TV_SETTEXTURE(16), TV_SETCOLOUR(48, 48, 128, 255, 30), TV_PAUSE(5), TV_SETTEXTURE(45), TV_PAUSE(5),
    TV_SETTEXTURE(46), TV_PAUSE(5), TV_SETTEXTURE(47), TV_PAUSE(5), TV_RESTART};
const u32 monAnim0DLocWeapArmed[] = {
    TV_SETCOLOUR(0, 0, 0, 255, 1), TV_SETCOLOUR(200, 200, 200, 255, 400), TV_SETTEXTURE(1), TV_PAUSE(680),
    TV_SETTEXTURE(2), TV_PAUSE(680), TV_SETTEXTURE(4), TV_PAUSE(180), TV_SETCOLOUR(128, 128, 50, 255, 1),
    TV_SETTEXTURE(4), TV_PAUSE(200), TV_RESTART};
const u32 monAnim0ERedTarget[] = {
    TV_SCALEABSX(1024, 1), TV_SCALEABSY(1024, 1), TV_SETCOLOUR(200, 20, 20, 255, 1), TV_SETTEXTURE(6),
    TV_PAUSE(600), TV_SETCOLOUR(200, 200, 200, 255, 5), TV_PAUSE(5), TV_SETCOLOUR(56, 56, 56, 255, 60),
    TV_SETTEXTURE(27), TV_SETCOLOUR(10, 10, 10, 255, 100), TV_PAUSE(400), TV_RESTART};
const u32 monAnim0FSatelliteTargeting[] = {
    TV_SETTEXTURE(7), TV_PAUSE(80), TV_SETTEXTURE(8), TV_PAUSE(80), TV_SETTEXTURE(9), TV_PAUSE(80),
    TV_SETTEXTURE(12), TV_PAUSE(80), TV_SETTEXTURE(13), TV_PAUSE(80), TV_PAUSE(80), TV_SETTEXTURE(25),
    TV_PAUSE(80), TV_SETTEXTURE(20), TV_PAUSE(80), TV_RESTART};
// The zoom shows an eighth of the picture (128/1024) around the point (0.63, 0.92). The way back
// ends at centre 512, which is 0.5, and full scale, so the next pass starts from the whole map.
// Its 720-tick scaling is covered by the pauses of 300 and 420.
const u32 monAnim10GlobalMap[] = {
    TV_SETTEXTURE(44), TV_SETCOLOUR(48, 128, 48, 255, 30), TV_SCROLLRELX(-1024, 1024), TV_PAUSE(1440),
    TV_SCROLLABSX(648, 360), TV_SCROLLABSY(938, 360), TV_SCALEABSX(128, 300), TV_SCALEABSY(128, 300),
    TV_SETCOLOUR(0, 0, 0, 255, 60), TV_PAUSE(60), TV_SETCOLOUR(128, 128, 128, 255, 10), TV_PAUSE(90),
    TV_SETCOLOUR(56, 200, 56, 255, 30), TV_PAUSE(30), TV_SETCOLOUR(128, 56, 56, 255, 60), TV_PAUSE(60),
    TV_SETCOLOUR(128, 128, 128, 255, 60), TV_PAUSE(60), TV_SCROLLABSX(512, 360), TV_SCROLLABSY(512, 360),
    TV_SCALEABSX(1024, 720), TV_SCALEABSY(1024, 720), TV_PAUSE(300), TV_SETTEXTURE(44), TV_PAUSE(420),
    TV_SETCOLOUR(0, 200, 0, 255, 30), TV_PAUSE(30), TV_SETCOLOUR(30, 56, 30, 255, 60), TV_PAUSE(60), TV_RESTART};
const u32 monAnim11PelnoYelling[] = {
    TV_SETCOLOUR(10, 150, 10, 255, 0), TV_SETTEXTURE(40), TV_PAUSE(5), TV_SETTEXTURE(41), TV_PAUSE(5),
    TV_SETTEXTURE(42), TV_PAUSE(5), TV_SETTEXTURE(43), TV_PAUSE(10), TV_SETTEXTURE(41), TV_PAUSE(5), TV_RESTART};
// The two scrolls, 612 and 412, add up to 1024, one whole picture, so each pass ends where it
// began.
const u32 monAnim12Skateboard[] = {
    TV_SETTEXTURE(36), TV_FLICKER, TV_FLICKER, TV_SCROLLRELX(612, 30), TV_SETTEXTURE(37), TV_FLICKER,
    TV_SETTEXTURE(38), TV_FLICKER, TV_SETTEXTURE(39), TV_FLICKER, TV_FLICKER, TV_FLICKER, TV_FLICKER,
    TV_SCROLLRELX(412, 40), TV_SETTEXTURE(38), TV_FLICKER, TV_FLICKER, TV_SETTEXTURE(37), TV_FLICKER,
    TV_FLICKER, TV_FLICKER, TV_FLICKER, TV_RESTART};
const u32 monAnim13PoliceGuy[] = {
    TV_SETCOLOUR(10, 120, 10, 255, 0), TV_SETTEXTURE(32), TV_PAUSE(5), TV_SETTEXTURE(33), TV_PAUSE(5),
    TV_SETTEXTURE(34), TV_PAUSE(5), TV_SETTEXTURE(35), TV_PAUSE(5), TV_RESTART};
// Alpha 0 makes the quad fully transparent, and as it is not 255 the translucent format is chosen.
const u32 monAnim14Off[] = {TV_SETTEXTURE(28), TV_SETCOLOUR(0, 128, 0, 0, 1), TV_PAUSE(5), TV_RESTART};
// Each draw is reached only if those before it failed, so the listed chances are not the final
// shares. The first script gets 10%, the second 9%, and the last takes what is left, about 28%.
const u32 monAnim15RandomSeven[] = {
    TV_RANDSETCMDLIST(1, 6553), TV_RANDSETCMDLIST(8, 6553), TV_RANDSETCMDLIST(5, 6553),
    TV_RANDSETCMDLIST(6, 6553), TV_RANDSETCMDLIST(7, 6553), TV_RANDSETCMDLIST(3, 13107),
    TV_RANDSETCMDLIST(4, 26214), TV_RANDSETCMDLIST(2, 65535), TV_RESTART};
// About 38% of passes take no jump and restart at once. There is no pause, so the new draws happen
// within the same frame.
const u32 monAnim16RandomFour[] = {
    TV_RANDSETCMDLIST(0, 1310), TV_RANDSETCMDLIST(5, 1310), TV_RANDSETCMDLIST(2, 1310),
    TV_RANDSETCMDLIST(9, 39321), TV_RESTART};
// Start of a cycle: a picture here, a tint through 23, an effect through 20, then 15 decides where
// to go next. All ten draws fail about 35% of the time; then the old picture stays for the pause
// and the draws are repeated.
const u32 monAnim17RandImageEffect[] = {
    TV_RANDSETCMDLIST(32, 6553), TV_RANDSETCMDLIST(33, 6553), TV_RANDSETCMDLIST(26, 6553),
    TV_RANDSETCMDLIST(27, 6553), TV_RANDSETCMDLIST(25, 6553), TV_RANDSETCMDLIST(29, 6553),
    TV_RANDSETCMDLIST(30, 6553), TV_RANDSETCMDLIST(28, 6553), TV_RANDSETCMDLIST(34, 6553),
    TV_RANDSETCMDLIST(31, 6553), TV_PAUSE(100), TV_RESTART};
const u32 monRandEffectChanceSHUTTLE1[] = {TV_RAND_EFFECT(17)};
const u32 monRandEffectChanceSHUTTLE2[] = {TV_RAND_EFFECT(18)};
const u32 monRandEffectChanceEARTHFULL1[] = {TV_RAND_EFFECT(19)};
const u32 monRandEffectChanceEARTHFULL2[] = {TV_RAND_EFFECT(20)};
const u32 monRandEffectChanceBLUESTARS[] = {TV_RAND_EFFECT(21)};
const u32 monRandEffectChanceGALAXY1[] = {TV_RAND_EFFECT(22)};
const u32 monRandEffectChanceGALAXY2[] = {TV_RAND_EFFECT(23)};
const u32 monRandEffectChanceEARTHTEXT[] = {TV_RAND_EFFECT(24)};
const u32 monRandEffectChanceTARGETEARTH[] = {TV_RAND_EFFECT(25)};
const u32 monRandEffectChanceGALAXY3[] = {TV_RAND_EFFECT(26)};
// Tries red, green and blue at about 10% each, otherwise light grey. All four end in script 20,
// whose opening pause lets the tint glide run.
const u32 monRandChanceScrollOrZoomRandRGBN[] = {
    TV_RANDSETCMDLIST(24, 6553), TV_RANDSETCMDLIST(22, 6553), TV_RANDSETCMDLIST(21, 6553),
    TV_SETCOLOUR(200, 200, 200, 255, 60), TV_SETCMDLIST(20)};
const u32 monRandChanceScrollOrZoomRed[] = {TV_SETCOLOUR(200, 50, 50, 255, 60), TV_SETCMDLIST(20)};
const u32 monRandChanceScrollOrZoomGreen[] = {TV_SETCOLOUR(50, 200, 50, 255, 60), TV_SETCMDLIST(20)};
const u32 monRandChanceScrollOrZoomBlue[] = {TV_SETCOLOUR(50, 50, 200, 255, 60), TV_SETCMDLIST(20)};
// One of five effects at about 10% each, taken in turn; about 59% of the time none is chosen and
// the picture stands still for 300 ticks.
const u32 monRandChanceScrollOrZoom[] = {
    TV_PAUSE(50), TV_RANDSETCMDLIST(10, 6553), TV_RANDSETCMDLIST(11, 6553), TV_RANDSETCMDLIST(12, 6553),
    TV_RANDSETCMDLIST(13, 6553), TV_RANDSETCMDLIST(14, 6553), TV_PAUSE(300), TV_SETCMDLIST(15)};
const u32 monAnim27RandomEffectScrollRight[] = {TV_SCROLLRELX(2048, 120), TV_PAUSE(120), TV_SETCMDLIST(15)};
// 8192 is eight picture heights, passed in 50 ticks here and in 200 by the next script. The pause
// is 200 in both.
const u32 monAnim28RandomEffectScrollUpFast[] = {TV_SCROLLRELY(8192, 50), TV_PAUSE(200), TV_SETCMDLIST(15)};
const u32 monAnim29RandomEffectScrollUp[] = {TV_SCROLLRELY(8192, 200), TV_PAUSE(200), TV_SETCMDLIST(15)};
// Zooms in to an eighth of the picture and back out. The return takes 720 ticks but the pause only
// 600; the glide carries on in the next script, because a jump changes only the script and its
// position.
const u32 monAnim2ARandEffectScrollZoom1[] = {
    TV_SCROLLABSX(648, 300), TV_SCROLLABSY(938, 300), TV_SCALEABSX(128, 200), TV_SCALEABSY(128, 200),
    TV_PAUSE(300), TV_SCROLLABSX(512, 50), TV_SCROLLABSY(512, 200), TV_SCALEABSX(1024, 720),
    TV_SCALEABSY(1024, 720), TV_PAUSE(600), TV_SETCMDLIST(15)};
const u32 monAnim2ARandEffectScrollZoom2[] = {
    TV_SCROLLABSX(800, 400), TV_SCROLLABSY(400, 400), TV_SCALEABSX(128, 200), TV_SCALEABSY(128, 200),
    TV_PAUSE(300), TV_SCROLLABSX(200, 200), TV_SCROLLABSY(400, 800), TV_SCALEABSX(512, 720),
    TV_SCALEABSY(512, 720), TV_PAUSE(800), TV_SCALEABSX(1024, 720), TV_SCALEABSY(1024, 720),
    TV_SCROLLABSX(512, 100), TV_SCROLLABSY(512, 60), TV_PAUSE(500), TV_SETCMDLIST(15)};
// About 10% go to a new tint, 18% to the flash and the other 72% to a new picture.
const u32 monAnim2CRandEffectWaitRoute[] = {
    TV_PAUSE(50), TV_RANDSETCMDLIST(23, 6553), TV_RANDSETCMDLIST(16, 13107), TV_SETCMDLIST(9)};
const u32 monAnim2DRandEffectFlash[] = {
    TV_PAUSE(50), TV_SETCOLOUR(255, 255, 255, 255, 10), TV_SETCOLOUR(0, 0, 0, 255, 5),
    TV_SETCOLOUR(255, 255, 255, 255, 10), TV_PAUSE(25), TV_SETCOLOUR(0, 0, 0, 255, 200), TV_PAUSE(500),
    TV_SETCMDLIST(9)};
const u32 monAnim2ERedBrightening[] = {TV_BRIGHTENING(220, 40, 40)};
const u32 monAnim2FGreenBrightening[] = {TV_BRIGHTENING(50, 200, 50)};
const u32 monAnim30GreySolid[] = {TV_SOLID(50, 50, 50)};
const u32 monAnim31RedSolid[] = {TV_SOLID(220, 40, 40)};
const u32 monAnim32GreenSolid[] = {TV_SOLID(50, 200, 50)};
// The yield keeps its place, so every later run stops on it at once and the colour stays until
// another script is set.
const u32 monAnim33BlackSolid[] = {TV_SETTEXTURE(0), TV_SETCOLOUR(0, 0, 0, 255, 0), TV_YIELD};
// Grows from one picture to four across in 20 ticks, then snaps back. It has no number in either
// table and is reached through g_InitialUnknownAnimController.
const u32 monAnim34[] = {
    TV_SCALEABSX(1024, 0), TV_SCALEABSY(1024, 0), TV_PAUSE(1), TV_SCALEABSX(4096, 20), TV_SCALEABSY(4096, 20),
    TV_PAUSE(20), TV_RESTART};
const u32 monAnim35Taser[] = {TV_SETTEXTURE(0), TV_SLIDE, TV_RESTART};
// clang-format on

#undef TV_STOPSCROLL
#undef TV_SCROLLRELX
#undef TV_SCROLLRELY
#undef TV_SCROLLABSX
#undef TV_SCROLLABSY
#undef TV_SCALEABSX
#undef TV_SCALEABSY
#undef TV_SETTEXTURE
#undef TV_PAUSE
#undef TV_SETCMDLIST
#undef TV_RANDSETCMDLIST
#undef TV_RESTART
#undef TV_YIELD
#undef TV_SETCOLOUR
#undef TV_ROTATEABS
#undef TV_ROTATEREL
#undef TV_SLIDE
#undef TV_FLICKER
#undef TV_RAND_EFFECT
#undef TV_SOLID
#undef TV_BRIGHTENING

namespace {

// The position is the number that setup files and AI lists use, so reordering changes what
// existing screens show. It does not match the chain table: monAnim05GreenTextUp is 5 here and 2
// there.
const u32* const s_scripts[kMonitorScriptCount] = {
    monAnim00Tolv,
    monAnim01DesktopsSatellite,
    monAnim02Astrological,
    monAnim03ThreeWavePattern,
    monAnim04WavePattern,
    monAnim05GreenTextUp,
    monAnim06RedTextDown,
    monAnim07GreenTextDown,
    monAnim08RedBarGraph,
    monAnim09BlueBarGraph,
    monAnim0AGreenBarGraph,
    monAnim0BRadar,
    monAnim0CSpinningCube,
    monAnim0DLocWeapArmed,
    monAnim0ERedTarget,
    monAnim0FSatelliteTargeting,
    monAnim10GlobalMap,
    monAnim11PelnoYelling,
    monAnim12Skateboard,
    monAnim13PoliceGuy,
    monAnim14Off,
    monAnim15RandomSeven,
    monAnim16RandomFour,
    monAnim17RandImageEffect,
    monRandEffectChanceSHUTTLE1,
    monRandEffectChanceSHUTTLE2,
    monRandEffectChanceEARTHFULL1,
    monRandEffectChanceEARTHFULL2,
    monRandEffectChanceBLUESTARS,
    monRandEffectChanceGALAXY1,
    monRandEffectChanceGALAXY2,
    monRandEffectChanceEARTHTEXT,
    monRandEffectChanceTARGETEARTH,
    monRandEffectChanceGALAXY3,
    monRandChanceScrollOrZoomRandRGBN,
    monRandChanceScrollOrZoomRed,
    monRandChanceScrollOrZoomGreen,
    monRandChanceScrollOrZoomBlue,
    monRandChanceScrollOrZoom,
    monAnim27RandomEffectScrollRight,
    monAnim28RandomEffectScrollUpFast,
    monAnim29RandomEffectScrollUp,
    monAnim2ARandEffectScrollZoom1,
    monAnim2ARandEffectScrollZoom2,
    monAnim2CRandEffectWaitRoute,
    monAnim2DRandEffectFlash,
    monAnim2ERedBrightening,
    monAnim2FGreenBrightening,
    monAnim30GreySolid,
    monAnim31RedSolid,
    monAnim32GreenSolid,
    monAnim33BlackSolid,
};

// The jump operands in the scripts are positions in this list. A new entry anywhere but at the end
// shifts them, so every TV_SETCMDLIST and TV_RANDSETCMDLIST number behind it would have to change
// as well.
const u32* const _PORT_monAnimPtrs[kMonitorChainCount] = {
    monAnim03ThreeWavePattern,
    monAnim04WavePattern,
    monAnim05GreenTextUp,
    monAnim06RedTextDown,
    monAnim07GreenTextDown,
    monAnim08RedBarGraph,
    monAnim09BlueBarGraph,
    monAnim0AGreenBarGraph,
    monAnim11PelnoYelling,
    monAnim17RandImageEffect,
    monAnim27RandomEffectScrollRight,
    monAnim28RandomEffectScrollUpFast,
    monAnim29RandomEffectScrollUp,
    monAnim2ARandEffectScrollZoom1,
    monAnim2ARandEffectScrollZoom2,
    monAnim2CRandEffectWaitRoute,
    monAnim2DRandEffectFlash,
    monAnimRadarSub1,
    monAnimRadarSub2,
    monAnimRadarSub3,
    monRandChanceScrollOrZoom,
    monRandChanceScrollOrZoomBlue,
    monRandChanceScrollOrZoomGreen,
    monRandChanceScrollOrZoomRandRGBN,
    monRandChanceScrollOrZoomRed,
    monRandEffectChanceBLUESTARS,
    monRandEffectChanceEARTHFULL1,
    monRandEffectChanceEARTHFULL2,
    monRandEffectChanceEARTHTEXT,
    monRandEffectChanceGALAXY1,
    monRandEffectChanceGALAXY2,
    monRandEffectChanceGALAXY3,
    monRandEffectChanceSHUTTLE1,
    monRandEffectChanceSHUTTLE2,
    monRandEffectChanceTARGETEARTH,
};

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kAngleUnit = kTwoPi / 65536.0f;
// Far more than any built-in script runs in one frame; a bad script cannot hang the frame.
constexpr s32 kMaxCommandsPerRun = 4096;
// tconfig holds either a picture number put there by a script or a real pointer. Values up to this
// one are read as numbers.
constexpr uintptr_t kMaxImageNumber = 99;

// The state of a screen at rest: the whole picture, in white, with no glide running. The pause
// must start at -1, since 0 or more means a pause is already under way. tconfig stays null, which
// reads as picture 0.
constexpr MonitorRecord initialScreen(const u32* script) {
    MonitorRecord m{};
    m.cmdlist = script;
    m.pause60 = -1;
    m.xscale = m.xscaleold = m.xscalenew = 1.0f;
    m.yscale = m.yscaleold = m.yscalenew = 1.0f;
    m.xmid = m.xmidold = m.xmidnew = 0.5f;
    m.ymid = m.ymidold = m.ymidnew = 0.5f;
    m.red = m.redold = m.rednew = 255;
    m.green = m.greenold = m.greennew = 255;
    m.blue = m.blueold = m.bluenew = 255;
    m.alpha = m.alphaold = m.alphanew = 255;
    m.colfrac = 1.0f;
    return m;
}

// A glide of no ticks keeps a finite rate and starts complete, so the next update lands it
// whatever the frame's ticks.
void startGlide(f32& value, f32& frac, f32& inc, f32& old, f32& target, f32 to, s32 ticks) {
    // The glide starts from the value on screen, so one that replaces a running glide goes on from
    // there without a jump.
    old = value;
    target = to;
    if (ticks > 0) {
        frac = 0.0f;
        // The rate is the share of the way covered per tick: 20 ticks give 0.05.
        inc = 1.0f / static_cast<f32>(ticks);
    } else {
        frac = 1.0f;
        inc = 1.0f;
    }
}

// The four channels share one fraction and one rate, so they arrive together; setting a new colour
// restarts all of them.
void startColourGlide(MonitorRecord* m, u32 colour, s32 ticks) {
    m->redold = m->red;
    m->greenold = m->green;
    m->blueold = m->blue;
    m->alphaold = m->alpha;
    m->rednew = static_cast<u8>(colour >> 24);
    m->greennew = static_cast<u8>(colour >> 16);
    m->bluenew = static_cast<u8>(colour >> 8);
    m->alphanew = static_cast<u8>(colour);
    if (ticks > 0) {
        m->colfrac = 0.0f;
        m->colinc = 1.0f / static_cast<f32>(ticks);
    } else {
        m->colfrac = 1.0f;
        m->colinc = 1.0f;
    }
}

// Progress first, then the value; false once the glide has landed (or none runs).
bool advance(f32& frac, f32& inc, f32 delta) {
    // Written this way round so that a NaN rate also counts as no glide.
    if (!(inc > 0.0f)) {
        return false;
    }
    if (frac < 1.0f) {
        frac += inc * delta;
    }
    if (frac >= 1.0f) {
        frac = 1.0f;
        // A zero rate is the mark of an idle glide. The value is left to the caller, which has to
        // set the exact target on this last step.
        inc = 0.0f;
        return false;
    }
    return true;
}

void glide(f32& value, f32& frac, f32& inc, f32 old, f32 target, f32 delta) {
    // This test must come before advance, whose false means both landed and idle. Without it, a
    // scroll halted by TVCMD_STOPSCROLL would jump to its old target instead of staying where it
    // stopped.
    if (!(inc > 0.0f)) {
        return;
    }
    if (advance(frac, inc, delta)) {
        value = old + (target - old) * frac;
    } else {
        value = target;
    }
}

u8 channel(u8 old, u8 target, f32 frac) {
    // The difference may be negative and is cut towards zero: from 255 to 0 at half way gives 255
    // - 127 = 128. The fraction is below 1 here, so the result stays between the two ends.
    return static_cast<u8>(old + static_cast<s32>(static_cast<f32>(target - old) * frac));
}

f32 wrapAngle(f32 a) {
    if (!std::isfinite(a)) {
        return 0.0f;
    }
    // fmod keeps the sign, hence the added turn. For a tiny negative angle that sum can round up
    // to a full turn, which the last line turns into 0.
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) {
        a += kTwoPi;
    }
    return a < kTwoPi ? a : 0.0f;
}

// Texture coordinates wrap as 16-bit words; a window scrolled far away stays defined.
s16 texCoord(f32 v) {
    // The range test comes first because converting a double outside s32 is undefined; NaN fails
    // it as well. After that only the low 16 bits are kept: 40000 becomes -25536.
    const f64 t = std::trunc(static_cast<f64>(v));
    if (!(t > -2147483648.0 && t < 2147483648.0)) {
        return 0;
    }
    return static_cast<s16>(static_cast<u16>(static_cast<u32>(static_cast<s32>(t))));
}

using gbi::hostAddr;

using gbi::put;

sImageTableEntry* pictureOf(const MonitorRecord* m) {
    // Undoes the number stored by TVCMD_SETTEXTURE. An image set through
    // save_img_index_to_obj_ani_slot is a real address above the limit and is returned as it is.
    const uintptr_t t = reinterpret_cast<uintptr_t>(m->tconfig);
    if (t > kMaxImageNumber) {
        return m->tconfig;
    }
    // The table is the cartridge's; without it, past it or on an empty row (texture 0) the
    // screen draws untextured, and no load of texture 0 is tried every frame.
    if (monitorimages == nullptr || t >= static_cast<uintptr_t>(kMonitorImageCount) ||
        monitorimages[t].index == 0) {
        return nullptr;
    }
    return &monitorimages[t];
}

constexpr u64 kBranch = 0x06010000u;
constexpr u64 kSetGeometry = 0xB7000000u;
constexpr u64 kGeometryBit = 0x00002000u;
constexpr u64 kModelViewLoad = 0x01020040u;
constexpr u64 kSegment4 = 0xBC001006u;
constexpr u64 kVertexLoad4 = 0x04300040u;
// Address 0 within segment 4, which the kSegment4 command has just pointed at this screen's
// vertices.
constexpr u64 kSegment4Start = 0x04000000u;
constexpr u64 kTwoTriangles = 0xB1000032u;
constexpr u64 kTrianglesQuad = 0x00002010u;
constexpr u64 kEndList = 0xB8000000u;
constexpr u32 kScreenTile = 2;
constexpr s32 kTranslucentFormat = 2;

} // namespace

const MonitorRecord g_InitialMonitorAnimController = initialScreen(monAnim00Tolv);
const MonitorRecord g_InitialUnknownAnimController = initialScreen(monAnim34);
const MonitorRecord g_InitialTaserAnimController = initialScreen(monAnim35Taser);
// Running a script changes its record, so the const records above remain as starting states and
// these two are working copies.
MonitorRecord g_MonitorAnimController = g_InitialMonitorAnimController;
MonitorRecord g_UnknownAnimController = g_InitialUnknownAnimController;

const u32* monitorScript(s32 n) {
    return n >= 0 && n < kMonitorScriptCount ? s_scripts[n] : nullptr;
}

// A null result ends up in cmdlist, where monitorRunScript takes it as the end: the screen keeps
// its last state.
const u32* monitorChainScript(s32 n) {
    return n >= 0 && n < kMonitorChainCount ? _PORT_monAnimPtrs[n] : nullptr;
}

void monitorSetImageByNum(MonitorRecord* screen, s32 n) {
    if (screen == nullptr) {
        return;
    }
    const u32* script = monitorScript(n);
    if (script == nullptr) {
        // The number comes from a setup file or an AI list.
        sysLogPrintf(LOG_WARNING, "monitor: script %d is not in the table; showing script 0", n);
        script = s_scripts[0];
    }
    // Only the script and the position change. Picture, colour, running glides and a pending pause
    // carry over into the new script.
    screen->cmdlist = script;
    screen->offset = 0;
}

// Unlike monitorSetImageByNum this does not check the screen, so it must not be null.
void save_ptr_monitor_ani_code_to_obj_ani_slot(MonitorRecord* screen, const u32* script) {
    screen->cmdlist = script;
    screen->offset = 0;
}

void save_img_index_to_obj_ani_slot(MonitorRecord* screen, sImageTableEntry* image) {
    // Holds until the script's next TVCMD_SETTEXTURE overwrites it.
    screen->tconfig = image;
}

// Runs as many commands as it can in one call; a pause, a yield, an unknown word or a null script
// ends it. The position is kept in offset, counted in words from the start of the script.
void monitorRunScript(MonitorRecord* m) {
    for (s32 n = 0; m->cmdlist != nullptr && n < kMaxCommandsPerRun; n++) {
        const u32* c = m->cmdlist + m->offset;
        // Operands are read only by the commands that have them.
        auto a = [c] { return static_cast<s32>(c[1]); };
        switch (c[0]) {
        case TVCMD_STOPSCROLL:
            // Clearing the rate leaves the window where it is, part way to its target.
            m->xmidinc = 0.0f;
            m->ymidinc = 0.0f;
            m->offset += 1;
            break;
        case TVCMD_SCROLLRELX:
            // The distance counts from the present position, not from the target of a glide still
            // running.
            startGlide(m->xmid, m->xmidfrac, m->xmidinc, m->xmidold, m->xmidnew, m->xmid + a() / 1024.0f,
                       static_cast<s32>(c[2]));
            m->offset += 3;
            break;
        case TVCMD_SCROLLRELY:
            startGlide(m->ymid, m->ymidfrac, m->ymidinc, m->ymidold, m->ymidnew, m->ymid + a() / 1024.0f,
                       static_cast<s32>(c[2]));
            m->offset += 3;
            break;
        case TVCMD_SCROLLABSX:
            startGlide(m->xmid, m->xmidfrac, m->xmidinc, m->xmidold, m->xmidnew, a() / 1024.0f,
                       static_cast<s32>(c[2]));
            m->offset += 3;
            break;
        case TVCMD_SCROLLABSY:
            startGlide(m->ymid, m->ymidfrac, m->ymidinc, m->ymidold, m->ymidnew, a() / 1024.0f,
                       static_cast<s32>(c[2]));
            m->offset += 3;
            break;
        case TVCMD_SCALEABSX:
            startGlide(m->xscale, m->xscalefrac, m->xscaleinc, m->xscaleold, m->xscalenew, a() / 1024.0f,
                       static_cast<s32>(c[2]));
            m->offset += 3;
            break;
        case TVCMD_SCALEABSY:
            startGlide(m->yscale, m->yscalefrac, m->yscaleinc, m->yscaleold, m->yscalenew, a() / 1024.0f,
                       static_cast<s32>(c[2]));
            m->offset += 3;
            break;
        case TVCMD_SETTEXTURE:
            // Only the number is stored, in the pointer field; pictureOf looks it up when the
            // screen is drawn.
            m->tconfig = reinterpret_cast<sImageTableEntry*>(static_cast<uintptr_t>(c[1]));
            m->offset += 2;
            break;
        case TVCMD_PAUSE:
            // A negative count means that no pause is pending. The first visit stores the length
            // and stops; the offset stays on this command, so later runs come back here to count
            // down.
            if (m->pause60 < 0) {
                m->pause60 = static_cast<s16>(std::clamp(a(), 0, 0x7FFF));
                return;
            }
            m->pause60 = static_cast<s16>(std::max(m->pause60 - g_ClockTimer, -0x8000));
            // Zero still waits. With one tick a frame, a pause of 2 stores 2, then counts 1, 0 and
            // -1, and the script goes on at -1. The count is left negative, so the next pause
            // starts afresh.
            if (m->pause60 >= 0) {
                return;
            }
            m->offset += 2;
            break;
        case TVCMD_SETCMDLIST:
            m->cmdlist = monitorChainScript(a());
            m->offset = 0;
            break;
        case TVCMD_RANDSETCMDLIST:
            // The upper half of the draw runs from 0 to 65,535, so 65535 as a chance fails for one
            // value only, and 0 would not be taken at all.
            if ((randomGetNext() >> 16) < c[2]) {
                m->cmdlist = monitorChainScript(a());
                m->offset = 0;
            } else {
                m->offset += 3;
            }
            break;
        case TVCMD_RESTART:
            m->offset = 0;
            break;
        case TVCMD_YIELD:
            return;
        case TVCMD_SETCOLOUR:
            startColourGlide(m, c[1], static_cast<s32>(c[2]));
            m->offset += 3;
            break;
        case TVCMD_ROTATEABS:
            m->rot = wrapAngle(a() * kAngleUnit);
            m->offset += 2;
            break;
        case TVCMD_ROTATEREL:
            // Scaled by the ticks of the frame in which it runs. Wrapping keeps the angle within
            // one turn, so it does not lose precision as it adds up.
            m->rot = wrapAngle(m->rot + a() * g_JP_GlobalTimerDelta * kAngleUnit);
            m->offset += 2;
            break;
        default:
            return; // no script holds such a word: stay on it
        }
    }
}

void monitorUpdateGlides(MonitorRecord* m) {
    // Glides follow g_JP_GlobalTimerDelta while pauses count g_ClockTimer.
    const f32 d = g_JP_GlobalTimerDelta;
    glide(m->xscale, m->xscalefrac, m->xscaleinc, m->xscaleold, m->xscalenew, d);
    glide(m->yscale, m->yscalefrac, m->yscaleinc, m->yscaleold, m->yscalenew, d);
    glide(m->xmid, m->xmidfrac, m->xmidinc, m->xmidold, m->xmidnew, d);
    glide(m->ymid, m->ymidfrac, m->ymidinc, m->ymidold, m->ymidnew, d);
    // The same test as in glide, made here because all four channels hang on one fraction.
    if (m->colinc > 0.0f) {
        if (advance(m->colfrac, m->colinc, d)) {
            m->red = channel(m->redold, m->rednew, m->colfrac);
            m->green = channel(m->greenold, m->greennew, m->colfrac);
            m->blue = channel(m->blueold, m->bluenew, m->colfrac);
            m->alpha = channel(m->alphaold, m->alphanew, m->colfrac);
        } else {
            // The exact targets are copied on landing, so the cut-off fractions of the steps
            // before leave no error.
            m->red = m->rednew;
            m->green = m->greennew;
            m->blue = m->bluenew;
            m->alpha = m->alphanew;
        }
    }
}

Gfx_le* process_monitor_animation_microcode(Model* model, ModelNode* node, MonitorRecord* screen, Gfx_le* gdl,
                                            s32 depthMode, s32 opaqueFormat) {
    // A node of another kind is turned away before the script runs, so that screen does not
    // advance at all.
    if (model == nullptr || node == nullptr || screen == nullptr || gdl == nullptr || node->Data == nullptr ||
        modelNodeKind(node) != MODELNODE_OPCODE_DLCOLLISION) {
        return gdl;
    }
    // Script first, so a glide it starts already moves in this frame and one of no ticks lands at
    // once. Each call counts a full frame of time, so a screen drawn twice in a frame would run at
    // double speed.
    monitorRunScript(screen);
    monitorUpdateGlides(screen);

    const ModelRoData_DisplayList_CollisionRecord& r = node->Data->DisplayListCollision;
    auto* rw = static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(model, node));
    // Comes after the script and the glides, so a screen that cannot be drawn still keeps its
    // time.
    if (r.Vertices == nullptr || r.numVertices < 4 || rw == nullptr || model->render_pos == nullptr) {
        return gdl;
    }
    auto* v = static_cast<Vertex*>(dynAllocateVertices(4));
    if (v == nullptr) {
        return gdl;
    }
    // Works on a copy, so the model's own vertices stay as loaded; coordinates and colours are
    // then written over it.
    std::memcpy(v, r.Vertices, 4 * sizeof(Vertex));
    kelmpropsScreenQuad(model->obj, node, v);

    sImageTableEntry* image = pictureOf(screen);
    // Texture coordinates count 32 to a texel. Without a picture both sizes are 0 and every corner
    // gets coordinate 0.
    const f32 width = image != nullptr ? image->width * 32.0f : 0.0f;
    const f32 height = image != nullptr ? image->height * 32.0f : 0.0f;
    const f32 hx = screen->xscale * 0.5f;
    const f32 hy = screen->yscale * 0.5f;
    for (s32 k = 0; k < 4; k++) {
        f32 u, t;
        if (screen->rot == 0.0f) {
            // Signs for the corners in the model's vertex order. With scale 1 and centre 0.5, u is
            // 1 or 0, so a picture 32 texels wide gets s 1024 or 0.
            constexpr f32 su[4] = {1.0f, -1.0f, -1.0f, 1.0f};
            constexpr f32 sv[4] = {1.0f, 1.0f, -1.0f, -1.0f};
            u = screen->xmid + su[k] * hx;
            t = screen->ymid + sv[k] * hy;
        } else {
            // Turns the window over the picture rather than the screen itself. The corners lie a
            // quarter turn apart, and 1.4142 is the distance from centre to corner of a square
            // with half-side 1.
            const f32 a = screen->rot + k * (kTwoPi / 4.0f);
            u = screen->xmid + 1.4142f * hx * std::cos(a);
            t = screen->ymid + 1.4142f * hy * std::sin(a);
        }
        v[k].s = texCoord(u * width);
        v[k].t = texCoord(t * height);
        v[k].r = screen->red;
        v[k].g = screen->green;
        v[k].b = screen->blue;
        v[k].a = screen->alpha;
    }

    // The first command is left open and the quad's list starts behind it. The main list will jump
    // over the quad, which is drawn only when the node's list, set below, is called.
    Gfx_le* branch = gdl;
    Gfx_le* p = gdl + 1;
    Gfx_le* start = p;
    p = put(p, kSetGeometry, kGeometryBit);
    // Anything short of full alpha takes the translucent format, whatever opaque format the caller
    // asked for.
    texSelect(&p, image, screen->alpha == 255 ? opaqueFormat : kTranslucentFormat, depthMode, kScreenTile);
    p = put(p, kModelViewLoad, hostAddr(model->render_pos));
    p = put(p, kSegment4, hostAddr(v));
    p = put(p, kVertexLoad4, kSegment4Start);
    p = put(p, kTwoTriangles, kTrianglesQuad);
    p = put(p, kEndList, 0);
    // Filled in last, because the place to jump to is known only once texSelect has added its
    // commands.
    put(branch, kBranch, hostAddr(p));
    // Points the node at the vertices and list made by this call in place of the model's own.
    rw->Vertices = v;
    rw->gdl = hostAddr(start);
    // The caller must carry on from here; writing at the old position would overwrite the branch.
    return p;
}

// Returns 0 when the node is one of the console's screens and 1 for everything else, missing data
// included. The screens are the first switches of the model: with the four-screen skeleton
// Switches[3] gives 0 and Switches[4] gives 1.
s32 sub_GAME_7F04B590(ModelFileHeader* header, ModelNode* node) {
    if (header == nullptr || node == nullptr || header->Switches == nullptr) {
        return 1;
    }
    s32 screens = 0;
    if (header->Skeleton == &skeleton_console_one_screen) {
        screens = 1;
    } else if (header->Skeleton == &skeleton_console_four_screen) {
        screens = 4;
    }
    // A model may list fewer switches than its skeleton has screens, so both limits apply.
    for (s32 i = 0; i < screens && i < header->numSwitches; i++) {
        if (header->Switches[i] == node) {
            return 0;
        }
    }
    return 1;
}

// Walks the active props from the tail through prev, and every beam drawn extends the same list.
Gfx_le* weaponRenderTracers(Gfx_le* gdl) {
    const s32 self = get_cur_playernum();
    for (PropRecord* prop = g_ActivePropsTail; prop != nullptr; prop = prop->prev) {
        // Both beams are passed on each time; no test is made here of whether they are in use.
        if (prop->type == PROP_TYPE_CHR && prop->chr != nullptr) {
            gdl = sub_GAME_7F061E18(gdl, &prop->chr->beams[0], 1);
            gdl = sub_GAME_7F061E18(gdl, &prop->chr->beams[1], 1);
        } else if (prop->type == PROP_TYPE_OBJ && prop->obj != nullptr &&
                   prop->obj->header.type == PROPDEF_AUTOGUN) {
            // The cast holds only because the object's type was checked just before. An autogun
            // keeps its beam through a pointer that may be null, while characters hold theirs in
            // the record.
            auto* gun = reinterpret_cast<AutogunRecord*>(prop->obj);
            if (gun->beam != nullptr) {
                gdl = sub_GAME_7F061E18(gdl, reinterpret_cast<BeamRecord*>(gun->beam), 1);
            }
        } else if (prop->type == PROP_TYPE_VIEWER && prop->chr != nullptr &&
                   getPlayerPointerIndex(prop) != self) {
            // Other players' beams are drawn like those of characters. The player whose view this
            // is was left out by the test above.
            gdl = sub_GAME_7F061E18(gdl, &prop->chr->beams[0], 1);
            gdl = sub_GAME_7F061E18(gdl, &prop->chr->beams[1], 1);
        }
    }
    return gdl;
}
