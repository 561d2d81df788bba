#include "stage9_setup.h"

#include "setup_builder.h"

namespace synth {

std::string synthStage9SetupFile() {
    tst::SetupFileBuilder b;
    // File units: world x 0.5393143, as the stand tiles.
    b.pad({{0, 0, 0}, "p1c"});
    b.pad({{10, 0, 130}, "p2d"});
    b.waypoint(0, {1}, 0);
    b.waypoint(1, {0}, 0);
    b.group({}, {0, 1});
    b.intro({0, 0, 0, 9}); // spawn on pad 0 (demo slot 0), then the end record
    b.padNames = false;
    return b.bytes();
}

} // namespace synth
