// Texture decoding at stage load: one 32 x 32 entry with four levels per format and method
// (formats 0-8 of the own encoding with each method 0-9, formats 9-12 of the zlib type),
// against a memcpy of the same output bytes in the same run. Reports bytes per second, the
// time of one entry beside its budget (`budget_us`: a stage loads a few hundred textures, and
// one loaded during play must not cost a frame), the share of half the budget (the margin the
// figure must keep on this machine: `half_budget_us`) and `ratio`, decode time over memcpy
// time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"
#include "tex_encoder.h"

namespace {

constexpr double kBudgetUs = 40.0;

std::string entryFor(int format, int method) {
    const tst::TexImage img = tst::texPattern(format, 32, 32, static_cast<uint32_t>(format) + 1);
    if (format >= 9) {
        std::vector<uint16_t> palette;
        const int colours = (format == tst::kTexCI4Rgba || format == tst::kTexCI4Ia) ? 16 : 256;
        for (int i = 0; i < colours; i++) {
            palette.push_back(static_cast<uint16_t>(i * 251)); // sorted by key for the nearest search
        }
        return tst::encodeZlibEntry(format, palette, {img}, false, 4);
    }
    return tst::encodeOwnEntry({{img, method, method % 8}}, false, 4);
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
    const int method = static_cast<int>(state.range(1));
    const std::string entry = entryFor(format, method);
    u8* data;
    if (decodeOnce(entry, &data) <= 0) {
        state.SkipWithError("the entry does not decode");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration decodeTime{}, copyTime{};
    int64_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const s32 n = decodeOnce(entry, &data);
        const auto t1 = Clock::now();
        memcpy(s_copy, data, static_cast<size_t>(n));
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        decodeTime += t1 - t0;
        copyTime += t2 - t1;
        bytes += n;
    }
    state.SetBytesProcessed(bytes);
    const double entryUs = std::chrono::duration<double, std::micro>(decodeTime).count() /
                           static_cast<double>(state.iterations());
    state.counters["entry_us"] = entryUs;
    state.counters["budget_us"] = kBudgetUs;
    state.counters["share_of_budget_pct"] = 100.0 * entryUs / kBudgetUs;
    state.counters["half_budget_us"] = kBudgetUs / 2;
    state.counters["share_of_half_budget_pct"] = 200.0 * entryUs / kBudgetUs;
    state.counters["ratio"] =
        copyTime.count() > 0 ? static_cast<double>(decodeTime.count()) / static_cast<double>(copyTime.count())
                             : 0.0;
}

void decodeArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"format", "method"});
    for (int format = 0; format <= 8; format++) {
        for (int method = 0; method <= 9; method++) {
            b->Args({format, method});
        }
    }
    for (int format = 9; format <= 12; format++) {
        b->Args({format, 0}); // the zlib type has no methods
    }
}
BENCHMARK(BM_TexDecode)->Apply(decodeArgs);

// One Huffman tree alone: `symbols` weights of the shape the kit's encoder writes for a
// colour table whose colours each occur once (every weight equal, the case richest in ties),
// read and built with no codes after them. Reports the time of one merge and the tree's share
// of the 40 us an entry may take.
void BM_HuffmanTree(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    tst::BitWriter w;
    for (int i = 0; i < symbols; i++) {
        w.put(2, 8);
    }
    w.padToByte();
    std::string bits = w.bytes();
    u8* src = reinterpret_cast<u8*>(bits.data());
    u8 out[2];
    texClearFailure();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        texSetBitstring(src);
        texInflateHuffman(out, 0, symbols);
        benchmark::ClobberMemory();
    }
    const double treeUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["budget_us"] = kBudgetUs;
    state.counters["share_of_budget_pct"] = 100.0 * treeUs / kBudgetUs;
    if (texDecodeFailed() != nullptr) {
        state.SkipWithError(texDecodeFailed());
    }
    state.counters["per_merge"] =
        benchmark::Counter(static_cast<double>(symbols - 1),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HuffmanTree)->ArgName("symbols")->Arg(256)->Arg(1024)->Arg(2048);

// The four trees of method 3's 32 x 32 RGBA32 entry alone: the weights the kit's encoder
// writes for each channel plane of the pattern (unused levels weigh 0, so ties abound), read
// and built with no codes after them. Reports the time of one merge and the four trees'
// share of the 40 us the whole entry may take.
void BM_HuffmanTreesOfPlanes(benchmark::State& state) {
    const tst::TexImage img = tst::texPattern(tst::kTexRGBA32, 32, 32, 1);
    std::vector<std::string> tables;
    for (int channel = 0; channel < 4; channel++) {
        std::vector<uint32_t> plane;
        for (uint32_t t : img.texels) {
            plane.push_back((t >> (24 - 8 * channel)) & 0xFF);
        }
        tst::BitWriter w;
        tst::putHuffman(w, 256, plane);
        w.padToByte();
        tables.push_back(w.bytes());
    }
    u8 out[2];
    texClearFailure();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (std::string& t : tables) {
            texSetBitstring(reinterpret_cast<u8*>(t.data()));
            texInflateHuffman(out, 0, 256);
        }
        benchmark::ClobberMemory();
    }
    const double treesUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["budget_us"] = kBudgetUs;
    state.counters["share_of_budget_pct"] = 100.0 * treesUs / kBudgetUs;
    if (texDecodeFailed() != nullptr) {
        state.SkipWithError(texDecodeFailed());
    }
    state.counters["per_merge"] = benchmark::Counter(
        4.0 * 255, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HuffmanTreesOfPlanes);

} // namespace
