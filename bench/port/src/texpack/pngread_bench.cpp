// Decoding the same PNG files (RGBA, palette, interlaced RGBA; 1024 × 1024, written by
// ImageMagick) with pngDecode and with libpng in one run. Counter "ratio": our time over
// libpng's (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../tooltime.h"
#include "texpack/pngread.h"

namespace {

// Makes three PNG files through ImageMagick, holds their bytes in memory and decodes each with
// pngDecode and with libpng, so no disk reading falls inside the timed part. The benchmark's
// argument picks the file, and all are made the first time one is asked for. Both decoders work on
// the same bytes within an iteration, and their seconds are summed apart for the ratio.
struct File {
    std::string bytes;
    bool ok = false;
};

// Runs convert through a shell, as the command relies on shell quoting and escaped parentheses,
// then reads the result back whole. ok stays false if the tool fails or the file cannot be opened
// or is empty.
File make(const char* name, const char* options) {
    File f;
    const std::string out = benchtool::scratch() + "/" + name + ".png";
    const std::string cmd =
        "convert -size 1024x1024 plasma:fractal -seed 7 \\( -size 1024x1024 gradient: \\) "
        "-compose CopyOpacity -composite -depth 8 " +
        std::string(options) + " '" + out + "'";
    if (benchtool::runToolSeconds({"/bin/sh", "-c", cmd}) < 0) {
        return f;
    }
    FILE* fp = fopen(out.c_str(), "rb");
    if (fp == nullptr) {
        return f;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) {
        f.bytes.append(buf, n);
    }
    fclose(fp);
    f.ok = !f.bytes.empty();
    return f;
}

const File& input(int kind) {
    // kind indexes this array unchecked, so it must be 0, 1 or 2, matching the Arg values at the
    // registration.
    static File files[3] = {
        make("rgba", "-define png:color-type=6"),
        make("palette", "-colors 200 -define png:format=png8"),
        make("interlaced", "-define png:color-type=6 -interlace PNG"),
    };
    return files[kind];
}

bool libpngDecode(const std::string& bytes, std::vector<u8>& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
        return false;
    }
    // Must be set before the size is computed, since PNG_IMAGE_SIZE depends on it. It makes libpng
    // expand palette files to four bytes a pixel too: 1024 x 1024 x 4 is 4 MiB.
    img.format = PNG_FORMAT_RGBA;
    out.resize(PNG_IMAGE_SIZE(img));
    return png_image_finish_read(&img, nullptr, out.data(), 0, nullptr) != 0;
}

void BM_PngDecode(benchmark::State& state) {
    const File& f = input(static_cast<int>(state.range(0)));
    if (!f.ok) {
        state.SkipWithError("could not make the file with ImageMagick");
        return;
    }
    double tOurs = 0, tTheirs = 0;
    // Lives across iterations, so after the first one the resize in libpngDecode finds the size
    // already right.
    std::vector<u8> theirs;
    for (auto _ : state) {
        double t0 = benchtool::nowSeconds();
        s32 w = 0, h = 0;
        u8* px = pngDecode(reinterpret_cast<const u8*>(f.bytes.data()), static_cast<u32>(f.bytes.size()),
                           "bench", &w, &h);
        // Read before the null check and the free, so tOurs holds the decode alone.
        tOurs += benchtool::nowSeconds() - t0;
        if (px == nullptr) {
            state.SkipWithError("pngDecode refused the file");
            return;
        }
        benchmark::DoNotOptimize(px);
        free(px);
        // libpng's turn is kept out of the benchmark's own reported time and measured by hand
        // instead.
        state.PauseTiming();
        t0 = benchtool::nowSeconds();
        const bool ok = libpngDecode(f.bytes, theirs);
        tTheirs += benchtool::nowSeconds() - t0;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("libpng refused the file");
            return;
        }
    }
    state.counters["ratio"] = tTheirs > 0 ? tOurs / tTheirs : 0;
    state.counters["ratio_goal"] = 1.5; // at most
}
BENCHMARK(BM_PngDecode)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"rgba_palette_interlaced"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

} // namespace
