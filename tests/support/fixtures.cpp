/*
 * Puts process-wide program state (working folder, mapped cartridge, memory banks, kernel clock)
 * into a known condition for a test. A DataFolder comes first and must outlive the MappedCartridge
 * that writes its image there, because romdataInit is given no path. Destructors put back the
 * working folder, cartridge mapping and clock, while console memory stays mapped for the life of
 * the process.
 */
#include "fixtures.h"

#include <unistd.h>

#include <filesystem>

#include "base/system_testhooks.h"
#include "cart/romdata.h"
#include "core/memp.h"
#include "core/token.h"
#include "kernel/dram.h"
#include "kernel/kernel_testhooks.h"
#include "kernel/tlbmanage.h"
#include "sidecar_builder.h"

namespace tst {

DataFolder::DataFolder() : oldCwd_(std::filesystem::current_path().string()) {
    std::filesystem::create_directories(dir_.file("data"));
    std::filesystem::create_directories(dir_.file("exe"));
    sysTestSetExeDir(dir_.file("exe").c_str());
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
}

// Runs before `dir_` is destroyed, so the process has already left the temporary folder by then.
DataFolder::~DataFolder() {
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
}

// 7 is odd, so 256 consecutive bytes all differ before the pattern repeats: 3, 10, 17, and byte 37
// wraps from 262 to 6.
uint8_t patternByte(uint32_t i) {
    return static_cast<uint8_t>(i * 7 + 3);
}

std::string pattern(uint32_t len) {
    std::string s(len, '\0');
    for (uint32_t i = 0; i < len; i++) {
        s[i] = static_cast<char>(patternByte(i));
    }
    return s;
}

MappedCartridge::MappedCartridge(const DataFolder& folder,
                                 const std::function<void(CartridgeBuilder&)>& place, char country) {
    CartridgeBuilder b(country);
    if (place) {
        place(b);
    }
    // Any country other than PAL gets the Japanese file names.
    const char* region = country == kCartPal ? "pal-final" : "jpn-final";
    const char* name = country == kCartPal ? "tamro.pal-final.z64" : "tamro.jpn-final.z64";
    EXPECT_TRUE(b.write(folder.data(name)));
    // Empty sidecars unless the test wrote its own.
    if (!std::filesystem::exists(folder.data(std::string("pcmodels-") + region)) &&
        !std::filesystem::exists(folder.data(std::string("pccg-") + region))) {
        EXPECT_TRUE(writeEmptySidecars(folder.data(""), region));
    }
    image = b.image();
    EXPECT_EQ(romdataInit(), 0) << romdataUserError();
}

MappedCartridge::~MappedCartridge() {
    romdataDestroy();
}

void mapConsoleMemory() {
    static bool mapped = false;
    if (!mapped) {
        dramReserve();
        mapped = true;
    }
}

void setUpMemoryBanks(const char* tokens) {
    constexpr u32 kAreaStart = 0x70050000;
    mapConsoleMemory();
    tokenSetString(tokens);
    mempCheckMemflagTokens(kAreaStart, tlbmanageGetTlbAllocatedBlock() - kAreaStart);
    mempResetBank(MEMPOOL_PERMANENT);
    mempResetBank(MEMPOOL_STAGE);
}

namespace {
// File-scope state, shared by all FakeClock objects, because the kernel hooks are plain functions.
std::atomic<uint64_t> s_now{0};
std::atomic<uint64_t> s_longestWait{0};

u64 fakeNow() {
    return s_now.load();
}

// Returns at once instead of sleeping. From 1000000, waits of 500 and 2000 leave the clock at
// 1002500 and the longest wait at 2000.
void fakeWait(u64 us) {
    if (us > s_longestWait.load()) {
        s_longestWait.store(us);
    }
    s_now.fetch_add(us);
}
} // namespace

// The counters are set before the hooks go in, so the kernel's first reading is already `startUs`.
FakeClock::FakeClock(uint64_t startUs) {
    s_now.store(startUs);
    s_longestWait.store(0);
    kernelTestSetClock(fakeNow, fakeWait);
}

FakeClock::~FakeClock() {
    kernelTestSetClock(nullptr, nullptr);
}

uint64_t FakeClock::now() {
    return s_now.load();
}

void FakeClock::advance(uint64_t us) {
    s_now.fetch_add(us);
}

void FakeClock::set(uint64_t us) {
    s_now.store(us);
}

uint64_t FakeClock::longestWait() {
    return s_longestWait.load();
}

} // namespace tst
