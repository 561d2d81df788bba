#pragma once
// Cartridge data in the cartridge's own form (big-endian fields, links as offsets from the
// start of the file), built from what a test says it holds: text banks, fonts, sound-bank
// files, animation data, music sequence tables and briefings. Tests build their inputs with
// these rather than storing opaque blobs; nothing here comes from any real cartridge.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

// Big-endian stores into a byte string (it grows when they run past its end) and appends.
void putBE16(std::string& s, size_t at, uint16_t v);
void putBE32(std::string& s, size_t at, uint32_t v);
void appendBE16(std::string& s, uint16_t v);
void appendBE32(std::string& s, uint32_t v);
// Host-order (little-endian) values as the fix-ups leave them, for expected layouts.
std::string le16(uint16_t v);
std::string le32(uint32_t v);
std::string le64(uint64_t v);

// A text bank: a table of `slots` big-endian string offsets, then the strings in slot
// order, each ending in a 0 byte. A slot with no text has offset 0.
class TextBankBuilder {
  public:
    explicit TextBankBuilder(uint32_t slots) : texts_(slots), raw_(slots), hasRaw_(slots, false) {}
    TextBankBuilder& text(uint32_t slot, const std::string& s);
    // The slot's word written as it stands, whatever the strings are.
    TextBankBuilder& rawWord(uint32_t slot, uint32_t word);
    std::string build() const;
    // Where the slot's text starts in build() (0 for none).
    uint32_t offsetOf(uint32_t slot) const;

  private:
    std::vector<std::string> texts_;
    std::vector<uint32_t> raw_;
    std::vector<bool> hasRaw_;
};

// A cartridge font: 169 kerning values, glyph records of 24 bytes (index, baseline, height,
// width, kerning index, pixel-data offset) and then each glyph's pixels in glyph order. A
// glyph without pixels has offset 0.
struct RomFontGlyph {
    int32_t index, baseline, height, width, kerningIndex;
    std::string pixels;
};
struct RomFont {
    std::string bytes;
    std::vector<uint32_t> pixelOffsets; // per glyph, as written
};
RomFont buildRomFont(const std::vector<int32_t>& kerning, const std::vector<RomFontGlyph>& glyphs);

// A sound-bank file ("B1"): the header with room for `bankCount` bank offsets, then records
// appended in the order they are added, each on a 4-byte boundary; every call returns the
// record's offset, so children are added before the records that link them.
class SoundBankBuilder {
  public:
    explicit SoundBankBuilder(int bankCount, uint16_t revision = 0x4231);
    uint32_t envelope(int32_t attack, int32_t decay, int32_t release, uint8_t attackVolume,
                      uint8_t decayVolume);
    uint32_t keymap(uint8_t velMin, uint8_t velMax, uint8_t keyMin, uint8_t keyMax, uint8_t keyBase,
                    int8_t detune);
    uint32_t adpcmLoop(uint32_t start, uint32_t end, uint32_t count, const std::array<int16_t, 16>& state);
    uint32_t rawLoop(uint32_t start, uint32_t end, uint32_t count);
    uint32_t book(int32_t order, int32_t predictors, const std::vector<int16_t>& values);
    // 20 bytes: sample offset, length, type, flags, loop, book.
    uint32_t wavetable(uint32_t sampleOffset, int32_t length, uint8_t type, uint8_t flags, uint32_t loop,
                       uint32_t book = 0);
    uint32_t sound(uint32_t envelope, uint32_t keymap, uint32_t wavetable, uint8_t pan, uint8_t volume,
                   uint8_t flags);
    // `claimedCount` < 0 writes the real number of sounds.
    uint32_t instrument(const std::array<uint8_t, 12>& head, int16_t bendRange,
                        const std::vector<uint32_t>& sounds, int claimedCount = -1);
    // Also fills the next bank offset of the header.
    uint32_t bank(int32_t sampleRate, uint32_t percussion, const std::vector<uint32_t>& instruments,
                  uint8_t flags = 0, int claimedCount = -1);
    // A bank offset of the header set to any value.
    void bankOffset(int index, uint32_t offset);
    const std::string& bytes() const { return bytes_; }

  private:
    uint32_t begin();
    std::string bytes_;
    int nextBank_ = 0;
};

// Animation data: 20-byte records (address, unk04, bytes 6 and 7, bitDescriptors, two
// 16-bit fields, bitStream) and their 6-byte descriptors, appended in order.
struct AnimRecordSpec {
    uint32_t address;
    uint16_t unk04;
    uint8_t byte6, byte7;
    uint16_t field12, field14;
};
class AnimDataBuilder {
  public:
    // A record followed by its descriptors (three 16-bit fields each); returns its offset.
    uint32_t record(const AnimRecordSpec& r, const std::vector<std::array<uint16_t, 3>>& descriptors);
    // A record whose descriptor range is given as it stands.
    uint32_t recordWithRange(const AnimRecordSpec& r, uint32_t start, uint32_t end);
    // Raw bytes (descriptors another record points at, padding); returns their offset.
    uint32_t raw(const std::string& b);
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// A music sequence table: the count (16 bits, then 2 bytes) and 8-byte entries of cartridge
// address and two 16-bit lengths. `claimedCount` < 0 writes the number of entries.
struct SeqEntry {
    uint32_t address;
    uint16_t length, compressedLength;
};
std::string buildSeqTable(const std::vector<SeqEntry>& entries, int claimedCount = -1);

// A briefing record: 24 big-endian 16-bit fields, then `tail`.
std::string buildBriefing(const std::array<uint16_t, 24>& fields, const std::string& tail = "");

} // namespace tst
