// Model files and animations built from their layouts, for the model tests.
#include "model_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sidecar_builder.h"

namespace tst {

namespace {

// Added to a target's file offset when a pointer slot is written: offset 0x30 becomes 0x05000030.
// A null reference is written as plain 0, so it stays distinct from a target at offset 0.
constexpr uint64_t kSeg = 0x05000000;

// Writes in host byte order and never grows the string: at + sizeof v must lie inside s. The
// memcpy lets a field sit at an unaligned offset.
template <class T> void put(std::string& s, uint32_t at, T v) {
    memcpy(s.data() + at, &v, sizeof v);
}

} // namespace

// Everything added to the builder is kept as an item known by its index, and every link as a
// fix-up between items, because no offset exists until build() lays the file out. Records can
// therefore be linked in whatever order a test creates them.
ModelFileBuilder::ModelFileBuilder(int numSwitches, int numTextures)
    : numSwitches_(numSwitches), numTextures_(numTextures),
      textures_(static_cast<size_t>(numTextures) * 12, '\0') {
    for (int i = 0; i < numTextures; i++) {
        setTexture(i, 4000 + i); // above the texture cap: not loaded unless a test says so
    }
}

// The item index is what a ModelRef carries, while `list` keeps the placing order within its own
// area of the file. Adding is refused once the layout is fixed: a late item would keep offset 0
// and be written over the start of the file.
int ModelFileBuilder::add(std::vector<int>& list, const std::string& bytes, uint32_t align) {
    if (laidOut_) {
        throw std::logic_error("ModelFileBuilder: add after build");
    }
    items_.push_back({bytes, align});
    list.push_back(static_cast<int>(items_.size()) - 1);
    return static_cast<int>(items_.size()) - 1;
}

// Keeps the sibling chain consistent through fix-ups. The first child goes into the parent's child
// slot; a later one is joined to the child before it, so adding C after A and B sets B's next to C
// and C's prev to B. `parent` must be an id already returned, since it indexes lastChild_
// unchecked.
int ModelFileBuilder::node(uint16_t opcode, int parent, ModelRef record) {
    std::string bytes(48, '\0');
    put<uint16_t>(bytes, 0, opcode);
    // Alignment 4 matters for the root: the tables before it take 8 and 12 bytes an entry, so
    // their end is a multiple of 4 and the root follows without padding, where placeModel computes
    // it to be.
    const int item = add(nodes_, bytes, 4);
    const int id = static_cast<int>(nodes_.size()) - 1;
    parent_.push_back(parent);
    lastChild_.push_back(-1);
    ptr64({item, kSlotData}, record);
    if (parent >= 0) {
        ptr64({item, kSlotParent}, nodeRef(parent));
        const int prev = lastChild_[parent];
        if (prev < 0) {
            ptr64(nodeRef(parent).plus(kSlotChild), {item, 0});
        } else {
            ptr64(nodeRef(prev).plus(kSlotNext), {item, 0});
            ptr64({item, kSlotPrev}, nodeRef(prev));
        }
        lastChild_[parent] = id;
    } else if (root_ < 0) {
        // Only the first parentless node becomes the root; a later one gets no parent or sibling
        // links and is reached only through links the test adds.
        root_ = id;
    }
    return id;
}

// Changes this one slot only. The matching slot of the other node and lastChild_ keep their
// values, so a later node() still appends after the last child it recorded.
void ModelFileBuilder::link(int id, ModelSlot slot, ModelRef target) {
    // A later fix-up of the same slot wins.
    ptr64(nodeRef(id).plus(slot), target);
}

// The value goes into the slot as given, without the segment base or any offset added.
void ModelFileBuilder::linkRaw(int id, ModelSlot slot, uint64_t value) {
    raw64(nodeRef(id).plus(slot), value);
}

ModelRef ModelFileBuilder::data(const std::string& bytes, uint32_t align) {
    return {add(datas_, bytes, align), 0};
}

ModelRef ModelFileBuilder::displayList(const std::string& commands) {
    return {add(lists_, commands, 16), 0};
}

void ModelFileBuilder::ptr64(ModelRef at, ModelRef target) {
    fixes_.push_back({at, target, 8, false, 0});
}
// For slots with only four bytes of room; an 8-byte write would run into the field behind it.
void ModelFileBuilder::ptr32(ModelRef at, ModelRef target) {
    fixes_.push_back({at, target, 4, false, 0});
}
// Each byte becomes its own fix-up, which puts it in the same call-ordered list as the pointers:
// it can overwrite part of a pointer set earlier and be overwritten by one set later.
void ModelFileBuilder::raw(ModelRef at, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
        fixes_.push_back({at.plus(static_cast<uint32_t>(i)), {}, 1, true, static_cast<uint8_t>(bytes[i])});
    }
}
void ModelFileBuilder::raw64(ModelRef at, uint64_t v) {
    fixes_.push_back({at, {}, 8, true, v});
}

void ModelFileBuilder::setSwitch(int i, ModelRef node) {
    switches_.push_back({i, node});
}
// Raw values are kept apart and written after the references, so for the same switch the raw value
// wins whichever call came first.
void ModelFileBuilder::setSwitchRaw(int i, uint64_t v) {
    switchRaw_.push_back({i, v});
}
// Replaces the whole 12-byte entry at once, so nothing of an earlier call for i remains; entry 2
// covers bytes 24 to 35 of the table.
void ModelFileBuilder::setTexture(int i, uint32_t id, uint8_t w, uint8_t h) {
    std::string e(12, '\0');
    put<uint32_t>(e, 0, id);
    e[4] = static_cast<char>(w);
    e[5] = static_cast<char>(h);
    e[6] = 1;
    textures_.replace(static_cast<size_t>(i) * 12, 12, e);
}

// The arguments are not in file order: animPart comes first in the record, then the matrix. The
// group pointer at byte 8 is left to a fix-up.
ModelRef ModelFileBuilder::header(int16_t matrix, uint16_t animPart, ModelRef firstGroup, float radius) {
    std::string b(24, '\0');
    put<uint16_t>(b, 0, animPart);
    put<int16_t>(b, 2, matrix);
    put<float>(b, 16, radius);
    const ModelRef r = data(b);
    ptr64(r.plus(8), firstGroup);
    return r;
}

ModelRef ModelFileBuilder::group(float x, float y, float z, uint16_t joint, int16_t m0, int16_t m1,
                                 int16_t m2, float radius, ModelRef childGroup) {
    std::string b(40, '\0');
    put<float>(b, 0, x);
    put<float>(b, 4, y);
    put<float>(b, 8, z);
    put<uint16_t>(b, 12, joint);
    put<int16_t>(b, 14, m0);
    put<int16_t>(b, 16, m1);
    put<int16_t>(b, 18, m2);
    put<float>(b, 32, radius);
    const ModelRef r = data(b);
    ptr64(r.plus(24), childGroup);
    return r;
}

// Has no pointer slot, so 4-byte alignment is enough here, unlike the records that hold 8-byte
// pointers.
ModelRef ModelFileBuilder::groupSimple(float x, float y, float z, int16_t matrix, float radius) {
    std::string b(20, '\0');
    put<float>(b, 0, x);
    put<float>(b, 4, y);
    put<float>(b, 8, z);
    put<int16_t>(b, 12, matrix);
    put<float>(b, 16, radius);
    return data(b, 4);
}

// Bytes 16 to 23 lie between the linked slots and stay zero unless a test writes them with a
// fix-up.
ModelRef ModelFileBuilder::dlRecord(ModelRef primary, ModelRef secondary, ModelRef verts,
                                    uint16_t numVertices, int8_t modelType) {
    std::string b(40, '\0');
    put<uint16_t>(b, 32, numVertices);
    put<int8_t>(b, 34, modelType);
    const ModelRef r = data(b);
    ptr64(r, primary);
    ptr64(r.plus(8), secondary);
    ptr64(r.plus(24), verts);
    return r;
}

ModelRef ModelFileBuilder::dlPrimary(ModelRef primary, ModelRef verts, int32_t numVertices) {
    std::string b(32, '\0');
    put<int32_t>(b, 0, numVertices);
    const ModelRef r = data(b);
    ptr64(r.plus(8), verts);
    ptr64(r.plus(16), primary);
    return r;
}

ModelRef ModelFileBuilder::dlCollision(ModelRef primary, ModelRef secondary, ModelRef verts,
                                       int16_t numVertices, ModelRef collision, int16_t numCollision,
                                       ModelRef pointUsage, int16_t modelType) {
    std::string b(64, '\0');
    put<int16_t>(b, 24, numVertices);
    put<int16_t>(b, 26, numCollision);
    put<int16_t>(b, 48, modelType);
    const ModelRef r = data(b);
    ptr64(r, primary);
    ptr64(r.plus(8), secondary);
    ptr64(r.plus(16), verts);
    ptr64(r.plus(32), collision);
    ptr64(r.plus(40), pointUsage);
    return r;
}

ModelRef ModelFileBuilder::lod(float minDist, float maxDist, ModelRef affects) {
    std::string b(24, '\0');
    put<float>(b, 0, minDist);
    put<float>(b, 4, maxDist);
    const ModelRef r = data(b);
    ptr64(r.plus(8), affects);
    return r;
}

// The six floats fill bytes 0 to 23 exactly, so the two child pointers follow directly at 24 and
// 32.
ModelRef ModelFileBuilder::bsp(float px, float py, float pz, float vx, float vy, float vz, int16_t mode,
                               ModelRef left, ModelRef right) {
    std::string b(48, '\0');
    const float f[6] = {px, py, pz, vx, vy, vz};
    memcpy(b.data(), f, sizeof f);
    put<int16_t>(b, 40, mode);
    const ModelRef r = data(b);
    ptr64(r.plus(24), left);
    ptr64(r.plus(32), right);
    return r;
}

ModelRef ModelFileBuilder::switchRec(ModelRef controls) {
    const ModelRef r = data(std::string(16, '\0'));
    ptr64(r, controls);
    return r;
}

ModelRef ModelFileBuilder::head() {
    return data(std::string(4, '\0'), 4);
}

// Only the first 32 bytes are given values; the rest of the 448 stays zero.
ModelRef ModelFileBuilder::op05(int32_t numChildren, ModelRef children, ModelRef verts, ModelRef images) {
    std::string b(448, '\0');
    put<int32_t>(b, 0, numChildren);
    const ModelRef r = data(b);
    ptr64(r.plus(8), children);
    ptr64(r.plus(16), verts);
    ptr64(r.plus(24), images);
    return r;
}

ModelRef ModelFileBuilder::tube(int32_t numChildren, ModelRef children, ModelRef verts, ModelRef images,
                                const std::string& pictures, ModelRef n0, ModelRef n1) {
    std::string b(464, '\0');
    put<int32_t>(b, 16, numChildren);
    // Caps the text at 402 bytes, so it ends at byte 450 at the latest. Replacing equal lengths
    // keeps the record at 464 bytes; a longer insert would stretch it.
    b.replace(48, std::min<size_t>(pictures.size(), 402), pictures.substr(0, 402));
    const ModelRef r = data(b);
    ptr64(r, n0);
    ptr64(r.plus(8), n1);
    ptr64(r.plus(24), children);
    ptr64(r.plus(32), verts);
    ptr64(r.plus(40), images);
    return r;
}

// The count is written to byte 0 alone, so at most 255 entries can be told apart. With no entries
// a 4-byte filler item is still added, but the table's pointer is null.
ModelRef ModelFileBuilder::childTable(const std::vector<uint32_t>& entries) {
    std::string e;
    for (uint32_t v : entries) {
        e.append(reinterpret_cast<const char*>(&v), 4);
    }
    const ModelRef list = data(e.empty() ? std::string(4, '\0') : e, 4);
    std::string t(16, '\0');
    t[0] = static_cast<char>(entries.size());
    const ModelRef r = data(t);
    ptr64(r.plus(8), entries.empty() ? ModelRef{} : list);
    return r;
}

ModelRef ModelFileBuilder::gunfire(ModelRef image, float scale) {
    std::string b(48, '\0');
    put<float>(b, 32, scale);
    const ModelRef r = data(b);
    ptr64(r.plus(24), image);
    return r;
}

ModelRef ModelFileBuilder::shadow(ModelRef image, ModelRef headerNode) {
    const ModelRef r = data(std::string(48, '\0'));
    ptr64(r.plus(16), image);
    ptr64(r.plus(24), headerNode);
    return r;
}

ModelRef ModelFileBuilder::op11(ModelRef word60, float radius) {
    std::string b(80, '\0');
    put<float>(b, 64, radius);
    const ModelRef r = data(b);
    // The slot must be four bytes wide: the radius starts at byte 64, and since fix-ups are
    // applied over the finished bytes, an 8-byte pointer would wipe it out.
    ptr32(r.plus(60), word60);
    return r;
}

ModelRef ModelFileBuilder::op17(ModelRef other) {
    const ModelRef r = data(std::string(40, '\0'));
    ptr64(r.plus(24), other);
    return r;
}

ModelRef ModelFileBuilder::op20(ModelRef pointer) {
    const ModelRef r = data(std::string(16, '\0'));
    ptr64(r.plus(8), pointer);
    return r;
}

// The record is always exactly `size` bytes: a longer head is cut and a shorter one is followed by
// zeros.
ModelRef ModelFileBuilder::plain(uint32_t size, const std::string& head, uint32_t align) {
    std::string b(size, '\0');
    b.replace(0, std::min<size_t>(head.size(), size), head.substr(0, size));
    return data(b, align);
}

ModelRef ModelFileBuilder::vertices(int count) {
    std::string b(static_cast<size_t>(count) * 16, '\0');
    for (int i = 0; i < count; i++) {
        // Vertex i holds i in its first coordinate, so a test can tell from the loaded bytes which
        // vertex it is looking at.
        put<int16_t>(b, static_cast<uint32_t>(i) * 16, static_cast<int16_t>(i));
    }
    return data(b, 8);
}

// The first call assigns the offsets, and each call then writes the file afresh from the stored
// parts. Fix-ups, switches, textures and the trailer may still change between calls and show in
// the next result; only new items are refused.
std::string ModelFileBuilder::build() {
    if (!laidOut_) {
        uint32_t at = static_cast<uint32_t>(numSwitches_) * 8 + static_cast<uint32_t>(numTextures_) * 12;
        const auto place = [&](int item) {
            Item& it = items_[item];
            // Rounds up to the item's alignment: at 52 with alignment 16, (52 + 15) / 16 * 16
            // gives 64.
            at = (at + it.align - 1) / it.align * it.align;
            it.offset = at;
            at += static_cast<uint32_t>(it.bytes.size());
        };
        // The root right after the texture table, then the other nodes and the data.
        if (root_ >= 0) {
            place(nodes_[root_]);
        }
        for (size_t i = 0; i < nodes_.size(); i++) {
            if (static_cast<int>(i) != root_) {
                place(nodes_[i]);
            }
        }
        for (int d : datas_) {
            place(d);
        }
        for (int l : lists_) {
            place(l);
        }
        // Counts up to the end of the last list; the trailer is appended later and has no offset
        // of its own.
        size_ = at;
        laidOut_ = true;
    }
    std::string out(size_, '\0');
    for (auto& [i, r] : switches_) {
        const uint64_t v = r.null() ? 0 : kSeg + offsetOf(r);
        memcpy(out.data() + i * 8, &v, 8);
    }
    for (auto& [i, v] : switchRaw_) {
        memcpy(out.data() + i * 8, &v, 8);
    }
    out.replace(static_cast<size_t>(numSwitches_) * 8, textures_.size(), textures_);
    for (const Item& it : items_) {
        out.replace(it.offset, it.bytes.size(), it.bytes);
    }
    // Runs after all item bytes are in place and in call order, which is what lets a later fix-up
    // of a slot override an earlier one.
    for (const Fix& f : fixes_) {
        const uint32_t at = offsetOf(f.at);
        // The null test has to come before offsetOf, which throws for item -1.
        uint64_t v = f.isRaw ? f.value : (f.target.null() ? 0 : kSeg + offsetOf(f.target));
        // A width of 4 or 1 copies the first bytes of v, which are its low ones on a little-endian
        // host.
        memcpy(out.data() + at, &v, static_cast<size_t>(f.width));
    }
    return out + trailer_;
}

// Meaningful only after build(): until then every item's offset is 0. A null or unknown item
// throws std::out_of_range.
uint32_t ModelFileBuilder::offsetOf(ModelRef r) const {
    return items_.at(static_cast<size_t>(r.item)).offset + r.at;
}

uint32_t ModelFileBuilder::firstListOffset() const {
    // Without lists this is the end of the data, where the first list would otherwise begin, give
    // or take alignment.
    return lists_.empty() ? size_ : items_[lists_[0]].offset;
}

// Reserves zeroed whole bytes per frame, so frameBits should be a multiple of 8: 3 frames of 24
// bits give 9 bytes.
AnimBuilder::AnimBuilder(int frames, int angleBits, int frameBits, bool looping)
    : frames_n_(frames), angleBits_(angleBits), frameBits_(frameBits), looping_(looping),
      frames_(static_cast<size_t>(frames) * static_cast<size_t>(frameBits / 8), '\0') {}

// Writes the low `count` bits of value, highest first, and grows the string as needed. Value 5 in
// 3 bits at bit 6 sets bit 0x02 of byte 0, clears 0x01 and sets 0x80 of byte 1. Count may not
// exceed 32, the width of value.
void AnimBuilder::putBits(std::string& s, uint32_t bit, uint32_t value, int count) {
    for (int i = 0; i < count; i++) {
        const uint32_t b = bit + static_cast<uint32_t>(i);
        if (b / 8 >= s.size()) {
            s.resize(b / 8 + 1, '\0');
        }
        const bool on = (value >> (count - 1 - i)) & 1;
        if (on) {
            s[b / 8] = static_cast<char>(s[b / 8] | (0x80 >> (b % 8)));
        } else {
            // Zero bits are cleared rather than skipped, so writing a field again replaces its old
            // value.
            s[b / 8] = static_cast<char>(s[b / 8] & ~(0x80 >> (b % 8)));
        }
    }
}

void AnimBuilder::angle(int frame, int k, uint32_t value) {
    // With 8-bit angles and 24-bit frames, frame 2 slot 1 starts at bit 48 + 8 = 56, which is byte
    // 7. A slot beyond the frame's width would land in the next frame.
    putBits(frames_, static_cast<uint32_t>(frame * frameBits_ + angleBits_ * k), value, angleBits_);
}

// Descriptors are appended in call order, so a field's place is set by when it is added.
void AnimBuilder::rootField(uint16_t bitOffset, uint8_t bitCount, uint16_t valueOffset) {
    std::string d(6, '\0');
    put<uint16_t>(d, 0, bitOffset);
    d[2] = static_cast<char>(bitCount);
    put<uint16_t>(d, 4, valueOffset);
    desc_ += d;
}

// Uses the frame width current at the call, so rootFrameBits() must come first; while it is still
// 0, every frame maps to the same bits.
void AnimBuilder::rootBits(int frame, uint32_t bitOffset, uint32_t value, int count) {
    putBits(stream_, static_cast<uint32_t>(frame * rootFrameBits_) + bitOffset, value, count);
}

// The addresses are stored as given: the caller places frames(), descriptors() and stream() in
// memory first and passes where they went. Bytes 20 to 63 stay zero.
std::string AnimBuilder::record(int32_t address, uint32_t descAddr, uint32_t streamAddr) const {
    std::string r(64, '\0');
    put<int32_t>(r, 0, address);
    put<uint16_t>(r, 4, static_cast<uint16_t>(frames_n_));
    r[6] = static_cast<char>(angleBits_);
    r[7] = static_cast<char>(looping_ ? 1 : 0);
    put<uint32_t>(r, 8, descAddr);
    put<uint16_t>(r, 12, static_cast<uint16_t>(rootFrameBits_));
    put<uint16_t>(r, 14, static_cast<uint16_t>(frameBits_));
    put<uint32_t>(r, 16, streamAddr);
    return r;
}

bool writeModelSidecar(const std::string& dataDir, const std::string& region,
                       const std::vector<std::pair<std::string, std::string>>& files) {
    SidecarBuilder models;
    for (const auto& [name, bytes] : files) {
        models.addCompressed(name, bytes);
    }
    // The stage sidecar is attempted only once the model one is written, so true means both exist.
    return models.write(dataDir, "pcmodels", region) && SidecarBuilder().write(dataDir, "pccg", region);
}

} // namespace tst
