// The door trace: with QF_AUDIOTRACE set, "audiotrace.log" gets the header once, a stop line and
// an "open0" line naming a free slot, and an orphan line when both slots are busy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "audio/sfx.h"
#include "game/prop/door_sound.h"
#include "game/prop/objects.h"
#include "tempdir.h"

namespace {

// Set before anything reads it: the trace switch is read once per process.
const bool kTraceOn = setenv("QF_AUDIOTRACE", "1", 1) == 0;

TEST(DoorSoundTrace, HeaderStopOpenAndOrphanLines) {
    ASSERT_TRUE(kTraceOn);
    tst::TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    DoorRecord d{};
    d.doorOpenSound = 3;
    doorPlayOpenSound0(&d);
    ALSoundState a{}, b{};
    d.openSoundState = &a;
    d.closeSoundState = &b;
    doorPlayOpenSound1(&d);
    const std::string log = tst::readFile(dir.file("audiotrace.log"));
    ASSERT_EQ(chdir(old), 0);

    char door[32];
    std::snprintf(door, sizeof door, "%p", static_cast<void*>(&d));
    char slots[128];
    std::snprintf(slots, sizeof slots, "openSlot=%p(play=0) closeSlot=%p(play=0)", static_cast<void*>(&a),
                  static_cast<void*>(&b));
    const std::string header =
        "[DOORSND] sizeof(DoorRecord)=0x128 openSoundState@0x110 closeSoundState@0x118\n";
    EXPECT_EQ(log.rfind(header, 0), 0u) << log;
    EXPECT_EQ(log.find(header, 1), std::string::npos) << "the header is written once";
    const std::string empty = "openSlot=(nil)(play=-1) closeSlot=(nil)(play=-1)";
    EXPECT_NE(
        log.find(std::string("[DOORSND] stop-sounds    door=") + door + " " + empty + " sound=3 owned\n"),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find(std::string("[DOORSND] open0          door=") + door + " " + empty + " sound=3 owned\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("[DOORSND] open1          door=") + door + " " + slots +
                       " sound=3 ORPHAN-both-slots-busy\n"),
              std::string::npos)
        << log;
}

} // namespace
