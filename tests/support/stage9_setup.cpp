#include "stage9_setup.h"

#include "setup_builder.h"

namespace synth {

std::string synthStage9SetupFile(const std::vector<SynthAiList>& ailists) {
    tst::SetupFileBuilder b;
    // File units: world x 0.5393143, as the stand tiles.
    b.pad({{0, 0, 0}, "p1c"});
    b.pad({{10, 0, 130}, "p2d"});
    b.waypoint(0, {1}, 0);
    b.waypoint(1, {0}, 0);
    b.group({}, {0, 1});
    b.intro({0, 0, 0, 9}); // spawn on pad 0 (demo slot 0), then the end record
    b.padNames = false;
    std::vector<SynthAiList> lists; // the kit's own lists would go here
    for (const SynthAiList& a : ailists) {
        bool replaced = false;
        for (SynthAiList& k : lists) {
            if (k.id == a.id) {
                k.bytes = a.bytes;
                replaced = true;
            }
        }
        if (!replaced) {
            lists.push_back(a);
        }
    }
    for (const SynthAiList& a : lists) {
        b.aiList(a.bytes, a.id);
    }
    return b.bytes();
}

} // namespace synth
