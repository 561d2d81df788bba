// Texture entries from texels, their decoded layout, and their cartridge pieces.
#include "tex_encoder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstring>
#include <map>

#include "cartridge.h"
#include "sidecar_builder.h"

namespace tst {

namespace {

// How each format is coded, indexed by format number. A row {3, true, 32, 16, 16} means three
// channels of 32 levels with one alpha bit sent apart, 16 bits per colour-table entry and 16 bits
// per decoded texel.
struct FmtInfo {
    int channels;
    bool alphaBit;
    int levels;
    int colourBits;
    int texelBits; // in the pool
};
// clang-format off
const FmtInfo kFmt[13] = {
    {4, false, 256, 32, 32}, {3, true, 32, 16, 16}, {3, false, 256, 24, 32}, {3, false, 32, 15, 16},
    {2, false, 256, 16, 16}, {2, false, 16, 8, 8},  {1, true, 8, 4, 4},      {1, false, 256, 8, 8},
    {1, false, 16, 4, 4},    {1, false, 256, 16, 8}, {1, false, 16, 16, 4},  {1, false, 256, 16, 8},
    {1, false, 16, 16, 4},
};
// clang-format on

// Channel j of a texel (the planes of the own encoding).
uint32_t channel(int format, uint32_t v, int j) {
    // For 16-bit colours the shifts are 11, 6 and 1 for j = 0, 1, 2. Bit 0 is never returned for
    // them or for IA4, because putAlpha writes it separately.
    switch (format) {
    case kTexRGBA32:
    case kTexRGB24:
        return (v >> (24 - 8 * j)) & 0xFF;
    case kTexRGBA16:
    case kTexRGB15:
        return (v >> (11 - 5 * j)) & 31;
    case kTexIA16:
        return j == 0 ? v >> 8 & 0xFF : v & 0xFF;
    case kTexIA8:
        return j == 0 ? v >> 4 & 0xF : v & 0xF;
    case kTexIA4:
        return v >> 1 & 7;
    default:
        return v;
    }
}

// What the decoder stores for a texel.
uint32_t decodedTexel(int format, uint32_t v, int method) {
    // The two formats without alpha get an opaque one on decoding, except that method 5 leaves the
    // low byte of an RGB24 texel at 0. Tests that compare against texLayout depend on this
    // difference.
    switch (format) {
    case kTexRGB24:
        return (v & 0xFFFFFF00u) | (method == 5 ? 0u : 0xFFu);
    case kTexRGB15:
        return v | 1;
    default:
        return v;
    }
}

// A colour-table entry for a texel.
uint32_t tableEntry(int format, uint32_t v) {
    // Drops the unused low bits so that the entry fits the format's colourBits: 24 for RGB24 and
    // 15 for RGB15. For example, 0xFF804000 becomes 0xFF8040.
    switch (format) {
    case kTexRGB24:
        return v >> 8;
    case kTexRGB15:
        return v >> 1;
    default:
        return v;
    }
}

// Smallest k with 2^k >= n: 256 gives 8, 5 gives 3 and 1 gives 0, so a one-entry table needs no
// index bits at all.
int bitSize(int n) {
    int k = 0;
    while ((1 << k) < n) {
        k++;
    }
    return k;
}

// A 32-bit value goes out as its high 24 bits and then its low 8, which is the same bit order as a
// single put.
void putWide(BitWriter& w, uint32_t v, int bits) {
    if (bits > 24) {
        w.put(v >> (bits - 24), 24);
        w.put(v, bits - 24);
    } else {
        w.put(v, bits);
    }
}

// Lays the channels out one after another, each p values long, so texel t of channel j is at j * p
// + t. Method 3 cuts the planes apart at these offsets.
std::vector<uint32_t> planesOf(const TexImage& img) {
    const int c = kFmt[img.format].channels;
    const size_t p = img.texels.size();
    std::vector<uint32_t> planes(c * p);
    for (int j = 0; j < c; j++) {
        for (size_t t = 0; t < p; t++) {
            planes[j * p + t] = channel(img.format, img.texels[t], j);
        }
    }
    return planes;
}

// The alpha bits follow the coded planes, uncompressed, one per texel in row order; formats
// without a separate bit write nothing.
void putAlpha(BitWriter& w, const TexImage& img) {
    if (kFmt[img.format].alphaBit) {
        for (uint32_t v : img.texels) {
            w.put(v & 1, 1);
        }
    }
}

// Prediction of the own encoding applied forward: each value becomes its difference from the
// prediction of the already known values.
std::vector<uint32_t> predict(const std::vector<uint32_t>& v, int width, int rows, int method, int levels) {
    // Callers pass channels * height as rows, so the planes form one tall image and the first row
    // of a later plane is predicted from the last row of the plane before it. Predictions read the
    // original values in v, not the differences, since a decoder has those restored by then.
    std::vector<uint32_t> out(v.size());
    // Neighbours above or left of the image count as 0, so the very first value is stored
    // unchanged. The result is signed because the predictions below subtract.
    auto at = [&](int x, int y) -> int { return (x < 0 || y < 0) ? 0 : static_cast<int>(v[y * width + x]); };
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < width; x++) {
            const int left = at(x - 1, y), up = at(x, y - 1),
                      upleft = (x > 0 && y > 0) ? at(x - 1, y - 1) : 0;
            int p = 0;
            switch (method) {
            case 0:
                p = left;
                break;
            case 1:
                p = up;
                break;
            case 2:
                p = upleft;
                break;
            case 3:
                p = up + left - upleft;
                break;
            case 4:
                // The division truncates towards zero, so a difference of -3 contributes -1. A
                // shift would give -2 and a different stream.
                p = left + (up - upleft) / 2;
                break;
            case 5:
                p = up + (left - upleft) / 2;
                break;
            case 6:
                p = (left + up) / 2;
                break;
            default:
                out[y * width + x] = v[y * width + x];
                continue;
            }
            // Wraps the difference into 0..levels-1, as C++'s % can be negative. With 32 levels,
            // value 2 and prediction 30 give -28, stored as 4; adding 30 again modulo 32 restores
            // 2.
            out[y * width + x] = static_cast<uint32_t>(((at(x, y) - p) % levels + levels) % levels);
        }
    }
    return out;
}

} // namespace

// The same arguments give the same texels on every run: the generator relies only on unsigned
// 32-bit wraparound.
TexImage texPattern(int format, int width, int height, uint32_t seed) {
    TexImage img{format, width, height, {}};
    uint32_t s = seed * 2654435761u + 12345;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            s = s * 1103515245u + 12345;
            // Smooth in x with noise every few texels, so runs and skewed counts occur.
            const uint32_t r = ((x / 3) * 37 + y * 11 + ((s >> 16) % 4 == 0 ? (s >> 8) : 0)) & 0xFFFFFFFF;
            uint32_t v;
            // Each case masks its fields to the format's width. That matters beyond looks:
            // putHuffman uses channel values directly as indices into its counts. RGB24 and RGB15
            // leave their unused low bits at 0.
            switch (format) {
            case kTexRGBA32:
                v = (r & 0xFF) << 24 | ((r * 3) & 0xFF) << 16 | ((y * 16) & 0xFF) << 8 | ((x * 8 + 1) & 0xFF);
                break;
            case kTexRGBA16:
                v = (r & 31) << 11 | ((r >> 2) & 31) << 6 | (y & 31) << 1 | (x & 1);
                break;
            case kTexRGB24:
                v = (r & 0xFF) << 24 | ((r * 5) & 0xFF) << 16 | ((x * 9) & 0xFF) << 8;
                break;
            case kTexRGB15:
                v = (r & 31) << 11 | ((r >> 1) & 31) << 6 | ((x + y) & 31) << 1;
                break;
            case kTexIA16:
                v = (r & 0xFF) << 8 | ((x * 16 + y) & 0xFF);
                break;
            case kTexIA8:
                v = (r & 15) << 4 | (y & 15);
                break;
            case kTexIA4:
                v = (r & 7) << 1 | ((x / 2) & 1);
                break;
            case kTexI8:
                v = r & 0xFF;
                break;
            case kTexI4:
            case kTexCI4Rgba:
            case kTexCI4Ia:
                v = r & 15;
                break;
            default:
                v = r & 0xFF;
                break;
            }
            img.texels.push_back(v);
        }
    }
    return img;
}

// Writes the low `bits` bits of value, highest first, and ignores anything above them. A new zero
// byte is started whenever the count reaches a multiple of 8, so put(5, 3) on an empty writer
// leaves the byte 0xA0.
void BitWriter::put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
        if (bits_ % 8 == 0) {
            out_.push_back(0);
        }
        if ((value >> i) & 1) {
            out_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
        }
        bits_++;
    }
}

void BitWriter::padToByte() {
    while (bits_ % 8) {
        put(0, 1);
    }
}

// Adds between 1 and 8 zero bits: a stream that already ends on a byte boundary still gets a whole
// zero byte. The next image therefore starts on a boundary, one byte later than plain padding
// would put it.
void BitWriter::endImage() {
    if (bits_ % 8 == 0) {
        put(0, 8);
    } else {
        padToByte();
    }
}

std::string BitWriter::bytes() const {
    return std::string(out_.begin(), out_.end());
}

// Returns one string of '0' and '1' per symbol, built from the weights alone. Symbols and inner
// nodes share the same slots: child values from 10000 up are leaves, lower ones are node slots and
// -1 is unset. A weight of 9999 marks a slot already merged.
std::vector<std::string> huffmanCodes(const std::vector<uint16_t>& weights) {
    const int symbols = static_cast<int>(weights.size());
    std::vector<uint16_t> weight(2048, 0);
    std::copy(weights.begin(), weights.end(), weight.begin());
    // The tree rule: two-minimum scan, merges into the first entry's node when it is empty,
    // else the second's, else the lowest free node.
    std::vector<int> node0(2048, -1), node1(2048, -1);
    // A slot without children still stands for its own symbol, so this tells a leaf from an inner
    // node.
    auto empty = [&](int e) { return node0[e] == -1 && node1[e] == -1; };
    int root = -1;
    for (bool first = true;; first = false) {
        int e1 = -1, e2 = -1;
        uint16_t w1 = 9999, w2 = 9999;
        for (int e = 0; e < symbols; e++) {
            const uint16_t x = weight[e];
            if (x < w1) {
                // A weight below w1 replaces the larger of the two kept, so e1 and e2 end as the
                // two lightest but in no fixed order. Weights {5, 3} give e2 = 0 and e1 = 1, hence
                // code "0" for symbol 1 and "1" for symbol 0. Sorting the pair would change the
                // codes.
                if (w2 >= w1) {
                    e2 = e, w2 = x;
                } else {
                    e1 = e, w1 = x;
                }
            } else if (x < w2) {
                e2 = e, w2 = x;
            }
        }
        if ((!first && (w1 == 9999 || w2 == 9999)) || e1 < 0 || e2 < 0) {
            break;
        }
        uint16_t merged = static_cast<uint16_t>(w1 + w2);
        // Two symbols of weight 0 merge into a node of weight 1. Unused symbols thus still take
        // part in the tree and lengthen other codes.
        merged = merged ? merged : 1;
        // Both are retired before the merged weight is stored, because the new node may reuse one
        // of their slots.
        weight[e1] = weight[e2] = 9999;
        if (empty(e1)) {
            node0[e1] = 10000 + e1;
            node1[e1] = empty(e2) ? 10000 + e2 : e2;
            weight[e1] = merged;
            root = e1;
        } else if (empty(e2)) {
            node0[e2] = 10000 + e2;
            node1[e2] = e1;
            weight[e2] = merged;
            root = e2;
        } else {
            int slot = 0;
            // Free means no children and a retired weight, that is, a leaf already taken into a
            // tree whose slot was not reused. Each merge of two leaves leaves one such slot, so
            // one is available below `symbols` when two inner nodes meet, and the scan above will
            // see the new node.
            while (!(empty(slot) && weight[slot] >= 9999)) {
                slot++;
            }
            node0[slot] = e1;
            node1[slot] = e2;
            weight[slot] = merged;
            root = slot;
        }
    }
    std::vector<std::string> code(symbols);
    if (root < 0) {
        return code; // fewer than two symbols: no tree (the decoder refuses such a table)
    }
    // Walks down from the root with the path so far; child 0 adds '0' and child 1 adds '1'. The
    // visiting order does not affect the codes.
    std::vector<std::pair<int, std::string>> stack{{root, ""}};
    while (!stack.empty()) {
        auto [n, path] = stack.back();
        stack.pop_back();
        const int kids[2] = {node0[n], node1[n]};
        for (int b = 0; b < 2; b++) {
            if (kids[b] >= 10000) {
                code[kids[b] - 10000] = path + char('0' + b);
            } else if (kids[b] >= 0) {
                stack.push_back({kids[b], path + char('0' + b)});
            }
        }
    }
    return code;
}

// Writes one weight byte per symbol, then the code of each value. Every value must be below
// `symbols`.
void putHuffman(BitWriter& w, int symbols, const std::vector<uint32_t>& values) {
    std::vector<uint64_t> counts(symbols, 0);
    for (uint32_t v : values) {
        counts[v]++;
    }
    // Weights of 8 bits whose sum stays below the used-entry mark (9,999), so the tree takes in
    // every symbol.
    const uint64_t total = std::max<uint64_t>(values.size(), 1);
    const uint64_t budget = std::max<int64_t>(1, 9000 - symbols);
    std::vector<uint16_t> weight(symbols, 0);
    for (int s = 0; s < symbols; s++) {
        // The added 1 keeps a rare symbol that occurs from rounding down to weight 0. With 256
        // symbols, 1024 values and a count of 4, this is 4 * 8744 / 1024 = 34, then 34 / 4 + 1 =
        // 9.
        weight[s] = static_cast<uint16_t>(
            std::min<uint64_t>(255, counts[s] * budget / total / 4 + (counts[s] ? 1 : 0)));
        w.put(weight[s], 8);
    }
    // The codes come from the rounded weights just written, not from the exact counts, since those
    // bytes are all a decoder has to rebuild the tree from.
    const std::vector<std::string> code = huffmanCodes(weight);
    for (uint32_t v : values) {
        for (char c : code[v]) {
            w.put(c == '1', 1);
        }
    }
}

// Codes values as literals (flag 0) or as copies of earlier values (flag 1, distance, length). The
// header holds the three field widths, so distBits and runBits must be at most 7 and valueBits at
// most 15.
void putRle(BitWriter& w, const std::vector<uint32_t>& values, int valueBits, int distBits, int runBits) {
    w.put(distBits, 3);
    w.put(runBits, 3);
    w.put(valueBits, 4);
    int minRun = 1;
    // Finds the shortest run that costs no more than literals, counting the flagless literal that
    // follows it. With 5-bit values and 3 bits each for distance and length, a run costs 12 bits
    // and a literal 6, so minRun is 2. It is not written: a decoder must derive it from the header
    // in the same way.
    while (minRun * (valueBits + 1) < distBits + runBits + valueBits + 1) {
        minRun++;
    }
    // The length field holds the run less minRun; in that example 0..7 stand for runs of 2 to 9.
    const int maxRun = (1 << runBits) - 1 + minRun;
    const size_t n = values.size();
    size_t i = 0;
    while (i < n) {
        int bestLen = 0, bestBack = 0;
        // Distance 0 is the value just before i. The source may run on into the values being
        // copied, so one literal can feed a long repeat. Equal lengths keep the nearest source.
        for (int back = 0; back < (1 << distBits) && static_cast<size_t>(back) < i; back++) {
            const size_t from = i - 1 - back;
            int len = 0;
            // A run is always followed by a literal, so it stops one value early.
            while (len < maxRun && i + len + 1 < n && values[from + len] == values[i + len]) {
                len++;
            }
            if (len > bestLen) {
                bestLen = len, bestBack = back;
            }
        }
        // With those widths, 7 7 7 7 becomes a literal 7, a run of two at distance 0, then a final
        // 7 without a flag. The search's early stop guarantees that this last value exists, so
        // values[i] below stays in range.
        if (bestLen >= minRun) {
            w.put(1, 1);
            w.put(bestBack, distBits);
            w.put(bestLen - minRun, runBits);
            i += bestLen;
        } else {
            w.put(0, 1);
        }
        w.put(values[i], valueBits);
        i++;
    }
}

// Builds an entry from a byte holding the explicit-levels flag and a 6-bit count, then each image
// as format, width, height, method and payload. The count is the caller's and is not checked
// against the number of images. Widths and heights are 8-bit fields, so they go up to 255.
std::string encodeOwnEntry(const std::vector<OwnImage>& images, bool explicitLods, int count) {
    BitWriter w;
    w.putByte(static_cast<uint8_t>((explicitLods ? 0x80 : 0) | (count & 0x3F)));
    for (const OwnImage& oi : images) {
        const TexImage& img = oi.image;
        const FmtInfo& f = kFmt[img.format];
        w.put(img.format, 4);
        w.put(img.width, 8);
        w.put(img.height, 8);
        w.put(oi.method, 4);
        const int p = img.width * img.height;
        switch (oi.method) {
        case 0:
        case 1:
            for (int y = 0; y < img.height; y++) {
                for (int x = 0; x < img.width; x++) {
                    const uint32_t v = img.texels[y * img.width + x];
                    switch (img.format) {
                    case kTexRGBA32:
                        w.put(v >> 16, 16);
                        w.put(v & 0xFFFF, 16);
                        break;
                    case kTexRGBA16:
                    case kTexIA16:
                        w.put(v, 16);
                        break;
                    case kTexRGB24:
                        w.put(v >> 8, 24);
                        break;
                    case kTexRGB15:
                        w.put(v >> 1, 15);
                        break;
                    case kTexIA4:
                    case kTexI4:
                        w.put(v, 4);
                        // An odd row of 4-bit texels gets a zero nibble so that the next row
                        // starts on a byte. The 15-bit RGB15 texels get no such padding and run on
                        // across rows.
                        if (x == img.width - 1 && (img.width & 1)) {
                            w.put(0, 4);
                        }
                        break;
                    default:
                        w.put(v, 8);
                        break;
                    }
                }
            }
            break;
        case 2:
        case 8: {
            auto planes = planesOf(img);
            // Methods 2 and 8 share one code table for all channels; 8 first writes its 3-bit
            // prediction number and then codes the differences in place of the values.
            if (oi.method == 8) {
                w.put(oi.prediction, 3);
                planes = predict(planes, img.width, f.channels * img.height, oi.prediction, f.levels);
            }
            putHuffman(w, f.levels, planes);
            putAlpha(w, img);
            break;
        }
        case 3: {
            const auto planes = planesOf(img);
            // Here each channel gets its own weights and codes, which costs f.levels weight bytes
            // per channel.
            for (int j = 0; j < f.channels; j++) {
                putHuffman(w, f.levels,
                           std::vector<uint32_t>(planes.begin() + j * p, planes.begin() + (j + 1) * p));
            }
            putAlpha(w, img);
            break;
        }
        case 4:
        case 9: {
            auto planes = planesOf(img);
            // As with 2 and 8, method 9 is method 4 run over predicted differences. The value
            // width follows from the channel levels, so 32 levels take 5 bits.
            if (oi.method == 9) {
                w.put(oi.prediction, 3);
                planes = predict(planes, img.width, f.channels * img.height, oi.prediction, f.levels);
            }
            putRle(w, planes, bitSize(f.levels));
            putAlpha(w, img);
            break;
        }
        default: { // 5, 6, 7: colour table and indices
            std::vector<uint32_t> table;
            std::vector<uint32_t> idx;
            // Numbers the colours in order of first appearance: texels A B A give the table A, B
            // and the indices 0, 1, 0. The 11-bit size field limits an image to 2047 distinct
            // colours.
            for (uint32_t v : img.texels) {
                const uint32_t e = tableEntry(img.format, v);
                auto it = std::find(table.begin(), table.end(), e);
                if (it == table.end()) {
                    table.push_back(e);
                    it = table.end() - 1;
                }
                idx.push_back(static_cast<uint32_t>(it - table.begin()));
            }
            w.put(static_cast<uint32_t>(table.size()), 11);
            for (uint32_t e : table) {
                putWide(w, e, f.colourBits);
            }
            const int entries = static_cast<int>(table.size());
            if (oi.method == 5) {
                const int bits = bitSize(entries);
                for (uint32_t i : idx) {
                    w.put(i, bits);
                }
            } else if (oi.method == 6) {
                putHuffman(w, entries, idx);
            } else {
                // A one-colour table has a bit size of 0, but run-length values are given at least
                // one bit.
                putRle(w, idx, entries > 256 ? std::max(9, bitSize(entries)) : std::max(1, bitSize(entries)));
            }
            break;
        }
        }
        // Runs for each image, so every image header begins on a byte boundary.
        w.endImage();
    }
    return w.bytes();
}

// Bit 0x40 in the first byte sets this kind apart from the entries of encodeOwnEntry. One palette
// serves all images, and each image is compressed on its own behind its width and height bytes.
std::string encodeZlibEntry(int format, const std::vector<uint16_t>& palette,
                            const std::vector<TexImage>& images, bool explicitLods, int count) {
    BitWriter w;
    w.putByte(static_cast<uint8_t>((explicitLods ? 0x80 : 0) | 0x40 | (count & 0x3F)));
    w.put(format, 8);
    // Stored less one so that 256 colours fit a byte; the palette must hold 1 to 256 entries.
    w.put(static_cast<uint32_t>(palette.size() - 1), 8);
    for (uint16_t c : palette) {
        w.put(c, 16);
    }
    std::string out = w.bytes();
    const bool four = format == kTexCI4Rgba || format == kTexCI4Ia;
    for (const TexImage& img : images) {
        out += static_cast<char>(img.width);
        out += static_cast<char>(img.height);
        std::string rows;
        for (int y = 0; y < img.height; y++) {
            for (int x = 0; x < img.width; x += four ? 2 : 1) {
                uint32_t v = img.texels[y * img.width + x];
                // Packs two 4-bit texels per byte, the left one high: 3 and 10 give 0x3A. An odd
                // row ends with a zero low nibble, so a width of 5 takes 3 bytes.
                if (four) {
                    const uint32_t second = x + 1 < img.width ? img.texels[y * img.width + x + 1] : 0;
                    v = (v & 15) << 4 | (second & 15);
                }
                rows += static_cast<char>(v);
            }
        }
        out += wzCompress(rows);
    }
    return out;
}

// Rounds the width up to 4, 8 or 16 texels for texels of 16 bits or more, 8 bits and 4 bits, which
// makes each row a multiple of 8 bytes. A row of 12 8-bit texels takes 16 bytes, and so does one
// of 20 4-bit texels.
uint32_t texLayoutBytes(int format, int width, int height) {
    const int bits = kFmt[format].texelBits;
    const int align = bits >= 16 ? 4 : bits == 8 ? 8 : 16;
    const int padded = (width + align - 1) / align * align;
    return static_cast<uint32_t>(padded * bits / 8 * height);
}

// Builds the bytes expected from decoding img with the given method. Padding beyond the texels
// stays zero, apart from the odd nibble handled below.
std::string texLayout(const TexImage& img, int method) {
    const int bits = kFmt[img.format].texelBits;
    const uint32_t rowBytes = texLayoutBytes(img.format, img.width, 1);
    std::string out(rowBytes * img.height, '\0');
    const int p = img.width * img.height;
    for (int y = 0; y < img.height; y++) {
        char* row = out.data() + y * rowBytes;
        // Texels of the row, plus the padding nibble of an odd 4-bit row.
        const int n = (bits == 4 && (img.width & 1)) ? img.width + 1 : img.width;
        for (int x = 0; x < n; x++) {
            const int t = y * img.width + x;
            uint32_t v;
            if (x < img.width) {
                v = decodedTexel(img.format, img.texels[t], method);
            } else if ((method >= 2 && method <= 4) || method >= 6) {
                v = t < p ? decodedTexel(img.format, img.texels[t], method) : 0; // the next texel
            } else {
                v = 0;
            }
            switch (bits) {
            case 32:
                // 32-bit texels are stored in the host's byte order, while 16-bit ones below go
                // high byte first.
                memcpy(row + 4 * x, &v, 4);
                break;
            case 16:
                row[2 * x] = static_cast<char>(v >> 8);
                row[2 * x + 1] = static_cast<char>(v);
                break;
            case 8:
                row[x] = static_cast<char>(v);
                break;
            default:
                // Even texels fill the high nibble. The OR relies on the buffer having started as
                // zeros.
                row[x / 2] = static_cast<char>(row[x / 2] | ((v & 15) << ((x & 1) ? 0 : 4)));
                break;
            }
        }
    }
    return out;
}

std::string texPaletteLayout(const std::vector<uint16_t>& palette) {
    std::string out;
    for (uint16_t c : palette) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c);
    }
    return out;
}

// The returned index is the texture number that rows() and the global image table refer to, so
// entries must keep their order.
int TextureSegment::add(const std::string& entry) {
    entries.push_back(entry);
    return static_cast<int>(entries.size()) - 1;
}

std::vector<image_entry> TextureSegment::rows() const {
    std::vector<image_entry> rows;
    uint32_t offset = 0;
    for (const std::string& e : entries) {
        rows.push_back({offset, 0});
        offset += static_cast<uint32_t>(e.size());
    }
    // The extra last row marks the end, so an entry's size is the next offset less its own.
    // Entries of 10 and 7 bytes give offsets 0, 10 and 17; the tail added by bytes() is not
    // counted.
    rows.push_back({offset, 0});
    return rows;
}

std::string TextureSegment::bytes() const {
    std::string out;
    for (const std::string& e : entries) {
        out += e;
    }
    // Room for texLoad's rounded-up copy of the last entry.
    out.append(32, '\0');
    return out;
}

// Starts from zeros and closes all 17 lists, so a list that is never filled in still reads as an
// empty one.
GlobalImageTableBuilder::GlobalImageTableBuilder() : bytes_(5112, '\0') {
    for (int i = 0; i < 17; i++) {
        list(i, {});
    }
}

void GlobalImageTableBuilder::list(int list, const std::vector<uint16_t>& placeholders) {
    // List 0 has 120 bytes and the later ones start 168 apart, so list 2 is at 288. At 8 bytes a
    // pair with one closing pair, list 0 holds up to 14 placeholders and the others 20; more would
    // run into what follows.
    size_t at = list == 0 ? 0 : 0x78 + 168 * (list - 1);
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) {
            bytes_[at++] = static_cast<char>(v >> s);
        }
    };
    for (uint16_t num : placeholders) {
        put32(0xFD100000); // texture image, RGBA 16-bit
        put32(0xABCD0000u | num);
    }
    put32(0xB8000000);
    put32(0);
}

void GlobalImageTableBuilder::record(int index, uint32_t textureOrAddress, uint8_t width, uint8_t height,
                                     uint8_t level, uint8_t format, uint8_t depth, uint8_t flagsS,
                                     uint8_t flagsT) {
    // Records are counted in 12-byte steps from the start of the table, not from the end of the
    // lists. The lists take up the first 2808 bytes, so indices below 234 would overwrite them;
    // record 267 starts at 3204.
    size_t at = static_cast<size_t>(index) * 12;
    for (int s = 24; s >= 0; s -= 8) {
        bytes_[at++] = static_cast<char>(textureOrAddress >> s);
    }
    // Seven one-byte fields and a zero complete the 12 bytes after the big-endian word.
    for (uint8_t b : {width, height, level, format, depth, flagsS, flagsT, uint8_t{0}}) {
        bytes_[at++] = static_cast<char>(b);
    }
}

// Red rises as green falls, with the alpha bit set, so all 16 colours differ and a wrong index
// shows up. Entry 15 is 0x7801.
std::vector<uint16_t> synthTexturePalette() {
    std::vector<uint16_t> palette;
    for (int i = 0; i < 16; i++) {
        palette.push_back(static_cast<uint16_t>(i << 11 | (15 - i) << 6 | 1));
    }
    return palette;
}

namespace {

// The file select's option icons, 16 x 16 (see synthTextureEntries): "#" a white outline, "o"
// a light blue fill, "x" red, "." clear.
// clang-format off
constexpr const char* kCopyIcon[16] = {
    "................",
    ".#########......",
    ".#ooooooo#......",
    ".#ooooooo#......",
    ".#ooo##########.",
    ".#ooo#oooooooo#.",
    ".#ooo#oooooooo#.",
    ".#ooo#oooooooo#.",
    ".#ooo#oooooooo#.",
    ".#ooo#oooooooo#.",
    ".#####oooooooo#.",
    ".....#oooooooo#.",
    ".....#oooooooo#.",
    ".....#oooooooo#.",
    ".....##########.",
    "................",
};
constexpr const char* kEraseIcon[16] = {
    "................",
    ".xx..........xx.",
    ".xxx........xxx.",
    "..xxx......xxx..",
    "...xxx....xxx...",
    "....xxx..xxx....",
    ".....xxxxxx.....",
    "......xxxx......",
    "......xxxx......",
    ".....xxxxxx.....",
    "....xxx..xxx....",
    "...xxx....xxx...",
    "..xxx......xxx..",
    ".xxx........xxx.",
    ".xx..........xx.",
    "................",
};
// clang-format on

TexImage iconImage(const char* const (&rows)[16]) {
    // Taking the rows as a reference to an array of 16 makes an icon with another row count fail
    // to compile. Any character other than '#', 'o' and 'x' becomes 0, which also clears the alpha
    // bit.
    TexImage img{kTexRGBA16, 16, 16, {}};
    for (const char* row : rows) {
        for (int x = 0; x < 16; x++) {
            const char c = row[x];
            img.texels.push_back(c == '#'   ? 31u << 11 | 31u << 6 | 31u << 1 | 1
                                 : c == 'o' ? 20u << 11 | 26u << 6 | 31u << 1 | 1
                                 : c == 'x' ? 31u << 11 | 4u << 6 | 4u << 1 | 1
                                            : 0u);
        }
    }
    return img;
}

} // namespace

// The position in this list is the texture number: synthGlobalImageTable points at 4 to 7, the
// plain yellow, plain blue, copy and erase images, so new entries belong at the end. The first
// four cover raw, compressed palette, run-length and Huffman coding.
std::vector<std::string> synthTextureEntries() {
    return {
        encodeOwnEntry({{texPattern(kTexRGBA16, 8, 8, 11), 0, 0}}, false, 1),
        encodeZlibEntry(kTexCI4Rgba, synthTexturePalette(), {texPattern(kTexCI4Rgba, 16, 16, 12)}, false, 4),
        encodeOwnEntry({{texPattern(kTexI8, 32, 32, 13), 4, 0}}, false, 1),
        encodeOwnEntry({{texPattern(kTexIA16, 16, 8, 14), 2, 0}}, false, 1),
        encodeOwnEntry(
            {{TexImage{kTexRGBA16, 8, 8, std::vector<uint32_t>(64, 31u << 11 | 31u << 6 | 1)}, 0, 0}}, false,
            1),
        encodeOwnEntry({{TexImage{kTexRGBA16, 8, 8, std::vector<uint32_t>(64, 31u << 1 | 1)}, 0, 0}}, false,
                       1),
        encodeOwnEntry({{iconImage(kCopyIcon), 0, 0}}, false, 1),
        encodeOwnEntry({{iconImage(kEraseIcon), 0, 0}}, false, 1),
    };
}

// Gives the icon's source texels for comparison; 0 is the copy icon and any other value the erase
// icon.
TexImage synthOptionIcon(int entry) {
    return iconImage(entry == 0 ? kCopyIcon : kEraseIcon);
}

std::string synthGlobalImageTable() {
    // The second argument is an index into synthTextureEntries, and the sizes given must match the
    // images there.
    GlobalImageTableBuilder gimg;
    gimg.record(267, 4, 8, 8, 1, 0, 2);   // ammo9mmimage
    gimg.record(281, 5, 8, 8, 1, 0, 2);   // crosshairimage
    gimg.record(338, 6, 16, 16, 1, 0, 2); // mainfolderimages 0: the file select's COPY icon
    gimg.record(339, 7, 16, 16, 1, 0, 2); // and 1: its ERASE icon
    return gimg.bytes();
}

void placeSynthImages(CartridgeBuilder& cart, char country) {
    const bool pal = country == kCartPal;
    TextureSegment seg;
    for (const std::string& e : synthTextureEntries()) {
        seg.add(e);
    }
    // Only the packed entries go here; the offsets from rows() are not placed by this function.
    cart.placeRaw(texSegmentImageOffset(pal), seg.bytes());
    cart.placeRaw(globalImageTableImageOffset(pal), synthGlobalImageTable());
}

bool placeSynthCartridgeWithImages(const std::string& dataDir, char country) {
    if (!placeSynthCartridge(dataDir, country)) {
        return false;
    }
    const std::string path = dataDir + "/tamro." + (country == kCartPal ? "pal-final" : "jpn-final") + ".z64";
    // The finished cartridge is read back and laid down first at offset 0, then the images go on
    // top. In the reverse order the old contents would overwrite them.
    std::ifstream in(path, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened also ends up here, as it yields no bytes.
    if (image.empty()) {
        return false;
    }
    CartridgeBuilder cart(country, static_cast<uint32_t>(image.size()));
    cart.placeRaw(0, image);
    placeSynthImages(cart, country);
    return cart.write(path);
}

// Subtracting kCartBase turns a cartridge address into the offset in the image file that placeRaw
// takes.
uint32_t texSegmentImageOffset(bool pal) {
    return (pal ? 0x108F7840u : 0x108F9050u) - kCartBase;
}

uint32_t globalImageTableImageOffset(bool pal) {
    return (pal ? 0x1028A0D0u : 0x1029DE80u) - kCartBase;
}

} // namespace tst
