// Texture decoding and PNG writing raced against the reference libraries in the same run.
// BM_KelmDxtDecode/18, /19, /20: kltexDecode of a tiled 1024 x 1024 DXT1, DXT3 or DXT5 texture
// against libsquish's DecompressImage of the same blocks in linear order. BM_KelmPngWrite: a
// 1024 x 1024 RGBA image through our writer against libpng's at level 6, filter none. Counter
// "ratio": our time over the library's (goals: DXT at most 1.0, PNG at most 1.2).
#include <benchmark/benchmark.h>
#include <png.h>
#include <squish.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tooltime.h"
#include "base/pngwrite.h"
#include "caff_builder.h"
#include "kelm/kelmtex.h"

namespace {

constexpr int kSide = 1024;

// Random blocks: every index and both DXT1 and DXT5 modes come up.
std::string randomBlocks(size_t n, size_t bpb, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n * bpb, '\0');
    for (char& c : s) {
        c = char(rng() & 0xFF);
    }
    return s;
}

void BM_KelmDxtDecode(benchmark::State& state) {
    const int fmt = int(state.range(0));
    const size_t bpb = fmt == KLTEX_DXT1 ? 8 : 16;
    const int blocks = kSide / 4;
    const std::string linear = randomBlocks(size_t(blocks) * blocks, bpb, unsigned(fmt));
    const std::string tiled = tst::tile(linear, blocks, blocks, int(bpb));
    const int flags = fmt == KLTEX_DXT1 ? squish::kDxt1 : fmt == KLTEX_DXT3 ? squish::kDxt3 : squish::kDxt5;
    std::vector<squish::u8> ref(size_t(kSide) * kSide * 4);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        double t0 = benchtool::nowSeconds();
        u8* img =
            kltexDecode(reinterpret_cast<const u8*>(tiled.data()), tiled.size(), fmt, kSide, kSide, 0, 1);
        benchmark::DoNotOptimize(img);
        ours += benchtool::nowSeconds() - t0;
        std::free(img);
        t0 = benchtool::nowSeconds();
        squish::DecompressImage(ref.data(), kSide, kSide, linear.data(), flags);
        benchmark::DoNotOptimize(ref.data());
        theirs += benchtool::nowSeconds() - t0;
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_KelmDxtDecode)->Arg(18)->Arg(19)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

bool libpngWrite(const std::string& path, const std::vector<u8>& rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < kSide; y++) {
        png_write_row(png, rgba.data() + size_t(y) * kSide * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

void BM_KelmPngWrite(benchmark::State& state) {
    // A decoded texture's kind of content: smooth areas with noise, some alpha.
    std::vector<u8> rgba(size_t(kSide) * kSide * 4);
    std::mt19937 rng(3);
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            u8* p = &rgba[(size_t(y) * kSide + x) * 4];
            p[0] = u8(x / 4 + (rng() & 7));
            p[1] = u8(y / 4 + (rng() & 7));
            p[2] = u8((x ^ y) / 8);
            p[3] = u8(x < 512 ? 255 : 200 + (rng() & 15));
        }
    }
    const std::string dir =
        std::filesystem::temp_directory_path() / ("kelmtex_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        double t0 = benchtool::nowSeconds();
        if (!pngWriteRgba((dir + "/ours.png").c_str(), rgba.data(), kSide, kSide)) {
            state.SkipWithError("our write failed");
            break;
        }
        ours += benchtool::nowSeconds() - t0;
        t0 = benchtool::nowSeconds();
        if (!libpngWrite(dir + "/theirs.png", rgba)) {
            state.SkipWithError("libpng write failed");
            break;
        }
        theirs += benchtool::nowSeconds() - t0;
    }
    std::filesystem::remove_all(dir);
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_KelmPngWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
