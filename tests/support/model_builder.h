#pragma once
// Model files in the PC layout the loader reads, built node by node: the switch table, the
// texture table, the root node right after it, the other nodes, records and data, and the
// display lists at the tail in the order they were added. Every link is a segment-5 address
// (0x05000000 + the offset), written here from the layout's own offsets, not from the
// program's structures, so a test that reads a loaded file checks the layout too.
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

// A place in the file being built: an item and a byte offset inside it; item -1 is null.
struct ModelRef {
    int item = -1;
    uint32_t at = 0;
    ModelRef plus(uint32_t n) const { return {item, at + n}; }
    bool null() const { return item < 0; }
};

// Node slots, by their offsets in the 48-byte node.
enum ModelSlot : uint32_t {
    kSlotData = 8,
    kSlotParent = 16,
    kSlotNext = 24,
    kSlotPrev = 32,
    kSlotChild = 40
};

class ModelFileBuilder {
  public:
    ModelFileBuilder(int numSwitches = 0, int numTextures = 0);

    // A node of `opcode` (kind plus flag bits) with `record`, linked as the last child of
    // `parent` (-1: the root, or a free node when there is already a root). Returns its id.
    int node(uint16_t opcode, int parent = -1, ModelRef record = {});
    ModelRef nodeRef(int id) const { return {nodes_[id], 0}; }
    // Overrides one link of a node (for crafted files): a reference, or a raw slot value.
    void link(int id, ModelSlot slot, ModelRef target);
    void linkRaw(int id, ModelSlot slot, uint64_t value);

    // Bytes placed between the nodes and the display lists (records, vertices, tables).
    ModelRef data(const std::string& bytes, uint32_t align = 8);
    ModelRef zeros(uint32_t n, uint32_t align = 8) { return data(std::string(n, '\0'), align); }
    // A display list (16-byte commands) at the tail, after those added before it.
    ModelRef displayList(const std::string& commands);
    // Bytes after the last display list (for crafted files).
    void trailer(const std::string& bytes) { trailer_ = bytes; }

    // Fix-ups: the slot at `at` holds `target`'s segment-5 address (0 for null), 8 or 4 bytes.
    void ptr64(ModelRef at, ModelRef target);
    void ptr32(ModelRef at, ModelRef target);
    // Raw values written over the built bytes.
    void raw(ModelRef at, const std::string& bytes);
    void raw64(ModelRef at, uint64_t v);

    void setSwitch(int i, ModelRef node);
    void setSwitchRaw(int i, uint64_t v);
    void setTexture(int i, uint32_t id, uint8_t w = 8, uint8_t h = 8);

    // Records of the node kinds, with their pointer slots linked; each returns the record.
    ModelRef header(int16_t matrix, uint16_t animPart = 0, ModelRef firstGroup = {}, float radius = 0);
    ModelRef group(float x, float y, float z, uint16_t joint, int16_t m0, int16_t m1 = -1, int16_t m2 = -1,
                   float radius = 0, ModelRef childGroup = {});
    ModelRef groupSimple(float x, float y, float z, int16_t matrix, float radius = 0);
    ModelRef dlRecord(ModelRef primary, ModelRef secondary = {}, ModelRef vertices = {},
                      uint16_t numVertices = 0, int8_t modelType = 1);
    ModelRef dlPrimary(ModelRef primary, ModelRef vertices = {}, int32_t numVertices = 0);
    // `modelType` picks the walk's render modes (1 opaque whatever the draw style; 3 and 4 have
    // the translucent modes of a fading object).
    ModelRef dlCollision(ModelRef primary, ModelRef secondary, ModelRef vertices, int16_t numVertices,
                         ModelRef collision, int16_t numCollision, ModelRef pointUsage,
                         int16_t modelType = 1);
    ModelRef lod(float minDist, float maxDist, ModelRef affects);
    ModelRef bsp(float px, float py, float pz, float vx, float vy, float vz, int16_t mode, ModelRef left,
                 ModelRef right);
    ModelRef switchRec(ModelRef controls);
    ModelRef head();
    // Kinds 5 and 7: `numChildren` child tables at `children`, over `vertices` and `images`.
    ModelRef op05(int32_t numChildren, ModelRef children, ModelRef vertices, ModelRef images);
    ModelRef tube(int32_t numChildren, ModelRef children, ModelRef vertices, ModelRef images,
                  const std::string& pictures = {}, ModelRef n0 = {}, ModelRef n1 = {});
    // A child table of `entries` (4 bytes each) : returns the table (16 bytes).
    ModelRef childTable(const std::vector<uint32_t>& entries);
    ModelRef gunfire(ModelRef image, float scale = 1);
    ModelRef shadow(ModelRef image, ModelRef headerNode);
    ModelRef op11(ModelRef word60, float radius = 0);
    ModelRef op17(ModelRef other);
    ModelRef op20(ModelRef pointer);
    // Records without pointer slots: `size` bytes starting with `head`.
    ModelRef plain(uint32_t size, const std::string& head = {}, uint32_t align = 4);
    // Vertices (16 bytes each; coordinates only).
    ModelRef vertices(int count);

    // The file's bytes (the layout is fixed by the first call).
    std::string build();
    // After build: the byte offset of a reference.
    uint32_t offsetOf(ModelRef r) const;
    uint32_t firstListOffset() const;

  private:
    struct Item {
        std::string bytes;
        uint32_t align;
        uint32_t offset = 0;
    };
    struct Fix {
        ModelRef at;
        ModelRef target;
        int width;
        bool isRaw;
        uint64_t value;
    };
    int add(std::vector<int>& list, const std::string& bytes, uint32_t align);

    int numSwitches_, numTextures_;
    std::vector<Item> items_;
    std::vector<int> nodes_, datas_, lists_;
    std::vector<int> parent_, lastChild_;
    int root_ = -1;
    std::vector<Fix> fixes_;
    std::vector<std::pair<int, uint64_t>> switchRaw_;
    std::vector<std::pair<int, ModelRef>> switches_;
    std::string textures_;
    std::string trailer_;
    bool laidOut_ = false;
    uint32_t size_ = 0;
};

// One angle field packed for an animation frame: the low `width` bits of value.
struct AnimField {
    uint32_t value;
    int width;
};

// Animations as the playback reads them: the 64-byte record (host order), the joint data
// (frames of `bitsPerFrame` bits, most significant bit first) and the root-motion descriptors
// (6 bytes each) and stream.
class AnimBuilder {
  public:
    AnimBuilder(int frames, int angleBits, int frameBits, bool looping = false);
    // Frame f's angle at slot k (bit offset angleBits * k); `value` is the w-bit field.
    void angle(int frame, int k, uint32_t value);
    // Root-motion fields: descriptors {bitOffset, bitCount, valueOffset}; per-frame stream bits.
    void rootField(uint16_t bitOffset, uint8_t bitCount, uint16_t valueOffset);
    void rootBits(int frame, uint32_t bitOffset, uint32_t value, int count);
    void rootFrameBits(int bits) { rootFrameBits_ = bits; }

    const std::string& frames() const { return frames_; }
    std::string descriptors() const { return desc_; }
    std::string stream() const { return stream_; }
    // The 64-byte record with the given console addresses.
    std::string record(int32_t address, uint32_t descAddr, uint32_t streamAddr) const;

  private:
    static void putBits(std::string& s, uint32_t bit, uint32_t value, int count);
    int frames_n_, angleBits_, frameBits_, rootFrameBits_ = 0;
    bool looping_;
    std::string frames_, desc_, stream_;
};

// Writes a model sidecar ("pcmodels-<region>") holding each {name, file} compressed, and an
// empty stage sidecar, under `dataDir`.
bool writeModelSidecar(const std::string& dataDir, const std::string& region,
                       const std::vector<std::pair<std::string, std::string>>& files);

} // namespace tst
