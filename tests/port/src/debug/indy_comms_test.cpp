// The development-host link on the PC: packets are well formed, every request is answered
// as absent, and host commands never run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debug/indy_comms.h"
#include "tempdir.h"

using ::testing::HasSubstr;

namespace {

// Runs the callable with stderr captured and returns what it logged. Captures cannot be nested, so
// the callable must not start one of its own.
template <typename F> std::string logOf(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// The host calls take a plain char pointer. Literals are passed through here, so the callee must
// not write to the text.
char* name(const char* s) {
    return const_cast<char*>(s);
}

TEST(IndyComms, PacketSizesPerType) {
    // The index is the packet type. A header of 20 bytes plus a 256-byte name gives 276, and one
    // extra word makes the 280 of type 7.
    const u32 sizes[] = {20, 20, 20, 276, 24, 276, 28, 280, 32, 276, 24, 1044, 24, 288, 24, 288, 32};
    for (u32 t = 0; t < INDY_TYPE_COUNT; t++) {
        EXPECT_EQ(indycmdPacketSize(t), sizes[t]) << t;
    }
    EXPECT_EQ(indycmdPacketSize(INDY_TYPE_COUNT), 0u);
}

TEST(IndyComms, PacketsCarryTheirHeaderTextAndWords) {
    alignas(8) u8 buf[INDY_SEND_MAX];
    // The filler value reveals writes past the end of the packet.
    memset(buf, 0xEE, sizeof buf);
    // 300 characters exceed the name field, so the cut is exercised.
    const std::string longName(300, 'n');
    const u32 limit = 0x400000;
    ASSERT_EQ(indycmdBuild(buf, sizeof buf, INDY_SENDFILELOAD, longName.c_str(), &limit, 1), 280u);
    indy_resource_entry_header h;
    memcpy(&h, buf, sizeof h);
    EXPECT_EQ(h.resourceID, 0x9ABF1623u);
    EXPECT_EQ(h.type, 7u);
    EXPECT_EQ(h.size, 280u);
    // The name is cut to 255 bytes and terminated in the buffer's last byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 20), std::string(255, 'n'));
    EXPECT_EQ(buf[20 + 255], 0);
    u32 word;
    // The word follows the header and the name field: 20 + 256 = 276.
    memcpy(&word, buf + 276, 4);
    EXPECT_EQ(word, 0x400000u);
    EXPECT_EQ(buf[280], 0xEE); // nothing past the packet

    EXPECT_EQ(indyrescmdCheck(buf, INDY_SENDFILELOAD), 1);
    EXPECT_EQ(indyrescmdCheck(buf, INDY_SENDDUMP), 0);
    // Flipping one bit of the identifier must make the check fail even though the type still
    // matches.
    h.resourceID ^= 1;
    memcpy(buf, &h, sizeof h);
    EXPECT_EQ(indyrescmdCheck(buf, INDY_SENDFILELOAD), 0);

    // A buffer too small for the packet, and an unknown type: nothing built.
    EXPECT_EQ(indycmdBuild(buf, 279, INDY_SENDFILELOAD, "x", nullptr, 0), 0u);
    EXPECT_EQ(indycmdBuild(buf, sizeof buf, 17, nullptr, nullptr, 0), 0u);
}

// The requests are made before and after the link is brought up, and the answers must be the same.
// The unlinked pass has to come first, because nothing in the loop takes the link down again.
TEST(IndyComms, EveryRequestIsAnsweredAsAbsent) {
    for (bool up : {false, true}) {
        SCOPED_TRACE(up ? "link up" : "before the link is up");
        if (up) {
            indycommInit();
            EXPECT_EQ(indycommLinkUp(), 1);
        }
        // The size keeps this value when the file is absent, so a caller must test the returned
        // pointer before using it.
        s32 size = 1234;
        EXPECT_EQ(indycommHostCheckFileExists(name("ramrom/demo1.bin"), &size), nullptr);
        EXPECT_EQ(size, 1234);

        // Some of these calls would fill the buffer and others would read from it. Comparing it
        // with a copy shows that none of them changed it.
        std::vector<u8> target(64, 0xA5);
        const std::vector<u8> before = target;
        indycommHostLoadFile(name("Lsome.bin"), target.data());
        indycommHostRamRomLoad(name("ramrom/demo1.bin"), target.data(), 64);
        indycommHostSendDump(name("dump.bin"), target.data(), 64);
        indycommHostSaveFile(name("grab.rgb"), 64, target.data());
        indycommHostinit();
        indycommHost7F0D0124();
        EXPECT_EQ(target, before);
    }
}

// The command would create a marker file if it reached a shell, so the file's absence proves that
// it did not run. It is sent both before and after the link is initialised.
TEST(IndyComms, HostCommandsNeverRun) {
    tst::TempDir dir;
    const std::string marker = dir.file("ran");
    const std::string cmd = "touch " + marker;
    std::string log = logOf([&] {
        EXPECT_EQ(indycommHostSendCmd(reinterpret_cast<u8*>(const_cast<char*>(cmd.c_str()))), nullptr);
        indycommInit();
        EXPECT_EQ(indycommHostSendCmd(reinterpret_cast<u8*>(const_cast<char*>(cmd.c_str()))), nullptr);
        indycommHostCloseConnection();
    });
    EXPECT_FALSE(tst::fileExists(marker));
    // The match stops after "touch " because the path that follows depends on the temporary
    // directory.
    EXPECT_THAT(log, HasSubstr("indycomm: no development host; host command not run: touch "));
    EXPECT_THAT(log, HasSubstr("indycomm: no development host; nothing to close"));
}

} // namespace
