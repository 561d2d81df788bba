// Stand-in for the monitor screens: the default controllers only (no scripts yet, so the
// default screen runs none).
#include "game/prop/monitor.h"

#include "game/stage/standin_trace.h"

namespace {
constexpr MonitorRecord initialController() {
    MonitorRecord m{};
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
} // namespace

const MonitorRecord g_InitialMonitorAnimController = initialController();
const u8 g_InitialUnknownAnimController[112] = {};
MonitorRecord g_MonitorAnimController = {};
u8 g_UnknownAnimController[112] = {};

u32 monAnim33BlackSolid[4] = {};

void monitorSetImageByNum(MonitorRecord* /*monitor*/, s32 image) {
    standinNoteArg("monitorSetImageByNum", image);
}
