#pragma once
// Containers holding a recorded render stream for the mesh replay: ".data" descriptors, ".gpu"
// vertex and index buffers, ".stream" records, texture records, bind pose and bone names.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

class CaffBuilder;

// Big-endian appenders and a vertex of stride bytes with its position at posOff.
void putBe16(std::string& s, size_t at, uint16_t v);
void putBe32(std::string& s, size_t at, uint32_t v);
void putBeF(std::string& s, size_t at, float v);
std::string vertex(int stride, float x, float y, float z, int posOff = 0);

class MeshStreamBuilder {
  public:
    // Raw ".data" / ".gpu" bytes at a 4-byte boundary; their offset.
    uint32_t data(const std::string& bytes);
    uint32_t gpu(const std::string& bytes);
    // A vertex buffer in ".gpu" and its descriptor in ".data"; the descriptor's offset.
    uint32_t vertexBuffer(uint32_t stride, const std::string& vertices);
    // A vertex-buffer descriptor with raw fields; its offset.
    uint32_t vertexDescriptor(uint32_t stride, uint32_t gpuOff, uint32_t size);
    // An index buffer (16-bit, or 32-bit when wide) in ".gpu" and its descriptor; the key draws
    // name it by (a fresh ".data" offset unless key is given).
    uint32_t indexBuffer(const std::vector<uint32_t>& idx, bool wide = false, int64_t key = -1);
    // An index-buffer descriptor with raw fields.
    uint32_t indexDescriptor(uint32_t key, uint32_t gpuOff, uint32_t size, uint32_t kind);
    // A texture record named name (w x h, no texels); its ordinal.
    int texture(const std::string& name, int w = 4, int h = 4);
    void bindPose(const std::vector<std::vector<float>>& bones);
    void boneNames(const std::vector<std::string>& names);

    // Stream records; each returns its stream offset. body is what follows the 4-byte header.
    uint32_t record(uint8_t type, const std::string& body);
    uint32_t passStart(bool blended);                     // 26
    uint32_t blendRange(uint32_t end, bool blended);      // 21
    uint32_t renderState(uint32_t state, uint32_t value); // 12
    uint32_t shader(uint32_t vs);                         // 2
    uint32_t bindVertices(uint32_t desc);                 // 46
    struct Bind {
        uint32_t ord;
        uint16_t slot;
        uint16_t two; // the two bytes after the slot
    };
    uint32_t bindTextures(const std::vector<Bind>& entries); // 45
    uint32_t draw(uint32_t prim, uint32_t count, uint32_t key, uint32_t inst = 1, uint8_t type = 48);
    uint32_t matrix(const float e[16]);                                  // 33
    uint32_t noMatrix();                                                 // 37
    uint32_t palette(const std::vector<uint8_t>& bytes);                 // 19
    uint32_t remap(const std::vector<uint16_t>& values);                 // 18
    uint32_t reflection(float amount, uint8_t b10 = 0, uint8_t b11 = 2); // 6
    uint32_t jump(uint32_t to);                                          // 25
    uint32_t end();                                                      // 29
    // Overwrites stream bytes at a record offset (damaged records, later jump targets).
    void patch(uint32_t at, const std::string& bytes);

    // The stream header's length cap (the whole stream when negative).
    int64_t streamCap = -1;
    // The container.
    std::string build() const;
    // Adds the three records to a container being built (".data" and ".gpu" first in their
    // sections: call before any other record of those sections).
    void addTo(CaffBuilder& b, int data, int gpu, int stream) const;
    // The three sections' bytes as build() places them (the stream with its cap written).
    std::string streamBytes() const;
    std::string dataBytes() const;
    std::string gpuBytes() const;

  private:
    std::string data_;
    std::string gpu_;
    std::string stream_ = std::string(36, '\0');
    std::vector<std::pair<std::string, std::string>> textures_;
    std::string bones_;
};

// The palette 0..31, each entry its own index.
std::vector<uint8_t> identityPalette();
// Bind positions as MeshStreamBuilder::bindPose takes them.
std::vector<std::vector<float>> bindRows(const std::vector<std::array<float, 3>>& bones);

// The two sections a scene container's pictures go into.
struct SceneSections {
    int data;
    int gpu;
};
// Starts a scene container with `m`: the ".data" and ".gpu" sections, the names "scene/root" and
// "scene/stream", the stream's records and, as the ".data" record of name 2 ("scene/bones"),
// the bone names each ended by a NUL.
SceneSections addSceneStream(CaffBuilder& b, const MeshStreamBuilder& m,
                             const std::vector<std::string>& bones);

} // namespace tst
