#pragma once
// What the end-to-end tests read back from a synthetic program's run: the effects of its audio
// trace, the player positions of its probe lines, its screenshots and frame dumps, and the data
// folder those runs start from.
#include <cstddef>
#include <string>
#include <vector>

#include "sidecar_builder.h"

namespace tst {

// The synthetic cartridge with the game's audio data (audio_cart.h) and empty sidecars in
// dataDir, as "tamro.<region>.z64".
bool placeSynthCartridgeWithAudio(const std::string& dataDir, char country, const std::string& region,
                                  bool images = false);
// The same as runSynthPrograms' prepare step: makes the data folder and places it there.
bool prepareSynthWithAudio(const std::string& dataDir, const SynthProgram& program);
// The same with the twin's textures and global image table too (placeSynthImages).
bool prepareSynthWithAudioAndImages(const std::string& dataDir, const SynthProgram& program);

// The effect numbers of an audio trace's sndPlaySfx lines, in order: one line per effect played
// (the bank dump line before it names the same effect and is skipped).
std::vector<int> playedEffects(const std::string& trace);

struct ProbePos {
    float x, y, z;
};

// The pos=(x,y,z) of every D1057 probe line in a run's standard error, in order.
std::vector<ProbePos> probePositions(const std::string& err);

// How many times key stands in s.
size_t occurrences(const std::string& s, const std::string& key);

// One "[DVM] hand=" line of the gun trace (QF_DVM): the hand, its item, the drawn flag and the
// magazine's rounds.
struct DvmLine {
    int hand, item, drawn, ammo;
};
std::vector<DvmLine> dvmLines(const std::string& err);

// A screenshot of a 320x240 window (QF_WINRECT "0,0,320,240") read back as 8-bit RGB, and the
// pixels within 40 of a colour on every channel in its lower right quarter and its upper half.
constexpr int kShotW = 320, kShotH = 240;
struct ShotCount {
    int lowerRight = 0, upperHalf = 0;
};
ShotCount countNear(const std::string& rgb, int r, int g, int b);
// A picture read back as 8-bit RGB by an outside tool; empty when it cannot be read.
std::string shotRgb(const std::string& png);
// The first screenshot of the run whose folder is `runDir` ("screenshots/shot_000.png") read
// back so, empty unless it is of the screenshot's size (kShotW x kShotH); with `keepAs` given
// and TAMRO_KEEP_SHOTS naming a folder, the picture is also copied there under that name.
std::string runShotRgb(const std::string& runDir, const std::string& keepAs = {});

// A frame dump (QF_PCDUMP): its file's name in a run's folder ("ppm/frame_000300.ppm"), the
// pixels of a binary PPM of the screenshot's size ("P6\n320 240\n255\n", top row first) as
// 8-bit RGB (empty for anything else: another header or size, a short or long file), and the
// dump of `frame` in the folder `dir` read back so (empty when there is none).
std::string pcDumpName(int frame);
std::string ppmRgb(const std::string& ppm);
std::string pcDumpRgb(const std::string& dir, int frame);

} // namespace tst
