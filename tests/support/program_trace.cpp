#include "program_trace.h"

#include <cstdio>

#include "audio_cart.h"
#include "cartridge.h"
#include "sidecar_builder.h"
#include "synth_front.h"

namespace tst {

bool placeSynthCartridgeWithAudio(const std::string& dataDir, char country, const std::string& region) {
    CartridgeBuilder cart(country);
    placeSynthFonts(cart, country);
    if (!cart.placeSynthFiles()) {
        return false;
    }
    placeAudioData(cart, country == kCartPal);
    return cart.write(dataDir + "/tamro." + region + ".z64") && writeEmptySidecars(dataDir, region);
}

std::vector<int> playedEffects(const std::string& trace) {
    std::vector<int> out;
    const std::string key = "sndPlaySfx: t=";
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
        if (p != std::string::npos &&
            std::sscanf(err.c_str() + p, " pos=(%f,%f,%f)", &v.x, &v.y, &v.z) == 3) {
            out.push_back(v);
        }
    }
    return out;
}

} // namespace tst
