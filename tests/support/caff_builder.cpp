// CAFF containers for tests, laid out the way the reader walks them.
#include "caff_builder.h"

#include <algorithm>
#include <cstring>

namespace tst {
namespace {

// Overwrites four bytes in place, high byte first, so at + 4 must already lie within s. build()
// relies on this to fill header fields whose values are known only after later parts are laid out.
void putBe32(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v >> 24);
    s[at + 1] = char(v >> 16);
    s[at + 2] = char(v >> 8);
    s[at + 3] = char(v);
}

void addBe32(std::string& s, uint32_t v) {
    s.resize(s.size() + 4);
    putBe32(s, s.size() - 4, v);
}

} // namespace

// Names and data grow in step, so the number returned is one more than the index into both
// vectors; append() takes the 1 off again.
int CaffBuilder::section(const std::string& name) {
    sectNames_.push_back(name);
    sectData_.emplace_back();
    return int(sectNames_.size());
}

// Equal strings are not merged: adding the same text twice gives two indices and two labels.
uint32_t CaffBuilder::name(const std::string& s) {
    names_.push_back(s);
    return uint32_t(names_.size() - 1);
}

// The offset returned counts from the start of the section's own data, not of the container. A
// number that section() has not handed out, 0 included, makes at() throw std::out_of_range.
uint32_t CaffBuilder::append(int sect, const std::string& bytes) {
    std::string& d = sectData_.at(size_t(sect - 1));
    const uint32_t at = uint32_t(d.size());
    d += bytes;
    return at;
}

uint32_t CaffBuilder::file(uint32_t nameIndex, int sect, const std::string& blob) {
    // The section has to exist before the file is added. For an unknown number the blob is dropped
    // and start is 0, yet the record still carries the blob's size.
    const uint32_t start = sect >= 1 && sect <= int(sectData_.size()) ? append(sect, blob) : 0;
    return rawFile(nameIndex, sect, start, uint32_t(blob.size()));
}

uint32_t CaffBuilder::rawFile(uint32_t nameIndex, int sect, uint32_t start, uint32_t size) {
    recs_.push_back({nameIndex, start, size, sect});
    return uint32_t(recs_.size() - 1);
}

// The parts follow each other as header, section table, section names with padding, label offsets
// and labels, skipped block, file records, section data. Lengths that depend on a finished part
// are patched back into the header.
std::string CaffBuilder::build() const {
    const uint32_t h = 128;
    std::string out(h, '\0');
    std::memcpy(out.data(), "CAFF", 4);
    putBe32(out, 20, h);
    putBe32(out, 28, uint32_t(names_.size()));
    putBe32(out, 32, uint32_t(recs_.size()));
    out[72] = 1;
    out[73] = char(sectNames_.size());
    out[74] = 0;
    putBe32(out, 76, gap);
    // Section table, then the section names it points at.
    std::string sectStrings;
    for (size_t i = 0; i < sectNames_.size(); i++) {
        std::string e(33, '\0');
        putBe32(e, 0, uint32_t(sectStrings.size()));
        // Only the size is stored, so a section's start is the sum of the sizes before it: after a
        // section of 10 bytes the next one begins 10 bytes into the data.
        putBe32(e, 9, uint32_t(sectData_[i].size()));
        out += e;
        sectStrings += sectNames_[i];
        sectStrings += '\0';
    }
    // The gap G runs from the end of the table to the names block; the strings live inside it.
    std::string gapBytes = sectStrings;
    gapBytes.resize(std::max<size_t>(gapBytes.size(), 0) + gap, '\0');
    // One section named "data" with a gap of 3 gives 4 + 1 + 3 = 8.
    putBe32(out, 76, uint32_t(gapBytes.size()));
    out += gapBytes;
    std::string labels;
    std::vector<uint32_t> offs;
    for (const std::string& n : names_) {
        // Offsets count from the first label byte and include the terminating zeros: "ab" followed
        // by "c" gives 0 and 3.
        offs.push_back(uint32_t(labels.size()));
        labels += n;
        labels += '\0';
    }
    addBe32(out, uint32_t(labels.size()));
    for (uint32_t o : offs) {
        addBe32(out, o);
    }
    out += labels;
    addBe32(out, skipLen);
    out += std::string(skipLen, '\x5A');
    for (const Rec& r : recs_) {
        // A record takes 14 bytes, three words, the section number and a zero, with no padding up
        // to the next record.
        addBe32(out, r.name);
        addBe32(out, r.start);
        addBe32(out, r.size);
        out += char(r.sect);
        out += '\0';
    }
    // Section data starts at H + A1 + A2.
    const uint32_t a1 = uint32_t(out.size()) - h - a2;
    // A1 is what remains of the body after A2, so changing the a2 knob shifts bytes between the
    // two lengths while their sum still reaches the section data.
    putBe32(out, 80, a1);
    putBe32(out, 100, a2);
    for (const std::string& d : sectData_) {
        out += d;
    }
    if (out.size() < 128) {
        out.resize(128, '\0');
    }
    return out;
}

std::string textureRecord(int fmt, int w, int h, int swap, int mips, uint32_t start, uint32_t end) {
    std::string r(112, '\0');
    std::memcpy(r.data(), "texture", 8);
    r[26] = char(swap & 1);
    r[27] = char(fmt & 63);
    // Width and height are 16-bit, high byte first: 640 is stored as 02 80.
    r[36] = char(w >> 8);
    r[37] = char(w);
    r[38] = char(h >> 8);
    r[39] = char(h);
    putBe32(r, 40, start);
    putBe32(r, 44, end);
    r[48] = char(mips);
    return r;
}

uint32_t tiledAddress(uint32_t col, uint32_t row, uint32_t width, int bpe) {
    // The base-2 logarithm of the element size; a bpe other than 4 or 8 is treated as 16.
    const uint32_t l = bpe == 4 ? 2 : bpe == 8 ? 3 : 4;
    const uint32_t a = (width + 31) / 32;
    // Whole 32 x 32 macro tiles before this one, in an eighth of their byte size; the final shift
    // by 3 restores it. With width 64 and bpe 4, column 32 gives 1 << 9 = 512 here and address
    // 4096, which is 1024 elements of 4 bytes.
    const uint32_t macro = ((col / 32) + (row / 32) * a) << (l + 7);
    const uint32_t micro = ((col % 8) + ((row & 6) << 2)) << l;
    const uint32_t off =
        macro + ((micro & ~15u) << 1) + (micro & 15) + ((row & 8) << (3 + l)) + ((row & 1) << 4);
    // Spreads the offset apart to make room for bits 6 and 7, chosen by col / 8 and row bit 3, and
    // bit 11, set by row bit 4. With bpe 4, column 8 of row 0 lands at 64.
    return ((off & ~511u) << 3) + ((off & 448) << 2) + (off & 63) + ((row & 16) << 7) +
           (((((row & 8) >> 2) + (col / 8)) & 3) << 6);
}

std::string tile(const std::string& linear, int w, int h, int bpe, int col0, int row0) {
    std::string out;
    const uint32_t width = uint32_t(w + col0);
    for (int r = 0; r < h; r++) {
        for (int c = 0; c < w; c++) {
            const uint32_t at = tiledAddress(uint32_t(c + col0), uint32_t(r + row0), width, bpe);
            // Addresses do not rise steadily along a row, so the surface grows to the highest one
            // met so far; places no element lands on stay zero.
            if (out.size() < at + size_t(bpe)) {
                out.resize(at + size_t(bpe), '\0');
            }
            std::memcpy(out.data() + at, linear.data() + (size_t(r) * size_t(w) + size_t(c)) * size_t(bpe),
                        size_t(bpe));
        }
    }
    return out;
}

std::string swap16(std::string s) {
    // Comparing i + 1 with the size handles an empty string and leaves an odd last byte where it
    // is.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        std::swap(s[i], s[i + 1]);
    }
    return s;
}

std::string dxtColorBlock(uint16_t c0, uint16_t c1, const int idx[16]) {
    std::string b(8, '\0');
    b[0] = char(c0);
    b[1] = char(c0 >> 8);
    b[2] = char(c1);
    b[3] = char(c1 >> 8);
    uint32_t bits = 0;
    for (int i = 0; i < 16; i++) {
        // Texel i takes bits 2i and 2i + 1, so index 3 for texel 1 alone makes the first index
        // byte 0x0C.
        bits |= uint32_t(idx[i] & 3) << (2 * i);
    }
    for (int i = 0; i < 4; i++) {
        b[4 + i] = char(bits >> (8 * i));
    }
    return b;
}

std::string dxtAlpha5Block(uint8_t a0, uint8_t a1, const int idx[16]) {
    std::string b(8, '\0');
    b[0] = char(a0);
    b[1] = char(a1);
    // Sixteen 3-bit indices fill 48 bits, more than a 32-bit word holds; texel 5 takes bits 15 to
    // 17 and so straddles two bytes.
    uint64_t bits = 0;
    for (int i = 0; i < 16; i++) {
        bits |= uint64_t(idx[i] & 7) << (3 * i);
    }
    for (int i = 0; i < 6; i++) {
        b[2 + i] = char(bits >> (8 * i));
    }
    return b;
}

std::string dxtAlpha3Block(const int a[16]) {
    std::string b(8, '\0');
    for (int i = 0; i < 16; i++) {
        // Even texels go to the low nibble: values 1 and 2 for the first two texels make the byte
        // 0x21.
        b[i / 2] = char(uint8_t(b[i / 2]) | ((a[i] & 15) << ((i & 1) * 4)));
    }
    return b;
}

namespace {

uint16_t to565(const uint8_t* p) {
    return uint16_t(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
}

// Scales so that the largest value reaches 255, rounding down: 16 of 5 bits gives 4080 / 31 = 131.
int expand(int v, int bits) {
    return v * 255 / ((1 << bits) - 1);
}

// The colour part of one block: endpoints are the brightest and darkest texels (by the sum of
// channels), each texel takes the nearest of the four colours.
std::string colorBlock(const uint8_t px[16][4]) {
    int hi = 0;
    int lo = 0;
    for (int i = 1; i < 16; i++) {
        const int s = px[i][0] + px[i][1] + px[i][2];
        if (s > px[hi][0] + px[hi][1] + px[hi][2]) {
            hi = i;
        }
        if (s < px[lo][0] + px[lo][1] + px[lo][2]) {
            lo = i;
        }
    }
    uint16_t c0 = to565(px[hi]);
    uint16_t c1 = to565(px[lo]);
    // DXT1 reads a block as four-colour only if c0 > c1, and brightness does not settle that: cyan
    // is brighter than red but packs to 0x07FF against 0xF800. If both are equal the whole palette
    // is one colour.
    if (c0 < c1) {
        std::swap(c0, c1);
    }
    int pal[4][3];
    const uint16_t e[2] = {c0, c1};
    for (int k = 0; k < 2; k++) {
        pal[k][0] = expand((e[k] >> 11) & 31, 5);
        pal[k][1] = expand((e[k] >> 5) & 63, 6);
        pal[k][2] = expand(e[k] & 31, 5);
    }
    for (int ch = 0; ch < 3; ch++) {
        pal[2][ch] = (2 * pal[0][ch] + pal[1][ch]) / 3;
        pal[3][ch] = (pal[0][ch] + 2 * pal[1][ch]) / 3;
    }
    int idx[16];
    for (int i = 0; i < 16; i++) {
        int best = 0;
        int bestD = 1 << 30;
        for (int k = 0; k < 4; k++) {
            int d = 0;
            for (int ch = 0; ch < 3; ch++) {
                d += (px[i][ch] - pal[k][ch]) * (px[i][ch] - pal[k][ch]);
            }
            // The strict comparison keeps the lowest index on a tie, so a block with equal
            // endpoints uses index 0 throughout, which means c0 in the three-colour reading too.
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        idx[i] = best;
    }
    return dxtColorBlock(c0, c1, idx);
}

} // namespace

std::string encodeDxt(const std::vector<uint8_t>& rgba, int w, int h, int fmt) {
    std::string out;
    const int bw = (w + 3) / 4;
    const int bh = (h + 3) / 4;
    for (int by = 0; by < bh; by++) {
        for (int bx = 0; bx < bw; bx++) {
            uint8_t px[16][4] = {};
            for (int i = 0; i < 16; i++) {
                // Blocks hanging over the right or bottom edge repeat the last column or row: at
                // width 6 the second block reads x as 4, 5, 5, 5.
                const int x = std::min(bx * 4 + (i % 4), w - 1);
                const int y = std::min(by * 4 + (i / 4), h - 1);
                std::memcpy(px[i], rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4, 4);
            }
            // Formats 19 and 20 put an 8-byte alpha block before the colour block, 16 bytes in
            // all; other values give the colour block alone.
            if (fmt == 19) {
                int a[16];
                for (int i = 0; i < 16; i++) {
                    a[i] = px[i][3] >> 4;
                }
                out += dxtAlpha3Block(a);
            } else if (fmt == 20) {
                uint8_t a0 = 0;
                uint8_t a1 = 255;
                for (auto& p : px) {
                    a0 = std::max(a0, p[3]);
                    a1 = std::min(a1, p[3]);
                }
                int pal[8] = {a0, a1};
                for (int k = 2; k <= 7; k++) {
                    // Having the maximum first selects the eight-value alpha ramp: 255 and 0 give
                    // 6 * 255 / 7 = 218 at index 2. With equal endpoints all entries match and
                    // index 0 wins.
                    pal[k] = a0 > a1 ? ((8 - k) * a0 + (k - 1) * a1) / 7 : a0;
                }
                int idx[16];
                for (int i = 0; i < 16; i++) {
                    int best = 0;
                    for (int k = 1; k < 8; k++) {
                        if (std::abs(pal[k] - px[i][3]) < std::abs(pal[best] - px[i][3])) {
                            best = k;
                        }
                    }
                    idx[i] = best;
                }
                out += dxtAlpha5Block(a0, a1, idx);
            }
            out += colorBlock(px);
        }
    }
    return out;
}

std::string encode8888(const std::vector<uint8_t>& rgba) {
    std::string out(rgba.size(), '\0');
    // The pixel 11 22 33 44 becomes 44 11 22 33; bytes of an incomplete last pixel come out as
    // zero.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out[i] = char(rgba[i + 3]);
        out[i + 1] = char(rgba[i]);
        out[i + 2] = char(rgba[i + 1]);
        out[i + 3] = char(rgba[i + 2]);
    }
    return out;
}

} // namespace tst
