#pragma once
// What the end-to-end tests read back from a synthetic program's run: the effects of its audio
// trace, the player positions of its probe lines, and the data folder those runs start from.
#include <string>
#include <vector>

namespace tst {

// The synthetic cartridge with the game's audio data (audio_cart.h) and empty sidecars in
// dataDir, as "tamro.<region>.z64".
bool placeSynthCartridgeWithAudio(const std::string& dataDir, char country, const std::string& region);

// The effect numbers of an audio trace's sndPlaySfx lines, in order: one line per effect played
// (the bank dump line before it names the same effect and is skipped).
std::vector<int> playedEffects(const std::string& trace);

struct ProbePos {
    float x, y, z;
};

// The pos=(x,y,z) of every D1057 probe line in a run's standard error, in order.
std::vector<ProbePos> probePositions(const std::string& err);

} // namespace tst
