#pragma once
// Fixtures many tests share: a data folder to run in, a mapped cartridge with a known
// pattern, console memory with its banks, a fake kernel clock, and captured standard error.
// They call the program's code, so only test programs (which link it) use them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cartridge.h"
#include "tempdir.h"

namespace tst {

// A fresh folder made the working folder, with "data" in it (where "$S/" resolves) and "exe"
// standing for the program's folder ("$E/"). The old working folder comes back at the end.
class DataFolder {
  public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& rel) const { return dir_.file(rel); }
    std::string data(const std::string& rel) const { return dir_.file("data/" + rel); }
    std::string exe(const std::string& rel) const { return dir_.file("exe/" + rel); }

  private:
    TempDir dir_;
    std::string oldCwd_;
};

// Byte i of the pattern tests place on cartridges: it changes every byte, so a read from the
// wrong place or of the wrong length shows.
uint8_t patternByte(uint32_t i);
std::string pattern(uint32_t len);

// A cartridge of `country` written as the region's image into `folder`'s data folder (with
// empty sidecars unless the test wrote its own), after `place` has put its files on it, then
// mapped at the cartridge base.
// `image` keeps the bytes as built, for expected values. Unmapped at the end.
class MappedCartridge {
  public:
    MappedCartridge(const DataFolder& folder, const std::function<void(CartridgeBuilder&)>& place,
                    char country = kCartJpn);
    ~MappedCartridge();
    MappedCartridge(const MappedCartridge&) = delete;
    MappedCartridge& operator=(const MappedCartridge&) = delete;

    std::string image;
};

// Console memory mapped, once per process.
void mapConsoleMemory();

// Console memory mapped (once per process), the banks laid out by the argument `tokens`
// over the area the game gives them, and the stage and permanent banks reset.
void setUpMemoryBanks(const char* tokens = "");

// The kernel's clock replaced by a counter that only waits advance (and `advance`).
class FakeClock {
  public:
    explicit FakeClock(uint64_t startUs = 1000000);
    ~FakeClock();
    static uint64_t now();
    static void advance(uint64_t us);
    static void set(uint64_t us);
    // The longest single wait asked for since the clock was installed.
    static uint64_t longestWait();
};

// Each of `lines` in `text`, in order, each after the previous one.
inline void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t found = text.find(l, at);
        EXPECT_NE(found, std::string::npos) << "missing after offset " << at << ": " << l << "\n" << text;
        if (found == std::string::npos) {
            return;
        }
        at = found + l.size();
    }
}

// What standard error received while `f` ran.
template <class F> std::string stderrOf(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

} // namespace tst
