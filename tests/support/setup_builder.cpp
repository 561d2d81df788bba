/*
 * Collects the parts of a setup file and lays them out as one byte string. The adding calls only
 * store definitions and return numbers for them, without checking the numbers they are given, so
 * parts may refer to others added later. bytes() then writes fixed-size rows with empty slots,
 * followed by the lists and strings of varying length, and pokes each one's offset back into its
 * row. The header goes in last, once every section's offset is known. Nothing stored changes in
 * bytes(), so it can be called again after more additions.
 */
#include "setup_builder.h"

#include <cstring>
#include <stdexcept>

#include "game/stage/setup.h"

namespace tst {

namespace {

// Words per record type 0 to 47 (type 48, the end, and above: 1); the kit's own copy, so that
// tools without the program's code can build files.
constexpr uint8_t kWords[48] = {
    1, 74, 2, 36, 38, 36, 68, 38, 40, 8, 72, 166, 36, 62, 8, 1,  1,  36, 3,  8,  50, 38, 6, 4,
    1, 2,  2, 2,  2,  2,  6,  1,  6,  6, 3,  6,   36, 12, 8, 52, 52, 1,  36, 36, 10, 62, 7, 42,
};

// A growing buffer addressed by offsets rather than pointers, since growth can move its storage.
// poke and slot overwrite bytes that must already have been written.
class Out {
  public:
    uint32_t at() const { return static_cast<uint32_t>(s_.size()); }
    void align(uint32_t n) {
        while (s_.size() % n != 0) {
            s_.push_back('\0');
        }
    }
    // Copies the value's memory as it stands, so T must be plain data and its size sets the
    // field's width; callers name T where a literal could give another one.
    template <class T> void put(const T& v) {
        const char* p = reinterpret_cast<const char*>(&v);
        s_.append(p, sizeof v);
    }
    void zeros(uint32_t n) { s_.append(n, '\0'); }
    template <class T> void poke(uint32_t at, const T& v) { std::memcpy(&s_[at], &v, sizeof v); }
    void slot(uint32_t at, uint32_t offset) { poke<uint64_t>(at, offset); }
    std::string& str() { return s_; }

  private:
    std::string s_;
};

// Aligned because strings or AI bytes of any length may come before it. The list {3, 7} takes 12
// bytes (3, 7, -1); an empty one is still a lone -1 with a real offset.
uint32_t putList(Out& o, const std::vector<int32_t>& list) {
    o.align(4);
    const uint32_t at = o.at();
    for (int32_t v : list) {
        o.put(v);
    }
    o.put<int32_t>(-1);
    return at;
}

uint32_t putString(Out& o, const std::string& s) {
    const uint32_t at = o.at();
    o.str().append(s);
    o.str().push_back('\0');
    return at;
}

// Nine floats and 4 bytes of padding put the name slot at 40 and the tile slot at 48, for a row of
// 56 bytes. A bound pad's six box floats follow it, making 80.
void putPadRow(Out& o, const SetupPadDef& p) {
    for (float v : p.pos) {
        o.put(v);
    }
    for (float v : p.up) {
        o.put(v);
    }
    for (float v : p.look) {
        o.put(v);
    }
    o.zeros(4);
    o.zeros(8); // name slot, filled later
    o.zeros(8); // tile
}

} // namespace

int SetupFileBuilder::pad(const SetupPadDef& p) {
    pads_.push_back({p, false, {}});
    return static_cast<int>(pads_.size()) - 1;
}

// Bound pads are numbered from kBoundPadBase, so the first one returns that value itself rather
// than 0.
int SetupFileBuilder::boundPad(const SetupPadDef& p, const std::array<float, 6>& bbox) {
    boundPads_.push_back({p, true, bbox});
    return kBoundPadBase + static_cast<int>(boundPads_.size()) - 1;
}

int SetupFileBuilder::waypoint(int pad, std::vector<int32_t> neighbours, int32_t group) {
    waypoints_.push_back({pad, std::move(neighbours), group});
    return static_cast<int>(waypoints_.size()) - 1;
}

int SetupFileBuilder::group(std::vector<int32_t> neighbours, std::vector<int32_t> waypoints) {
    groups_.push_back({std::move(neighbours), std::move(waypoints)});
    return static_cast<int>(groups_.size()) - 1;
}

int SetupFileBuilder::path(std::vector<int32_t> waypoints, uint8_t id, uint8_t loop) {
    paths_.push_back({std::move(waypoints), id, loop});
    return static_cast<int>(paths_.size()) - 1;
}

int SetupFileBuilder::aiList(std::vector<uint8_t> bytes, int32_t id) {
    aiLists_.push_back({std::move(bytes), id});
    return static_cast<int>(aiLists_.size()) - 1;
}

// The length comes from kWords, so type 1 gets 74 words (296 bytes); types from 48 up get the
// header word alone.
int SetupFileBuilder::record(uint8_t type, uint16_t extrascale, uint8_t state) {
    PropDefHeaderRecord h{extrascale, state, type};
    std::vector<uint32_t> words(type < 48 ? kWords[type] : 1u, 0);
    std::memcpy(&words[0], &h, 4);
    records_.push_back(std::move(words));
    return static_cast<int>(records_.size()) - 1;
}

int SetupFileBuilder::object(uint8_t type, int16_t obj, int16_t pad, uint32_t flags, uint32_t flags2,
                             uint16_t extrascale) {
    const int i = record(type, extrascale);
    // Words 1 to 3 are filled below, so a record needs at least four.
    if (records_[static_cast<size_t>(i)].size() < 4) {
        throw std::invalid_argument("not an object record type");
    }
    // The model goes in the low half and the pad in the high half: obj 5 on pad 10 gives
    // 0x000A0005. Casting to 16 bits first keeps a negative obj from spreading its sign over the
    // pad.
    word(i, 1) = static_cast<uint16_t>(obj) | static_cast<uint32_t>(static_cast<uint16_t>(pad)) << 16;
    word(i, 2) = flags;
    word(i, 3) = flags2;
    return i;
}

// Both indices are checked: one out of range, or negative, throws std::out_of_range.
uint32_t& SetupFileBuilder::word(int record, int n) {
    return records_.at(static_cast<size_t>(record)).at(static_cast<size_t>(n));
}

std::string SetupFileBuilder::bytes(SetupLayout* layoutOut) const {
    SetupLayout l;
    Out o;
    // Room for the header's ten 8-byte slots. It also keeps every section off offset 0, which is
    // left to mean an absent table.
    o.zeros(80);

    // Section rows, each table ended by its terminator.
    o.align(8);
    // Row sizes from here to the name tables are multiples of 8 (24, 16, 56, 80), so each table
    // and its slots stay 8-byte aligned without more padding.
    l.waypoints = o.at();
    for (const Waypoint& w : waypoints_) {
        o.put<int32_t>(w.pad);
        o.zeros(4);
        o.zeros(8);
        o.put<int32_t>(w.group);
        o.put<int32_t>(-1);
    }
    o.put<int32_t>(-1);
    o.zeros(20);
    l.groups = o.at();
    // Group rows hold nothing but their two list slots, so they start as zeros; the extra row is
    // the terminator.
    o.zeros(24 * static_cast<uint32_t>(groups_.size() + 1));
    l.paths = o.at();
    for (const Path& p : paths_) {
        o.zeros(8);
        o.put(p.id);
        o.put(p.loop);
        o.zeros(6);
    }
    o.zeros(16);
    l.ailists = o.at();
    for (const AiList& a : aiLists_) {
        o.zeros(8);
        o.put(a.id);
        o.zeros(4);
    }
    o.zeros(16);
    l.pads = o.at();
    for (const Pad& p : pads_) {
        putPadRow(o, p.def);
    }
    o.zeros(56);
    l.boundpads = o.at();
    for (const Pad& p : boundPads_) {
        putPadRow(o, p.def);
        for (float v : p.bbox) {
            o.put(v);
        }
    }
    o.zeros(80);
    // When left out, both layout offsets keep their 0 and so do the header slots.
    if (padNames) {
        l.padnames = o.at();
        o.zeros(8 * static_cast<uint32_t>(pads_.size() + 1));
        l.boundpadnames = o.at();
        o.zeros(8 * static_cast<uint32_t>(boundPads_.size() + 1));
    }

    l.intro = o.at();
    for (int32_t v : intro_) {
        o.put(v);
    }
    if (intro_.empty()) {
        o.put<int32_t>(0);
    }
    // The intro is made of 4-byte words, so an odd number of them needs 4 bytes of padding here.
    o.align(8);
    l.records = o.at();
    for (const auto& r : records_) {
        l.recordAt.push_back(o.at());
        for (uint32_t v : r) {
            o.put(v);
        }
    }
    if (endRecord) {
        l.recordAt.push_back(o.at());
        // The type is the header's last byte, which is the top byte of a little-endian word.
        o.put<uint32_t>(static_cast<uint32_t>(PROPDEF_END) << 24);
    }

    // Lists and names.
    for (size_t i = 0; i < waypoints_.size(); i++) {
        const uint32_t at = putList(o, waypoints_[i].neighbours);
        l.waypointNeighbours.push_back(at);
        // The slot is 8 bytes into a 24-byte row, so waypoint 1's is at l.waypoints + 32.
        o.slot(l.waypoints + 24 * static_cast<uint32_t>(i) + 8, at);
    }
    for (size_t i = 0; i < groups_.size(); i++) {
        const uint32_t n = putList(o, groups_[i].neighbours);
        const uint32_t w = putList(o, groups_[i].waypoints);
        l.groupNeighbours.push_back(n);
        l.groupWaypoints.push_back(w);
        o.slot(l.groups + 24 * static_cast<uint32_t>(i), n);
        o.slot(l.groups + 24 * static_cast<uint32_t>(i) + 8, w);
    }
    for (size_t i = 0; i < paths_.size(); i++) {
        const uint32_t at = putList(o, paths_[i].list);
        l.pathLists.push_back(at);
        o.slot(l.paths + 16 * static_cast<uint32_t>(i), at);
    }
    for (size_t i = 0; i < aiLists_.size(); i++) {
        const uint32_t at = o.at();
        // Copied without alignment or an added terminator; the list's own bytes must end it.
        o.str().append(reinterpret_cast<const char*>(aiLists_[i].bytes.data()), aiLists_[i].bytes.size());
        o.slot(l.ailists + 16 * static_cast<uint32_t>(i), at);
    }
    for (size_t i = 0; i < pads_.size(); i++) {
        const uint32_t at = putString(o, pads_[i].def.tile);
        // The row's name slot and the name table's entry share one string.
        o.slot(l.pads + 56 * static_cast<uint32_t>(i) + 40, at);
        if (padNames) {
            o.slot(l.padnames + 8 * static_cast<uint32_t>(i), at);
        }
    }
    for (size_t i = 0; i < boundPads_.size(); i++) {
        const uint32_t at = putString(o, boundPads_[i].def.tile);
        o.slot(l.boundpads + 80 * static_cast<uint32_t>(i) + 40, at);
        if (padNames) {
            o.slot(l.boundpadnames + 8 * static_cast<uint32_t>(i), at);
        }
    }
    o.align(8);

    // The header's order is not the order of writing: the intro and records come before the paths
    // here, though they lie after the pads in the file.
    const uint32_t header[10] = {l.waypoints, l.groups, l.intro,     l.records,  l.paths,
                                 l.ailists,   l.pads,   l.boundpads, l.padnames, l.boundpadnames};
    for (int i = 0; i < 10; i++) {
        o.slot(static_cast<uint32_t>(8 * i), header[i]);
    }
    if (layoutOut) {
        *layoutOut = l;
    }
    return o.str();
}

} // namespace tst
