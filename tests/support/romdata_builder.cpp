// Builders of cartridge data in the cartridge's form: text banks, fonts, sound banks,
// animation data, music tables and briefings.
#include "romdata_builder.h"

namespace tst {

// Stores the high byte first and grows the string with zeros when needed: 0x1234 at offset 4 of an
// empty string gives 00 00 00 00 12 34. Writing at the current size therefore appends, which the
// append functions rely on.
void putBE16(std::string& s, size_t at, uint16_t v) {
    if (s.size() < at + 2) {
        s.resize(at + 2, '\0');
    }
    s[at] = static_cast<char>(v >> 8);
    s[at + 1] = static_cast<char>(v);
}

void putBE32(std::string& s, size_t at, uint32_t v) {
    putBE16(s, at, static_cast<uint16_t>(v >> 16));
    putBE16(s, at + 2, static_cast<uint16_t>(v));
}

void appendBE16(std::string& s, uint16_t v) {
    putBE16(s, s.size(), v);
}

void appendBE32(std::string& s, uint32_t v) {
    putBE32(s, s.size(), v);
}

// The braces build a string of these two characters, low byte first: 0x1234 gives 34 12.
// Parentheses would choose the count-and-character constructor instead.
std::string le16(uint16_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string le32(uint32_t v) {
    return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16));
}

std::string le64(uint64_t v) {
    return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}

// ---- text banks -----------------------------------------------------------------------

TextBankBuilder& TextBankBuilder::text(uint32_t slot, const std::string& s) {
    // at() throws for a slot outside the bank. An empty text counts as no text: its offset is 0
    // and build() writes no bytes for it.
    texts_.at(slot) = s;
    return *this;
}

// Replaces only the slot's table word. A text set in the same slot is still written and still
// moves the later ones along.
TextBankBuilder& TextBankBuilder::rawWord(uint32_t slot, uint32_t word) {
    raw_.at(slot) = word;
    hasRaw_.at(slot) = true;
    return *this;
}

// Texts are packed behind a table of one 4-byte word per slot, each with a closing zero byte. For
// the slots "AB", "" and "C" the offsets are 12, 0 and 15.
uint32_t TextBankBuilder::offsetOf(uint32_t slot) const {
    if (texts_.at(slot).empty()) {
        return 0;
    }
    uint32_t at = static_cast<uint32_t>(texts_.size()) * 4;
    for (uint32_t i = 0; i < slot; i++) {
        if (!texts_[i].empty()) {
            at += static_cast<uint32_t>(texts_[i].size()) + 1;
        }
    }
    return at;
}

std::string TextBankBuilder::build() const {
    std::string out;
    for (uint32_t i = 0; i < texts_.size(); i++) {
        appendBE32(out, hasRaw_[i] ? raw_[i] : offsetOf(i));
    }
    // Must skip empty texts and add one terminator exactly as offsetOf() counts them, or the table
    // points at the wrong bytes.
    for (const std::string& t : texts_) {
        if (!t.empty()) {
            out += t;
            out += '\0';
        }
    }
    return out;
}

// ---- fonts ----------------------------------------------------------------------------

RomFont buildRomFont(const std::vector<int32_t>& kerning, const std::vector<RomFontGlyph>& glyphs) {
    RomFont f;
    // The kerning table has a fixed 169 words, which is 676 bytes. Missing values become 0 and
    // extra ones are dropped.
    for (int i = 0; i < 169; i++) {
        appendBE32(f.bytes, static_cast<uint32_t>(i < static_cast<int>(kerning.size()) ? kerning[i] : 0));
    }
    // Pixels follow the 24-byte glyph records. With two glyphs they start at 676 + 48 = 724; if
    // the first has 8 bytes of pixels, the second's lie at 732.
    uint32_t pixelAt = static_cast<uint32_t>(676 + 24 * glyphs.size());
    for (const RomFontGlyph& g : glyphs) {
        // A glyph without pixels gets offset 0, which is also stored in pixelOffsets so that list
        // keeps one entry per glyph.
        const uint32_t off = g.pixels.empty() ? 0 : pixelAt;
        for (int32_t v : {g.index, g.baseline, g.height, g.width, g.kerningIndex}) {
            appendBE32(f.bytes, static_cast<uint32_t>(v));
        }
        appendBE32(f.bytes, off);
        f.pixelOffsets.push_back(off);
        pixelAt += static_cast<uint32_t>(g.pixels.size());
    }
    // Same order as the records and no padding between glyphs, as the offsets above assume.
    for (const RomFontGlyph& g : glyphs) {
        f.bytes += g.pixels;
    }
    return f;
}

// ---- sound banks ----------------------------------------------------------------------

SoundBankBuilder::SoundBankBuilder(int bankCount, uint16_t revision) {
    // The header is the revision, the bank count and a zeroed offset table that bank() fills in
    // later. A negative count is written as its low 16 bits and gets no table.
    appendBE16(bytes_, revision);
    appendBE16(bytes_, static_cast<uint16_t>(bankCount));
    bytes_.resize(4 + 4 * static_cast<size_t>(bankCount > 0 ? bankCount : 0), '\0');
}

// Pads to a multiple of four, so 13 bytes become 16, and returns where the next part starts. Parts
// refer to each other by these offsets, so build the referenced ones first: envelope, keymap and
// wavetable, then sound, instrument and bank.
uint32_t SoundBankBuilder::begin() {
    bytes_.resize((bytes_.size() + 3) & ~size_t{3}, '\0');
    return static_cast<uint32_t>(bytes_.size());
}

uint32_t SoundBankBuilder::envelope(int32_t attack, int32_t decay, int32_t release, uint8_t attackVolume,
                                    uint8_t decayVolume) {
    const uint32_t at = begin();
    appendBE32(bytes_, static_cast<uint32_t>(attack));
    appendBE32(bytes_, static_cast<uint32_t>(decay));
    appendBE32(bytes_, static_cast<uint32_t>(release));
    bytes_ += static_cast<char>(attackVolume);
    bytes_ += static_cast<char>(decayVolume);
    bytes_ += std::string(2, '\0');
    return at;
}

// Writes six bytes without padding; the next part's begin() adds the two that restore alignment.
uint32_t SoundBankBuilder::keymap(uint8_t velMin, uint8_t velMax, uint8_t keyMin, uint8_t keyMax,
                                  uint8_t keyBase, int8_t detune) {
    const uint32_t at = begin();
    for (uint8_t b : {velMin, velMax, keyMin, keyMax, keyBase, static_cast<uint8_t>(detune)}) {
        bytes_ += static_cast<char>(b);
    }
    return at;
}

// Takes 44 bytes: three words, then the 16 decoder state values that rawLoop() leaves out.
uint32_t SoundBankBuilder::adpcmLoop(uint32_t start, uint32_t end, uint32_t count,
                                     const std::array<int16_t, 16>& state) {
    const uint32_t at = begin();
    appendBE32(bytes_, start);
    appendBE32(bytes_, end);
    appendBE32(bytes_, count);
    for (int16_t v : state) {
        appendBE16(bytes_, static_cast<uint16_t>(v));
    }
    return at;
}

uint32_t SoundBankBuilder::rawLoop(uint32_t start, uint32_t end, uint32_t count) {
    const uint32_t at = begin();
    appendBE32(bytes_, start);
    appendBE32(bytes_, end);
    appendBE32(bytes_, count);
    return at;
}

// The values are written as given, with no check that their number fits order and predictors.
uint32_t SoundBankBuilder::book(int32_t order, int32_t predictors, const std::vector<int16_t>& values) {
    const uint32_t at = begin();
    appendBE32(bytes_, static_cast<uint32_t>(order));
    appendBE32(bytes_, static_cast<uint32_t>(predictors));
    for (int16_t v : values) {
        appendBE16(bytes_, static_cast<uint16_t>(v));
    }
    return at;
}

uint32_t SoundBankBuilder::wavetable(uint32_t sampleOffset, int32_t length, uint8_t type, uint8_t flags,
                                     uint32_t loop, uint32_t book) {
    const uint32_t at = begin();
    appendBE32(bytes_, sampleOffset);
    appendBE32(bytes_, static_cast<uint32_t>(length));
    bytes_ += static_cast<char>(type);
    bytes_ += static_cast<char>(flags);
    // Filler that puts the loop offset at byte 12 of the record, on a word boundary.
    bytes_ += std::string(2, '\0');
    appendBE32(bytes_, loop);
    appendBE32(bytes_, book);
    return at;
}

uint32_t SoundBankBuilder::sound(uint32_t envelope, uint32_t keymap, uint32_t wavetable, uint8_t pan,
                                 uint8_t volume, uint8_t flags) {
    const uint32_t at = begin();
    appendBE32(bytes_, envelope);
    appendBE32(bytes_, keymap);
    appendBE32(bytes_, wavetable);
    bytes_ += static_cast<char>(pan);
    bytes_ += static_cast<char>(volume);
    bytes_ += static_cast<char>(flags);
    bytes_ += '\0';
    return at;
}

// A negative claimedCount writes the real number of sounds. Another value is stored as it is while
// all the offsets still follow, so a test can make the count disagree with the data.
uint32_t SoundBankBuilder::instrument(const std::array<uint8_t, 12>& head, int16_t bendRange,
                                      const std::vector<uint32_t>& sounds, int claimedCount) {
    const uint32_t at = begin();
    for (uint8_t b : head) {
        bytes_ += static_cast<char>(b);
    }
    appendBE16(bytes_, static_cast<uint16_t>(bendRange));
    appendBE16(bytes_,
               static_cast<uint16_t>(claimedCount < 0 ? static_cast<int>(sounds.size()) : claimedCount));
    for (uint32_t s : sounds) {
        appendBE32(bytes_, s);
    }
    return at;
}

uint32_t SoundBankBuilder::bank(int32_t sampleRate, uint32_t percussion,
                                const std::vector<uint32_t>& instruments, uint8_t flags, int claimedCount) {
    const uint32_t at = begin();
    appendBE16(bytes_,
               static_cast<uint16_t>(claimedCount < 0 ? static_cast<int>(instruments.size()) : claimedCount));
    bytes_ += static_cast<char>(flags);
    bytes_ += '\0';
    appendBE32(bytes_, static_cast<uint32_t>(sampleRate));
    appendBE32(bytes_, percussion);
    for (uint32_t i : instruments) {
        appendBE32(bytes_, i);
    }
    // Each call takes the next slot of the header's table. There must be no more calls than the
    // constructor's bankCount, since a slot beyond the table would overwrite the data behind it.
    bankOffset(nextBank_++, at);
    return at;
}

// The table starts at byte 4, so index 1 is written at byte 8. Calling this after bank() replaces
// the offset stored there.
void SoundBankBuilder::bankOffset(int index, uint32_t offset) {
    putBE32(bytes_, 4 + 4 * static_cast<size_t>(index), offset);
}

// ---- animation ------------------------------------------------------------------------

uint32_t AnimDataBuilder::recordWithRange(const AnimRecordSpec& r, uint32_t start, uint32_t end) {
    // Aligns the record, which is 20 bytes long with start at byte 8 and end at byte 16. Both are
    // stored unchecked, so a caller can give a range that matches no descriptors.
    bytes_.resize((bytes_.size() + 3) & ~size_t{3}, '\0');
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    appendBE32(bytes_, r.address);
    appendBE16(bytes_, r.unk04);
    bytes_ += static_cast<char>(r.byte6);
    bytes_ += static_cast<char>(r.byte7);
    appendBE32(bytes_, start);
    appendBE16(bytes_, r.field12);
    appendBE16(bytes_, r.field14);
    appendBE32(bytes_, end);
    return at;
}

uint32_t AnimDataBuilder::record(const AnimRecordSpec& r,
                                 const std::vector<std::array<uint16_t, 3>>& descriptors) {
    // The range is unknown until the descriptors are written, so the record goes in with zeros and
    // is patched afterwards. For a record at 0 with two 6-byte descriptors, start becomes 20 and
    // end 32.
    const uint32_t at = recordWithRange(r, 0, 0);
    const uint32_t start = static_cast<uint32_t>(bytes_.size());
    for (const auto& d : descriptors) {
        for (uint16_t v : d) {
            appendBE16(bytes_, v);
        }
    }
    const uint32_t end = static_cast<uint32_t>(bytes_.size());
    // Without descriptors the range stays 0 to 0 instead of naming an empty span behind the
    // record.
    if (!descriptors.empty()) {
        putBE32(bytes_, at + 8, start);
        putBE32(bytes_, at + 16, end);
    }
    return at;
}

// Appends without aligning, so the returned offset may be odd; the next record pads itself.
uint32_t AnimDataBuilder::raw(const std::string& b) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_ += b;
    return at;
}

// ---- music and briefings ----------------------------------------------------------------

std::string buildSeqTable(const std::vector<SeqEntry>& entries, int claimedCount) {
    std::string out;
    appendBE16(out,
               static_cast<uint16_t>(claimedCount < 0 ? static_cast<int>(entries.size()) : claimedCount));
    // Fills the header to four bytes, after which each entry takes eight.
    out += std::string(2, '\0');
    for (const SeqEntry& e : entries) {
        appendBE32(out, e.address);
        appendBE16(out, e.length);
        appendBE16(out, e.compressedLength);
    }
    return out;
}

// The 24 fields take 48 bytes, so the tail starts at byte 48 and is added unchanged.
std::string buildBriefing(const std::array<uint16_t, 24>& fields, const std::string& tail) {
    std::string out;
    for (uint16_t v : fields) {
        appendBE16(out, v);
    }
    return out + tail;
}

} // namespace tst
