#pragma once
// Stand-tile files for tests: tiles by name, room, points and links, or neighbours named and
// linked by the builder; the bytes come out in the file layout the loader receives, and
// StanFile places them in console memory and loads them as the stage loader does.
#include <cstdint>
#include <string>
#include <vector>

#include "game/stage/stan.h"

namespace tst {

struct StanPt {
    int16_t x, y, z;
    // The tile across the edge that starts here: a builder tile name ("" a wall), or a raw
    // link value when `raw` is set.
    std::string to;
    bool raw = false;
    uint16_t link = 0;
};

struct StanTileDef {
    std::string name; // "p12a", "q3b7"; names that do not parse are stored as given by idhi/idlo
    uint8_t room = 0;
    std::vector<StanPt>
        points; // edges i -> i + 1 go so that the inside is on the right looking along x right, z up
    int c = 0, d = 1, e = 2; // the ordered triple
    uint8_t special = 0;
    uint8_t r = 0, g = 0, b = 0;
    int pointCount = -1; // -1: points.size()
};

class StanFileBuilder {
  public:
    // Adds a tile and returns its index.
    int tile(const StanTileDef& def);
    // An axis-aligned rectangular tile x0..x1 by z0..z1 at height y (all four points at y);
    // its edges are 0: x = x0, 1: z = z1, 2: x = x1, 3: z = z0. Triple C, D, E = points 0, 1, 2.
    int rect(const std::string& name, uint8_t room, int16_t x0, int16_t z0, int16_t x1, int16_t z1,
             int16_t y = 0);
    // Links edge ea of tile a and edge eb of tile b to each other.
    void link(int a, int ea, int b, int eb);
    StanTileDef& operator[](int i) { return tiles_[static_cast<size_t>(i)]; }
    int size() const { return static_cast<int>(tiles_.size()); }

    // The file: prefix (word, pad, one slot, zero slot), the records, then an 8-byte 0 end
    // unless `endWord` is false.
    std::string bytes(bool endWord = true) const;
    // Byte offset of tile i in the file.
    uint32_t offsetOf(int i) const;

  private:
    std::vector<StanTileDef> tiles_;
};

// A file placed at a 32-bit address below the image window with an unreadable page right
// after its last byte (so a read past the end faults), checked, fixed up and loaded as the
// stage loader does, at level scale `scale`.
class StanFile {
  public:
    explicit StanFile(const std::string& bytes, float scale = 1.0f);
    explicit StanFile(const StanFileBuilder& b, float scale = 1.0f);
    ~StanFile();
    StanFile(const StanFile&) = delete;
    StanFile& operator=(const StanFile&) = delete;

    StandTile* tile(int i) const; // the builder's tile i
    StanPrefixRecord* file() const { return file_; }
    uint32_t size() const { return size_; }
    s32 records() const { return records_; } // what the check kept

  private:
    void* map_ = nullptr;
    size_t mapBytes_ = 0;
    StanPrefixRecord* file_ = nullptr;
    uint32_t size_ = 0;
    s32 records_ = 0;
    std::vector<uint32_t> offsets_;
};

// A floor of `cols` x `rows` square tiles `tile` units wide, in rooms of `roomTiles` x
// `roomTiles` tiles numbered from 1 row by row, every tile linked to its neighbours (the
// benchmarks' large stage: 100 x 50 tiles of 40 units in 50 rooms).
StanFileBuilder tileGrid(int cols, int rows, int tile, int roomTiles);

} // namespace tst
