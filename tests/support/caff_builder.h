#pragma once
// CAFF containers made for tests: sections, names, file records and texture records, texels
// placed at the console's tiled addresses, and small DXT and 8888 encoders.
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

class CaffBuilder {
  public:
    // A section; its 1-based number.
    int section(const std::string& name);
    // A name string; its name index.
    uint32_t name(const std::string& s);
    // A file record whose blob is appended to section sect (1-based; 0 gives no section and
    // no bytes). Its record index.
    uint32_t file(uint32_t nameIndex, int sect, const std::string& blob);
    // A file record with raw fields, nothing appended.
    uint32_t rawFile(uint32_t nameIndex, int sect, uint32_t start, uint32_t size);
    // Appends bytes to a section without a record (a pool filled later); the offset they got.
    uint32_t append(int sect, const std::string& bytes);

    // The container. Header fields are laid out as a reader expects; tests patch bytes after.
    std::string build() const;

    // Layout knobs.
    uint32_t skipLen = 5; // the skipped block after the labels
    uint32_t gap = 3;     // bytes between the section names and the names block
    uint32_t a2 = 12;     // the second length before the section data

  private:
    struct Rec {
        uint32_t name, start, size;
        int sect;
    };
    std::vector<std::string> sectNames_;
    std::vector<std::string> sectData_;
    std::vector<std::string> names_;
    std::vector<Rec> recs_;
};

// The 112-byte texture record.
std::string textureRecord(int fmt, int w, int h, int swap, int mips, uint32_t start = 0, uint32_t end = 0);

// The byte address of element (col, row) of a tiled surface width elements wide with bpe
// bytes per element.
uint32_t tiledAddress(uint32_t col, uint32_t row, uint32_t width, int bpe);
// Places a row-major w x h array of elements into a tiled surface (width w + col0) at
// (col0, row0); the surface is as long as its last element needs.
std::string tile(const std::string& linear, int w, int h, int bpe, int col0 = 0, int row0 = 0);
// Exchanges the bytes of every 16-bit word.
std::string swap16(std::string s);

// One DXT1 colour block from its endpoints (5:6:5) and 16 two-bit indices (texel 0 first).
std::string dxtColorBlock(uint16_t c0, uint16_t c1, const int idx[16]);
// One DXT5 alpha block from its endpoints and 16 three-bit indices.
std::string dxtAlpha5Block(uint8_t a0, uint8_t a1, const int idx[16]);
// One DXT3 alpha block from 16 four-bit values.
std::string dxtAlpha3Block(const int a[16]);

// Encoders of a w x h RGBA8 image into linear blocks (row of blocks after row). Each block's
// colours are the 5:6:5 extremes of its texels in four-colour order; alpha is exact for DXT3's
// nibbles and nearest for DXT5. Used where the test compares a decode of the same blocks.
std::string encodeDxt(const std::vector<uint8_t>& rgba, int w, int h, int fmt);
// The console's 8888 texel bytes (alpha first) of an RGBA8 image, row-major.
std::string encode8888(const std::vector<uint8_t>& rgba);

} // namespace tst
