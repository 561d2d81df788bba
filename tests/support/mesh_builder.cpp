/*
 * Assembles a synthetic mesh container in memory from three growing byte strings: descriptors in
 * data_, vertex and index bytes in gpu_, and a command stream of typed records in stream_, with
 * numbers stored big-endian. The buffer methods append bytes to gpu_, describe them in data_ and
 * return an offset or key, which the caller then passes to bindVertices or draw, so buffers come
 * before the records that name them. Record methods append in call order and return the record's
 * stream offset, for use by jump and patch. build wraps everything in a container of its own,
 * while addSceneStream and addTo write into a builder the caller holds.
 */
#include "mesh_builder.h"

#include <cstring>

#include "caff_builder.h"

namespace tst {

void putBe16(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v >> 8);
    s[at + 1] = char(v);
}
void putBe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s[at + i] = char(v >> (24 - 8 * i));
    }
}
void putBeF(std::string& s, size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putBe32(s, at, u);
}
// Bytes outside the position stay zero for the caller to fill in; posOff + 12 must not exceed
// stride, since the writes are unchecked.
std::string vertex(int stride, float x, float y, float z, int posOff) {
    std::string v(size_t(stride), '\0');
    putBeF(v, size_t(posOff), x);
    putBeF(v, size_t(posOff) + 4, y);
    putBeF(v, size_t(posOff) + 8, z);
    return v;
}

namespace {
// Pads before appending, not after, so the returned offset is a multiple of 4: with 5 bytes held,
// the new ones start at 8.
uint32_t appendAligned(std::string& s, const std::string& bytes) {
    s.resize((s.size() + 3) & ~size_t(3));
    const uint32_t at = uint32_t(s.size());
    s += bytes;
    return at;
}
std::string be32s(uint32_t v) {
    std::string s(4, '\0');
    putBe32(s, 0, v);
    return s;
}
} // namespace

uint32_t MeshStreamBuilder::data(const std::string& bytes) {
    return appendAligned(data_, bytes);
}
uint32_t MeshStreamBuilder::gpu(const std::string& bytes) {
    return appendAligned(gpu_, bytes);
}

uint32_t MeshStreamBuilder::vertexDescriptor(uint32_t stride, uint32_t gpuOff, uint32_t size) {
    return data(be32s(stride) + be32s(0) + be32s(gpuOff) + be32s(size));
}

uint32_t MeshStreamBuilder::vertexBuffer(uint32_t stride, const std::string& vertices) {
    return vertexDescriptor(stride, gpu(vertices), uint32_t(vertices.size()));
}

uint32_t MeshStreamBuilder::indexDescriptor(uint32_t key, uint32_t gpuOff, uint32_t size, uint32_t kind) {
    return data(be32s(key) + be32s(gpuOff) + be32s(size) + be32s(kind));
}

// Returns the key, not the descriptor's offset, because draw names its indices by key. A negative
// key asks for a fresh one.
uint32_t MeshStreamBuilder::indexBuffer(const std::vector<uint32_t>& idx, bool wide, int64_t key) {
    std::string b;
    for (uint32_t i : idx) {
        std::string e = be32s(i);
        // The narrow form keeps the low two bytes of the big-endian word, so 5 becomes 00 05 and
        // an index above 65535 loses its high part.
        b += wide ? e : e.substr(2);
    }
    const uint32_t at = gpu(b);
    // A fresh key: the offset of a 4-byte filler in ".data".
    const uint32_t k = key >= 0 ? uint32_t(key) : data(std::string(4, '\x7f'));
    indexDescriptor(k, at, uint32_t(b.size()), wide ? 6 : 1);
    return k;
}

// The returned ordinal counts textures in the order added, which build keeps when it writes their
// records.
int MeshStreamBuilder::texture(const std::string& name, int w, int h) {
    textures_.emplace_back(name, textureRecord(6, w, h, 0, 1, 0, 0));
    return int(textures_.size()) - 1;
}

void MeshStreamBuilder::bindPose(const std::vector<std::vector<float>>& bones) {
    // Header of 56 bytes: tag, count at +24, first entry's offset at +52; 52-byte entries.
    const uint32_t head = data(std::string(56, '\0'));
    std::string entries(52 * bones.size(), '\0');
    for (size_t i = 0; i < bones.size(); i++) {
        for (size_t k = 0; k < 3 && k < bones[i].size(); k++) {
            putBeF(entries, 52 * i + 12 + 4 * k, bones[i][k]);
        }
    }
    // Appending may move data_'s storage, so the header is kept as an offset and filled in only
    // now, when the entries' place is known. Bone 1's y, for example, lies 52 + 12 + 4 = 68 bytes
    // past first.
    const uint32_t first = data(entries);
    std::memcpy(&data_[head], "pose", 4);
    putBe32(data_, head + 24, uint32_t(bones.size()));
    putBe32(data_, head + 52, first);
}

void MeshStreamBuilder::boneNames(const std::vector<std::string>& names) {
    bones_.clear();
    for (const std::string& n : names) {
        bones_ += n;
        bones_ += '\0';
    }
}

// The length field counts the 4-byte header too: a draw's 16-byte body gives 20. It has 16 bits,
// so a body over 65531 bytes would wrap it.
uint32_t MeshStreamBuilder::record(uint8_t type, const std::string& body) {
    const uint32_t at = uint32_t(stream_.size());
    std::string r(4, '\0');
    putBe16(r, 0, uint16_t(4 + body.size()));
    r[2] = char(type);
    stream_ += r + body;
    return at;
}

uint32_t MeshStreamBuilder::passStart(bool blended) {
    // The braces list four separate chars; a string literal would end at its first zero byte.
    return record(26, std::string{0, 0, 0, char(blended ? 2 : 0)});
}
uint32_t MeshStreamBuilder::blendRange(uint32_t end, bool blended) {
    return record(21, be32s(end) + std::string{0, 0, 0, char(blended ? 2 : 0)});
}
uint32_t MeshStreamBuilder::renderState(uint32_t state, uint32_t value) {
    return record(12, be32s(state) + be32s(value));
}
uint32_t MeshStreamBuilder::shader(uint32_t vs) {
    return record(2, be32s(vs));
}
uint32_t MeshStreamBuilder::bindVertices(uint32_t desc) {
    return record(46, be32s(0) + be32s(desc));
}

// No entry count is stored; it follows from the record's length, 4 + 8 + 8 per entry, so three
// entries make 36.
uint32_t MeshStreamBuilder::bindTextures(const std::vector<Bind>& entries) {
    std::string b(8, '\0');
    for (const Bind& e : entries) {
        std::string x(8, '\0');
        putBe32(x, 0, e.ord);
        putBe16(x, 4, e.slot);
        putBe16(x, 6, e.two);
        b += x;
    }
    return record(45, b);
}

uint32_t MeshStreamBuilder::draw(uint32_t prim, uint32_t count, uint32_t key, uint32_t inst, uint8_t type) {
    return record(type, be32s(prim) + be32s(count) + be32s(key) + be32s(inst));
}

uint32_t MeshStreamBuilder::matrix(const float e[16]) {
    std::string b(76, '\0');
    for (int i = 0; i < 16; i++) {
        putBeF(b, 12 + 4 * size_t(i), e[i]);
    }
    return record(33, b);
}
uint32_t MeshStreamBuilder::noMatrix() {
    return record(37, "");
}

// The bytes are not padded, so a count that is not a multiple of 4 leaves the next record
// unaligned.
uint32_t MeshStreamBuilder::palette(const std::vector<uint8_t>& bytes) {
    std::string b(8, '\0');
    putBe16(b, 4, uint16_t(bytes.size()));
    b.append(bytes.begin(), bytes.end());
    return record(19, b);
}

uint32_t MeshStreamBuilder::remap(const std::vector<uint16_t>& values) {
    std::string b(8 + 8 * values.size(), '\0');
    putBe16(b, 4, uint16_t(values.size()));
    for (size_t i = 0; i < values.size(); i++) {
        putBe16(b, 8 + 8 * i, values[i]);
    }
    return record(18, b);
}

// b10 and b11 are named for their offsets in the record: body bytes 6 and 7 after the 4-byte
// header.
uint32_t MeshStreamBuilder::reflection(float amount, uint8_t b10, uint8_t b11) {
    std::string b(24, '\0');
    putBe16(b, 4, 12);
    b[6] = char(b10);
    b[7] = char(b11);
    putBeF(b, 8, amount);
    return record(6, b);
}

uint32_t MeshStreamBuilder::jump(uint32_t to) {
    return record(25, be32s(to));
}
uint32_t MeshStreamBuilder::end() {
    return record(29, "");
}
// Overwrites in place, so later offsets hold as long as the bytes fit inside the stream. A
// record's body starts 4 past its offset: a forward jump is mended at its offset + 4.
void MeshStreamBuilder::patch(uint32_t at, const std::string& bytes) {
    stream_.replace(at, bytes.size(), bytes);
}

std::string MeshStreamBuilder::streamBytes() const {
    // Works on a copy, so more records can still be added afterwards. A streamCap of 0 or more is
    // stored in place of the real size.
    std::string st = stream_;
    putBe32(st, 4, streamCap < 0 ? uint32_t(st.size()) : uint32_t(streamCap));
    return st;
}
// Trailing room: the descriptor scan stops 16 bytes before the end of ".data".
std::string MeshStreamBuilder::dataBytes() const {
    return data_ + std::string(16, '\0');
}
std::string MeshStreamBuilder::gpuBytes() const {
    return gpu_.empty() ? std::string(4, '\0') : gpu_;
}

// Names 0 and 1 are fixed here, so callers register the mesh's name and then the stream's before
// anything else.
void MeshStreamBuilder::addTo(CaffBuilder& b, int data, int gpu, int stream) const {
    b.file(0, data, dataBytes());
    b.file(0, gpu, gpuBytes());
    b.file(1, stream, streamBytes());
}

std::vector<uint8_t> identityPalette() {
    std::vector<uint8_t> pal;
    for (int b = 0; b < 32; b++) {
        pal.push_back(uint8_t(b));
    }
    return pal;
}

std::vector<std::vector<float>> bindRows(const std::vector<std::array<float, 3>>& bones) {
    std::vector<std::vector<float>> rows;
    for (const auto& p : bones) {
        rows.push_back({p[0], p[1], p[2]});
    }
    return rows;
}

// The bone names come from the argument; names and textures set on m itself are written only by
// build. The returned sections let the caller add further files.
SceneSections addSceneStream(CaffBuilder& b, const MeshStreamBuilder& m,
                             const std::vector<std::string>& bones) {
    const int data = b.section(".data");
    const int gpu = b.section(".gpu");
    b.name("scene/root");
    b.name("scene/stream");
    m.addTo(b, data, gpu, b.section(".stream"));
    std::string names;
    for (const std::string& n : bones) {
        names += n;
        names += '\0';
    }
    b.file(b.name("scene/bones"), data, names);
    return {data, gpu};
}

std::string MeshStreamBuilder::build() const {
    CaffBuilder b;
    const int data = b.section(".data");
    const int gpu = b.section(".gpu");
    const int stream = b.section(".stream");
    b.name("mesh");
    b.name("stream");
    const uint32_t nBones = b.name("bones");
    addTo(b, data, gpu, stream);
    if (!bones_.empty()) {
        b.file(nBones, data, bones_);
    }
    for (const auto& [name, rec] : textures_) {
        b.file(b.name(name), data, rec);
    }
    return b.build();
}

} // namespace tst
