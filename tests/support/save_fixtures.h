#pragma once
// Save images and foreign save files built from the save formats, for tests of the save
// backing. The checksums here are the kit's own transcription of the rules (checked against
// known answers in support_kit), independent of the program's code.
#include <cstdint>
#include <string>

namespace tst {

constexpr size_t kSaveFileBytes = 2048;

// The current checksums and those of the earlier faulty routine, over bytes [0, n).
void saveChecksums(const uint8_t* p, size_t n, uint32_t* c1, uint32_t* c2);
void legacyChecksums(const uint8_t* p, size_t n, uint32_t* c1, uint32_t* c2);

// Stores a used slot of the game's save table (`saves[slot]`) for `folder`, with the given
// options word and volume bytes and the kit's own checksums over it.
void putSaveSlot(int slot, int folder, uint16_t options, uint8_t music = 0xFF, uint8_t sfx = 0xFF);

// A 2,048-byte save in host order: a valid header (tag 0x42) and five used slots whose
// bytes from 8 on follow a pattern set by `seed`, each with valid checksums; the options
// word (slot offset 12) is 0x0102 + slot index, so a byte swap of it is visible.
std::string hostSave(uint8_t seed = 1);

// The same save as a console emulator writes it: options words big-endian, every region's
// checksums computed over those bytes and stored big-endian.
std::string consoleOrderSave(const std::string& host);

// Slot `slot` of a host save given the earlier faulty routine's checksums.
std::string withLegacySlot(const std::string& host, int slot);

// A DexDrive memory-card dump: "123-456-STD", header to 0x1040, then a 32 KiB pak of 128
// pages of 256 bytes (page table in page 1, notes in pages 3 and 4).
class DexDriveBuilder {
  public:
    DexDriveBuilder();
    // Note `index` (0-15) with the four tag bytes and its first page (big-endian at 6).
    DexDriveBuilder& note(int index, const uint8_t tag[4], uint16_t firstPage);
    // The game's note tag 3B AD D1 E5.
    DexDriveBuilder& gameNote(int index, uint16_t firstPage);
    // Page `page`'s table entry: its low byte (the next page; 1 ends the chain).
    DexDriveBuilder& link(int page, int next);
    // Bytes at the start of a page (at most 256).
    DexDriveBuilder& page(int page, const std::string& bytes);
    std::string bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

} // namespace tst
