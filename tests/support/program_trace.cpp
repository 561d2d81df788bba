/*
 * Prepares the data folder for runs of a synthetic program and turns what such a run leaves behind
 * into values a test can compare. The prepare functions create the folder and share one routine
 * that builds the cartridge and its sidecars. The trace readers scan text for a marker and parse
 * the numbers after it, skipping matches that do not parse. The picture readers bring screenshots
 * and frame dumps to the same headerless RGB layout, which countNear takes, and give an empty
 * string for unusable input.
 */
#include "program_trace.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "audio_cart.h"
#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "synth_front.h"
#include "tempdir.h"
#include "tex_encoder.h"

namespace tst {

bool placeSynthCartridgeWithAudio(const std::string& dataDir, char country, const std::string& region,
                                  bool images) {
    CartridgeBuilder cart(country);
    placeSynthFonts(cart, country);
    // Failure here returns before anything is written to dataDir. The sidecars at the end are
    // likewise written only once the cartridge has been.
    if (!cart.placeSynthFiles()) {
        return false;
    }
    placeAudioData(cart, country == kCartPal);
    if (images) {
        placeSynthImages(cart, country);
    }
    return cart.write(dataDir + "/tamro." + region + ".z64") && writeEmptySidecars(dataDir, region);
}

bool prepareSynthWithAudio(const std::string& dataDir, const SynthProgram& program) {
    std::error_code ec;
    // A folder that already exists is no error, and the error code form reports file system
    // failures without throwing.
    std::filesystem::create_directories(dataDir, ec);
    return placeSynthCartridgeWithAudio(dataDir, program.country, program.region);
}

bool prepareSynthWithAudioAndImages(const std::string& dataDir, const SynthProgram& program) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    return placeSynthCartridgeWithAudio(dataDir, program.country, program.region, true);
}

std::vector<int> playedEffects(const std::string& trace) {
    std::vector<int> out;
    const std::string key = "sndPlaySfx: t=";
    // Finds each marker, then the first soundIndex= after it. A line "sndPlaySfx: t=12
    // soundIndex=45" adds 45.
    for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1)) {
        const size_t p = trace.find("soundIndex=", at);
        int n = 0;
        if (p != std::string::npos && std::sscanf(trace.c_str() + p, "soundIndex=%d", &n) == 1) {
            out.push_back(n);
        }
    }
    return out;
}

std::vector<ProbePos> probePositions(const std::string& err) {
    std::vector<ProbePos> out;
    for (size_t at = err.find("D1057: "); at != std::string::npos; at = err.find("D1057: ", at + 1)) {
        const size_t p = err.find(" pos=(", at);
        ProbePos v{};
        // All three coordinates must parse for the position to count, so a cut-off line adds no
        // half-filled entry.
        if (p != std::string::npos &&
            std::sscanf(err.c_str() + p, " pos=(%f,%f,%f)", &v.x, &v.y, &v.z) == 3) {
            out.push_back(v);
        }
    }
    return out;
}

size_t occurrences(const std::string& s, const std::string& key) {
    size_t n = 0;
    // Moves on by one character only, so overlapping matches count too: "aa" stands twice in
    // "aaa".
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + 1)) {
        n++;
    }
    return n;
}

std::vector<DvmLine> dvmLines(const std::string& err) {
    std::vector<DvmLine> out;
    const std::string key = "[DVM] hand=";
    for (size_t at = err.find(key); at != std::string::npos; at = err.find(key, at + 1)) {
        DvmLine l{};
        // The ammo field is looked up separately, so other fields may stand between it and the
        // drawn flag. The line is kept only if all four numbers parse.
        const size_t ammo = err.find(" ammo=", at);
        if (std::sscanf(err.c_str() + at, "[DVM] hand=%d item=%d 87F=%d", &l.hand, &l.item, &l.drawn) == 3 &&
            ammo != std::string::npos && std::sscanf(err.c_str() + ammo, " ammo=%d", &l.ammo) == 1) {
            out.push_back(l);
        }
    }
    return out;
}

namespace {

bool near(const unsigned char* px, int r, int g, int b) {
    // The bytes are promoted to int before the subtraction, so differences may be negative. A
    // distance of exactly 40 still matches.
    return std::abs(px[0] - r) <= 40 && std::abs(px[1] - g) <= 40 && std::abs(px[2] - b) <= 40;
}

} // namespace

ShotCount countNear(const std::string& rgb, int r, int g, int b) {
    ShotCount c;
    // Too little data, such as the empty string of a failed read, gives zero counts and no read
    // past the end.
    if (rgb.size() < static_cast<size_t>(kShotW * kShotH * 3)) {
        return c;
    }
    for (int y = 0; y < kShotH; y++) {
        for (int x = 0; x < kShotW; x++) {
            if (near(reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * kShotW + x), r, g, b)) {
                // The two regions do not overlap: lower right needs x >= 160 and y >= 120, upper
                // half y < 120. A match at x = 10, y = 130 adds to neither.
                c.lowerRight += x >= kShotW / 2 && y >= kShotH / 2 ? 1 : 0;
                c.upperHalf += y < kShotH / 2 ? 1 : 0;
            }
        }
    }
    return c;
}

std::string shotRgb(const std::string& png) {
    if (!fileExists(png)) {
        return {};
    }
    // The "rgb:-" target puts bare pixels on standard output, three bytes each at depth 8, so the
    // captured output is the picture itself.
    const ProcessResult px = runProcess({"/usr/bin/convert", png, "-depth", "8", "rgb:-"}, {});
    return px.exitCode == 0 ? px.out : std::string();
}

std::string runShotRgb(const std::string& runDir, const std::string& keepAs) {
    const std::string png = runDir + "/screenshots/shot_000.png";
    if (const char* keep = std::getenv("TAMRO_KEEP_SHOTS"); keep != nullptr && !keepAs.empty()) {
        // Copied before the size check, so a picture of the wrong size is kept for inspection as
        // well. A failed copy does not affect the result.
        runProcess({"/bin/cp", png, std::string(keep) + "/" + keepAs}, {});
    }
    std::string rgb = shotRgb(png);
    return rgb.size() == static_cast<size_t>(kShotW * kShotH * 3) ? rgb : std::string();
}

std::string pcDumpName(int frame) {
    char name[40];
    std::snprintf(name, sizeof name, "ppm/frame_%06d.ppm", frame);
    return name;
}

std::string ppmRgb(const std::string& ppm) {
    const std::string header = "P6\n" + std::to_string(kShotW) + " " + std::to_string(kShotH) + "\n255\n";
    // The total must match exactly: 15 header bytes and 320 * 240 * 3 = 230400 pixel bytes, 230415
    // together. A text shorter than the header already fails the comparison.
    if (ppm.compare(0, header.size(), header) != 0 ||
        ppm.size() != header.size() + static_cast<size_t>(kShotW * kShotH * 3)) {
        return {};
    }
    return ppm.substr(header.size());
}

std::string pcDumpRgb(const std::string& dir, int frame) {
    std::string bytes;
    return readWhole(dir + "/" + pcDumpName(frame), bytes) ? ppmRgb(bytes) : std::string();
}

} // namespace tst
