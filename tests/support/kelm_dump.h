#pragma once
// Synthetic dumps of the remastered edition for tests: the top folder with "default.xex" and
// files/new + files/original, and the containers the synthetic mapping table names.
#include <cstdint>
#include <string>
#include <vector>

#include "mesh_builder.h"

namespace tst {

class KelmDumpBuilder {
  public:
    // Writes the dump with top as its top folder. False when a file cannot be written.
    bool write(const std::string& top) const;
    // The container bytes of one of the synthetic paths (synth::kKelmArchives, kKelmBunker).
    static std::string container(int path);
    // The decoded RGBA8 image of texture ord of a path's container, as the decoder must give
    // it (the test kit's own encoders' blocks decoded by the test kit).
    static std::vector<uint8_t> image(int path, int ord, int* w, int* h);
    // The mesh the bunker container holds (the level stage's stream, buffers and descriptors).
    static MeshStreamBuilder mesh();
};

} // namespace tst
