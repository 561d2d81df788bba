// 2,000 glyphs of the synthetic menu font drawn into a display list (BM_TextRender) and
// measured (BM_TextMeasure). Reports `tick_share`, the time of one pass over a 60 Hz tick
// (the goal is below 0.01), and `ratio`, that time over writing as many display-list commands
// with a plain loop in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/vi.h"
#include "font_builder.h"
#include "game/menu/text.h"
#include "synth_front.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickNs = 1e9 / 60.0;
constexpr int kGlyphs = 2000;

tst::LoadedFont& menuFont() {
    static tst::LoadedFont f([] {
        const std::string rom = tst::synthFontBytes(1);
        return std::vector<u8>(rom.begin(), rom.end());
    }());
    return f;
}

// 2,000 glyphs in 50 lines of 40, spaces between words.
std::string benchText() {
    std::string s;
    int glyphs = 0;
    while (glyphs < kGlyphs) {
        for (int i = 0; i < 40 && glyphs < kGlyphs; i++, glyphs++) {
            s += static_cast<char>('A' + (glyphs * 7) % 26);
            if (i % 6 == 5) {
                s += ' ';
            }
        }
        s += '\n';
    }
    return s;
}

// The reference: as many commands written one by one as the text produced.
double referenceNs(size_t commands, std::vector<Gfx_le>& buf) {
    const auto t0 = Clock::now();
    for (size_t i = 0; i < commands; i++) {
        buf[i].w0 = 0xE4000000u | static_cast<u32>(i);
        buf[i].w1 = i;
    }
    benchmark::ClobberMemory();
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

void BM_TextRender(benchmark::State& state) {
    viSetXY(1000, 1000); // room for all 50 lines: every glyph is loaded and drawn
    tst::LoadedFont& f = menuFont();
    const std::string text = benchText();
    std::vector<Gfx_le> dl(kGlyphs * 16 + 64);
    double textNs = 0, refNs = 0;
    size_t commands = 0;
    for (auto _ : state) {
        s32 x = 0, y = 0;
        const auto t0 = Clock::now();
        Gfx_le* end =
            textRender(dl.data(), &x, &y, text.c_str(), f.chars(), f.get(), 0xFFFFFFFF, 1023, 1023, 0, 0);
        benchmark::DoNotOptimize(end);
        const auto t1 = Clock::now();
        textNs += static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
        commands = static_cast<size_t>(end - dl.data());
        refNs += referenceNs(commands, dl);
    }
    const double n = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["tick_share"] = textNs / n / kTickNs;
    state.counters["ratio"] = refNs > 0 ? textNs / refNs : 0.0;
}
BENCHMARK(BM_TextRender);

void BM_TextMeasure(benchmark::State& state) {
    tst::LoadedFont& f = menuFont();
    const std::string text = benchText();
    std::vector<Gfx_le> buf(kGlyphs * 12);
    double textNs = 0, refNs = 0;
    for (auto _ : state) {
        s32 h = 0, w = 0;
        const auto t0 = Clock::now();
        textMeasure(&h, &w, text.c_str(), f.chars(), f.get(), 0);
        benchmark::DoNotOptimize(w);
        benchmark::DoNotOptimize(h);
        const auto t1 = Clock::now();
        textNs += static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
        refNs += referenceNs(kGlyphs, buf);
    }
    const double n = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    state.counters["tick_share"] = textNs / n / kTickNs;
    state.counters["ratio"] = refNs > 0 ? textNs / refNs : 0.0;
}
BENCHMARK(BM_TextMeasure);

} // namespace
