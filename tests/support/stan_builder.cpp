/*
 * Collects stand tiles and writes them as a little-endian file image: a 24-byte header, one record
 * per tile in the order added, and an optional zero end word. Links are kept as tile names and
 * turned into offsets only in bytes(), so a tile can link to one added later. tileGrid() uses the
 * same calls to lay out a whole floor.
 */
#include "stan_builder.h"

#include <cstring>
#include <string>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace tst {

namespace {

// An 8-byte head plus 8 bytes a point, with room for at least three: 2 points still take 32 bytes,
// 4 take 40.
uint32_t recordSize(int points) {
    return 8u + 8u * static_cast<uint32_t>(points < 3 ? 3 : points);
}

// The name as the file stores it: p or q, a number up to 32767, a letter, an optional digit
// 1-7; anything else as 0xFFFF and 255.
void packName(const std::string& name, uint16_t* hi, uint8_t* lo) {
    *hi = 0xFFFF;
    *lo = 255;
    size_t i = 1;
    unsigned long number = 0;
    // Stops after six digits, so the number cannot overflow; a seventh digit then fails the letter
    // test below.
    while (i < name.size() && i < 7 && name[i] >= '0' && name[i] <= '9') {
        number = number * 10 + static_cast<unsigned long>(name[i++] - '0');
    }
    if (name.empty() || (name[0] != 'p' && name[0] != 'q') || i == 1 || number > 32767 || i >= name.size() ||
        name[i] < 'a' || name[i] > 'z') {
        return;
    }
    // The low byte is letter * 8 + digit: "p12c3" gives 12 and 2 * 8 + 3 = 19, and "q12c3" differs
    // only in the top bit of the number.
    const int letter = name[i++] - 'a';
    int digit = 0;
    if (i < name.size() && name[i] >= '1' && name[i] <= '7') {
        digit = name[i++] - '0';
    }
    if (i != name.size()) {
        return;
    }
    *hi = static_cast<uint16_t>(number | (name[0] == 'q' ? 0x8000u : 0u));
    *lo = static_cast<uint8_t>(letter * 8 + digit);
}

// Writes the low byte first, over bytes that must already exist in s.
void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

} // namespace

int StanFileBuilder::tile(const StanTileDef& def) {
    tiles_.push_back(def);
    return size() - 1;
}

int StanFileBuilder::rect(const std::string& name, uint8_t room, int16_t x0, int16_t z0, int16_t x1,
                          int16_t z1, int16_t y) {
    StanTileDef d;
    d.name = name;
    d.room = room;
    // This point order makes edge 0 the x0 side, 1 the z1 side, 2 the x1 side and 3 the z0 side;
    // tileGrid() links by these numbers.
    d.points = {{x0, y, z0, ""}, {x0, y, z1, ""}, {x1, y, z1, ""}, {x1, y, z0, ""}};
    return tile(d);
}

// Sets both directions at once. The names are copied now, so both tiles must already be added and
// have the given points.
void StanFileBuilder::link(int a, int ea, int b, int eb) {
    tiles_[static_cast<size_t>(a)].points[static_cast<size_t>(ea)].to = tiles_[static_cast<size_t>(b)].name;
    tiles_[static_cast<size_t>(b)].points[static_cast<size_t>(eb)].to = tiles_[static_cast<size_t>(a)].name;
}

uint32_t StanFileBuilder::offsetOf(int i) const {
    uint32_t at = 24;
    for (int k = 0; k < i; k++) {
        const StanTileDef& t = tiles_[static_cast<size_t>(k)];
        at += recordSize(t.pointCount >= 0 ? t.pointCount : static_cast<int>(t.points.size()));
    }
    return at;
}

std::string StanFileBuilder::bytes(bool endWord) const {
    std::string s(24, '\0');
    s[8] = 24;                                         // the one slot: the first record
    std::unordered_map<std::string, uint32_t> offsets; // the first tile of each name
    uint32_t next = 24;
    for (const StanTileDef& t : tiles_) {
        // A first pass places every record before links are resolved. emplace keeps the earliest
        // offset when a name occurs twice.
        offsets.emplace(t.name, next);
        const int count = t.pointCount >= 0 ? t.pointCount : static_cast<int>(t.points.size());
        next += recordSize(count < 16 ? count : 15);
    }
    for (const StanTileDef& t : tiles_) {
        const int count = t.pointCount >= 0 ? t.pointCount : static_cast<int>(t.points.size());
        const size_t at = s.size();
        // The size must follow the same rule as in the pass above, or the link offsets would miss
        // their records.
        s.resize(at + recordSize(count < 16 ? count : 15), '\0');
        uint16_t hi;
        uint8_t lo;
        packName(t.name, &hi, &lo);
        put16(s, at, hi);
        s[at + 2] = static_cast<char>(lo);
        s[at + 3] = static_cast<char>(t.room);
        put16(s, at + 4,
              static_cast<uint16_t>((t.special & 0xF) << 12 | (t.r & 0xF) << 8 | (t.g & 0xF) << 4 |
                                    (t.b & 0xF)));
        put16(s, at + 6,
              static_cast<uint16_t>((count & 0xF) << 12 | (t.c & 0xF) << 8 | (t.d & 0xF) << 4 | (t.e & 0xF)));
        // Bounded by the record as well as the list: with pointCount 2 and four points given,
        // three are written; with fewer points than the record holds, the rest stays zero.
        for (size_t i = 0; i < t.points.size() && at + 8 + 8 * i + 8 <= s.size(); i++) {
            const StanPt& p = t.points[i];
            uint16_t link = p.link;
            if (!p.raw && !p.to.empty()) {
                const auto target = offsets.find(p.to);
                if (target == offsets.end()) {
                    throw std::runtime_error("stan builder: no tile " + p.to);
                }
                // Counted in 8-byte units with a bias of 16: the first record, at 24, gives 16,
                // and one following a four-point tile, at 64, gives 21.
                link = static_cast<uint16_t>((target->second - 24 + 128) / 8);
            }
            const size_t pt = at + 8 + 8 * i;
            put16(s, pt, static_cast<uint16_t>(p.x));
            put16(s, pt + 2, static_cast<uint16_t>(p.y));
            put16(s, pt + 4, static_cast<uint16_t>(p.z));
            put16(s, pt + 6, link);
        }
    }
    if (endWord) {
        s.append(8, '\0');
    }
    return s;
}

// cols and rows must be multiples of roomTiles: rooms are counted by whole division, so cells of a
// partial room would get no tile and their index would stay 0.
StanFileBuilder tileGrid(int cols, int rows, int tile, int roomTiles) {
    StanFileBuilder b;
    std::vector<int> index(static_cast<size_t>(cols) * rows);
    for (int room = 0; room < (cols / roomTiles) * (rows / roomTiles); room++) {
        const int rc = room % (cols / roomTiles), rr = room / (cols / roomTiles);
        for (int i = 0; i < roomTiles * roomTiles; i++) {
            const int col = rc * roomTiles + i % roomTiles, row = rr * roomTiles + i / roomTiles;
            // Appended piece by piece: "p" + to_string(...) trips a false overlap warning
            // in the optimiser's view of the inserted prefix.
            std::string name = "p";
            name += std::to_string(row * cols + col);
            name += 'a';
            // Tiles are added room by room, so the builder's index differs from the cell number.
            // With 4 columns and rooms of 2 x 2, cell 2 opens the second room and is tile 4.
            index[row * cols + col] =
                b.rect(name, static_cast<uint8_t>(room + 1), static_cast<int16_t>(col * tile),
                       static_cast<int16_t>(row * tile), static_cast<int16_t>(col * tile + tile),
                       static_cast<int16_t>(row * tile + tile));
        }
    }
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < cols; col++) {
            const int t = index[row * cols + col];
            if (col + 1 < cols) {
                // Linking only to the next column and the next row covers each shared edge once,
                // as link() sets both sides; the grid's outer edges get no link.
                b.link(t, 2, index[row * cols + col + 1], 0);
            }
            if (row + 1 < rows) {
                b.link(t, 1, index[(row + 1) * cols + col], 3);
            }
        }
    }
    return b;
}

} // namespace tst
