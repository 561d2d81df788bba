// One options-overlay list (BM_OverlayEmit): the GAME page at HUD scale 75 (17 rows) with a
// drop-down list open and every text drawn in a font of even glyphs. Reports `commands`, `tick_share`, the
// time of one emit over a 60 Hz tick (the goal is below 0.01, as 240 Hz presentation asks four lists a tick),
// and `ratio`, that time over writing as many commands with a plain loop in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "base/config.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/menu/text.h"
#include "options/options_draw.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_rows.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickNs = 1e9 / 60.0;

void env75(OverlayDrawEnv* e) {
    static unsigned long long now = 0;
    now += 4167;
    *e = OverlayDrawEnv{75, 320, 240, 16.0f / 9.0f, now / 1000, now, 0, 0, 0};
}

// A font of 94 solid glyphs 6 units wide and 10 high, as body and readout font, so every text
// of the page is drawn.
void loadEvenFont() {
    alignas(16) static font f{};
    static u8 pixels[8 * 10];
    for (u8& p : pixels) {
        p = 0xFF;
    }
    for (int k = 0; k < FONT_GLYPHS; k++) {
        f.chars[k] = fontchar{33 + k, 0, 10, 6, 0, 0, pixels};
    }
    ptrFontZurichBold = ptrFontBankGothic = &f;
    ptrFontZurichBoldChars = ptrFontBankGothicChars = f.chars;
}

double referenceNs(int commands, std::vector<Gfx_le>& buf) {
    const auto t0 = Clock::now();
    for (int i = 0; i < commands; i++) {
        buf[static_cast<size_t>(i)].w0 = 0xF6000000u | static_cast<u32>(i);
        buf[static_cast<size_t>(i)].w1 = static_cast<u64>(i) * 3;
    }
    benchmark::DoNotOptimize(buf.data());
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

void BM_OverlayEmit(benchmark::State& state) {
    configSetValue("Game.HudScale", 75);
    viSetXY(320, 240);
    loadEvenFont();
    current_menu = MENU_RUN_STAGE;
    overlayInit();
    optionsOverlaySetDrawEnv(env75);
    optionsOverlayToggle();
    ov::ovLock();
    overlayOpenHeader(optionsRowFind("__HdrGame"));
    ddOpen(optionsRowFind("Video.CrosshairStyle"));
    if (ov::s_ddRow < 0) {
        ddOpen(ov::s_visIdx[1]);
    }
    ov::ovUnlock();
    benchmark::DoNotOptimize(optionsOverlayEmit());
    const int commands = optionsOverlayLastCommandCount();
    double emitNs = 0;
    long n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(optionsOverlayEmit());
        emitNs += static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
        n++;
    }
    std::vector<Gfx_le> buf(static_cast<size_t>(commands) + 1);
    double refNs = 0;
    for (int k = 0; k < 16; k++) {
        refNs += referenceNs(commands, buf);
    }
    refNs /= 16;
    const double perEmit = n > 0 ? emitNs / static_cast<double>(n) : 0;
    state.counters["commands"] = commands;
    state.counters["tick_share"] = perEmit / kTickNs;
    state.counters["ratio"] = refNs > 0 ? perEmit / refNs : 0;
    ov::ovLock();
    ddConfirm(-1);
    ov::ovUnlock();
    optionsOverlayToggle();
    optionsOverlaySetDrawEnv(nullptr);
}
BENCHMARK(BM_OverlayEmit);

} // namespace
