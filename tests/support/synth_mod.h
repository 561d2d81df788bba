#pragma once
// A one-file mod for the synthetic cartridge, as the end-to-end mod tests use it.
#include <string>

namespace tst {

// Writes the synthetic Japanese cartridge ("tamro.jpn-final.z64") and empty sidecars into
// dataDir and returns the manifest of a prepared mod made for that image (its size and SHA-1)
// that puts 11 bytes on the file table's raw row. Empty when the image cannot be written.
std::string placeSynthModBase(const std::string& dataDir);

// The prepared mod folder: ".import/mod.json" with the manifest and the data file "raw.bin".
bool writeSynthMod(const std::string& modDir, const std::string& manifest);

} // namespace tst
