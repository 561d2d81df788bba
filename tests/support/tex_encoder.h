#pragma once
// Game texture entries made from texels: both encodings with every method, the decoded layout
// the renderer reads (computed here from the source texels, independently of the decoder),
// and the cartridge pieces that carry them: the texture table's rows, the image segment and
// the global image table.
#include <cstdint>
#include <string>
#include <vector>

#include "game/tex/tex.h"

namespace tst {

// Formats by entry index.
enum TexFmt {
    kTexRGBA32 = 0,
    kTexRGBA16,
    kTexRGB24,
    kTexRGB15,
    kTexIA16,
    kTexIA8,
    kTexIA4,
    kTexI8,
    kTexI4,
    kTexCI8Rgba,
    kTexCI4Rgba,
    kTexCI8Ia,
    kTexCI4Ia,
};

// An image by its texel values: RGBA32 0xRRGGBBAA; RGBA16 and RGB15 r<<11|g<<6|b<<1|a;
// RGB24 0xRRGGBB00 (alpha not stored); IA16 i<<8|a; IA8 i<<4|a; IA4 i<<1|a; I8, I4 the
// intensity; colour-indexed formats the palette index.
struct TexImage {
    int format = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> texels;
};

// A test pattern of `format`: every channel varies, with a few repeats for the compressors.
TexImage texPattern(int format, int width, int height, uint32_t seed = 1);

// MSB-first bit stream.
class BitWriter {
  public:
    void put(uint32_t value, int bits);
    void putByte(uint8_t b) { put(b, 8); }
    // The decoder starts each own-encoding image on a fresh byte and skips one whole byte when
    // an image ends on a byte boundary.
    void endImage();
    void padToByte();
    std::string bytes() const;
    size_t bitCount() const { return bits_; }

  private:
    std::vector<uint8_t> out_;
    size_t bits_ = 0;
};

// Each symbol's code ("0"/"1" from the root) in the tree the format's rule builds from these
// weights (at most 2,048); empty for a symbol outside the tree.
std::vector<std::string> huffmanCodes(const std::vector<uint16_t>& weights);
// Huffman table of `symbols` weights (scaled from the values' counts) and the values' codes,
// built by the tree rule of the format.
void putHuffman(BitWriter& w, int symbols, const std::vector<uint32_t>& values);
// Run-length block: D, R (3 bits each), V (4 bits), then literals and back-references.
void putRle(BitWriter& w, const std::vector<uint32_t>& values, int valueBits, int distBits = 3,
            int runBits = 3);

// One image of the own encoding.
struct OwnImage {
    TexImage image;
    int method = 0;
    int prediction = 0; // methods 8 and 9
};
// An own-encoding entry (header byte first). `count` is the header's image count.
std::string encodeOwnEntry(const std::vector<OwnImage>& images, bool explicitLods, int count);
// A zlib-type entry (header byte first): format, palette, then each image's size and deflate
// stream of unpadded index rows.
std::string encodeZlibEntry(int format, const std::vector<uint16_t>& palette,
                            const std::vector<TexImage>& images, bool explicitLods, int count);

// The decoded bytes of one image as the pool holds them (rows padded, 16-bit texels high byte
// first, 32-bit texels host-order words). `method` picks the texel rules that differ: RGB24
// alpha (0 for method 5) and the padding nibble of an odd 4-bit row.
std::string texLayout(const TexImage& image, int method);
// A palette as the pool holds it after the images.
std::string texPaletteLayout(const std::vector<uint16_t>& palette);
// Padded bytes of one image.
uint32_t texLayoutBytes(int format, int width, int height);

// The texture table's rows for entries placed one after another (offsets from the image
// segment's start, the closing row last), and the segment's bytes.
struct TextureSegment {
    std::vector<std::string> entries;
    int add(const std::string& entry); // the texture number
    std::vector<image_entry> rows() const;
    std::string bytes() const;
};

// The global image table as the cartridge holds it (big-endian): 17 lists and the records.
class GlobalImageTableBuilder {
  public:
    GlobalImageTableBuilder();
    // List `list` (0 to 16): the texture numbers of its placeholders, in order, then the end.
    void list(int list, const std::vector<uint16_t>& placeholders);
    // Record `index` (230 to 425).
    void record(int index, uint32_t textureOrAddress, uint8_t width, uint8_t height, uint8_t level,
                uint8_t format, uint8_t depth, uint8_t flagsS = 0, uint8_t flagsT = 0);
    std::string bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// The synthetic cartridge's textures (their sizes are the twin texture table's rows,
// assets_synth/synth_textures.h): 0 an 8 x 8 RGBA16 raw image, 1 a 16 x 16 CI4 zlib-type
// texture with four computed levels, 2 a 32 x 32 I8 run-length image, 3 a 16 x 8 IA16
// Huffman image, 4 and 5 8 x 8 RGBA16 raw images of solid yellow (255, 255, 0) and solid
// blue (0, 0, 255), 6 and 7 the file select's COPY and ERASE icons (synthOptionIcon), 16 x 16
// RGBA16 raw images.
std::vector<std::string> synthTextureEntries();
// The file select's option icon `entry` (0 COPY: two sheets, white outlines filled light blue;
// 1 ERASE: a red cross), clear around them.
TexImage synthOptionIcon(int entry);
// The synthetic global image table: the 9 mm ammunition icon (record 267) shows texture 4
// (yellow) and the crosshair (record 281) texture 5 (blue), both 8 x 8 RGBA16; the file
// select's COPY and ERASE icons (records 338 and 339, entries 0 and 1 of its images) textures
// 6 and 7, 16 x 16; the rest empty.
std::string synthGlobalImageTable();
class CartridgeBuilder;
// Places the textures as the image segment and the global image table for the program of
// `country` (PAL addresses for 'P', else JP); `tamro-mkcart --synth` places them too.
void placeSynthImages(CartridgeBuilder& cart, char country);
// placeSynthCartridge's data folder with the images placed as well.
bool placeSynthCartridgeWithImages(const std::string& dataDir, char country);
std::vector<uint16_t> synthTexturePalette();

// Image offsets of the image segment and the global image table on a cartridge of region
// (pal or not).
uint32_t texSegmentImageOffset(bool pal);
uint32_t globalImageTableImageOffset(bool pal);

} // namespace tst
