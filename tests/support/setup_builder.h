#pragma once
// Setup files for tests: pads named by their floor tile, bound pads with boxes, waypoints and
// groups, patrol paths, AI lists, intro words and records of any type, written in the layout
// the loader receives (host order, 8-byte slots holding file offsets).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

struct SetupPadDef {
    std::array<float, 3> pos{};
    std::string tile; // the pad's name: the tile it stands on
    std::array<float, 3> up{0, 1, 0};
    std::array<float, 3> look{0, 0, 1};
};

// Where each section went in the last bytes() (file offsets).
struct SetupLayout {
    uint32_t waypoints = 0, groups = 0, intro = 0, records = 0, paths = 0, ailists = 0, pads = 0,
             boundpads = 0, padnames = 0, boundpadnames = 0;
    std::vector<uint32_t> recordAt; // each record's offset, the end record last
    std::vector<uint32_t> waypointNeighbours, groupNeighbours, groupWaypoints, pathLists;
};

class SetupFileBuilder {
  public:
    int pad(const SetupPadDef& p);
    // bbox: xmin, xmax, ymin, ymax, zmin, zmax (file units).
    int boundPad(const SetupPadDef& p, const std::array<float, 6>& bbox);
    int waypoint(int pad, std::vector<int32_t> neighbours, int32_t group = -1);
    int group(std::vector<int32_t> neighbours, std::vector<int32_t> waypoints);
    int path(std::vector<int32_t> waypoints, uint8_t id = 0, uint8_t loop = 0);
    int aiList(std::vector<uint8_t> bytes, int32_t id);
    void intro(std::vector<int32_t> words) { intro_ = std::move(words); }

    // A record of `type` of its length in words, all zero but the header; returns its index.
    int record(uint8_t type, uint16_t extrascale = 256, uint8_t state = 0);
    // An object record with its model, pad and flags filled.
    int object(uint8_t type, int16_t obj, int16_t pad, uint32_t flags = 0, uint32_t flags2 = 0,
               uint16_t extrascale = 256);
    // Word n of record i (0 is the header).
    uint32_t& word(int record, int n);
    // The record list normally ends with the end record; a raw list may leave it out.
    bool endRecord = true;
    // Leave out the pad name tables (their slots stay 0).
    bool padNames = true;

    std::string bytes(SetupLayout* layout = nullptr) const;

  private:
    struct Pad {
        SetupPadDef def;
        bool bound;
        std::array<float, 6> bbox;
    };
    struct Waypoint {
        int pad;
        std::vector<int32_t> neighbours;
        int32_t group;
    };
    struct Group {
        std::vector<int32_t> neighbours, waypoints;
    };
    struct Path {
        std::vector<int32_t> list;
        uint8_t id, loop;
    };
    struct AiList {
        std::vector<uint8_t> bytes;
        int32_t id;
    };
    std::vector<Pad> pads_, boundPads_;
    std::vector<Waypoint> waypoints_;
    std::vector<Group> groups_;
    std::vector<Path> paths_;
    std::vector<AiList> aiLists_;
    std::vector<int32_t> intro_;
    std::vector<std::vector<uint32_t>> records_;
};

// The file copied to 8-byte aligned memory that lives as long as the object, and loaded as the
// stage loader does (setupLoadFile) for stage 9 under `name`.
class LoadedSetup {
  public:
    explicit LoadedSetup(const std::string& bytes, const char* name = "UsetupsevbunkerZ");
    bool ok() const { return ok_; }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(mem_.data()); }

  private:
    std::vector<uint64_t> mem_;
    bool ok_ = false;
};

} // namespace tst
