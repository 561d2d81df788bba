// Texture decoding at stage load: each format's 32 x 32 entries with four levels (formats 0-8
// once per method 0-9), against a memcpy of the same output bytes in the same run. Reports
// bytes per second and `ratio`, decode time over memcpy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"
#include "tex_encoder.h"

namespace {

std::vector<std::string> entriesFor(int format) {
    std::vector<std::string> entries;
    const tst::TexImage img = tst::texPattern(format, 32, 32, static_cast<uint32_t>(format) + 1);
    if (format >= 9) {
        std::vector<uint16_t> palette;
        const int colours = (format == tst::kTexCI4Rgba || format == tst::kTexCI4Ia) ? 16 : 256;
        for (int i = 0; i < colours; i++) {
            palette.push_back(static_cast<uint16_t>(i * 251)); // sorted by key for the nearest search
        }
        entries.push_back(tst::encodeZlibEntry(format, palette, {img}, false, 4));
        return entries;
    }
    for (int method = 0; method <= 9; method++) {
        entries.push_back(tst::encodeOwnEntry({{img, method, method % 8}}, false, 4));
    }
    return entries;
}

alignas(16) u8 s_pool[64 * 1024];
alignas(16) u8 s_copy[64 * 1024];

// One decode as texLoad makes it: number header, record at the top, then the decoder.
s32 decodeOnce(const std::string& entry, u8** data) {
    texpool pool;
    texInitPool(&pool, s_pool, sizeof s_pool);
    pool.leftpos += 8;
    pool.rightpos--;
    pool.rightpos->numword = 1;
    pool.rightpos->data = pool.leftpos;
    *data = pool.leftpos;
    u8* src = reinterpret_cast<u8*>(const_cast<char*>(entry.data()));
    texSetSourceEnd(src + entry.size());
    return (src[0] & 0x40) ? texInflateZlib(src + 1, pool.leftpos, src[0] >> 7, src[0] & 0x3F, &pool)
                           : texInflateNonZlib(src + 1, pool.leftpos, src[0] >> 7, src[0] & 0x3F, &pool);
}

void BM_TexDecode(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    const std::vector<std::string> entries = entriesFor(format);
    std::vector<s32> sizes;
    for (const std::string& e : entries) {
        u8* data;
        sizes.push_back(decodeOnce(e, &data));
        if (sizes.back() <= 0) {
            state.SkipWithError("an entry does not decode");
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration decodeTime{}, copyTime{};
    int64_t bytes = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < entries.size(); i++) {
            u8* data;
            const auto t0 = Clock::now();
            const s32 n = decodeOnce(entries[i], &data);
            const auto t1 = Clock::now();
            memcpy(s_copy, data, static_cast<size_t>(n));
            benchmark::ClobberMemory();
            const auto t2 = Clock::now();
            decodeTime += t1 - t0;
            copyTime += t2 - t1;
            bytes += n;
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["ratio"] =
        copyTime.count() > 0 ? static_cast<double>(decodeTime.count()) / static_cast<double>(copyTime.count())
                             : 0.0;
}
BENCHMARK(BM_TexDecode)->DenseRange(0, 12)->ArgName("format");

} // namespace
