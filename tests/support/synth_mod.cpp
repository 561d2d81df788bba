/*
 * Prepares a cartridge image and a mod that matches it. The image comes first, because the
 * manifest returned by placeSynthModBase carries its size and hash; the caller then hands that
 * text to writeSynthMod.
 */
#include "synth_mod.h"

#include <filesystem>
#include <system_error>

#include "assets_synth/synth_files.h"
#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace tst {

std::string placeSynthModBase(const std::string& dataDir) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    CartridgeBuilder cart(kCartJpn);
    const std::string rom = dataDir + "/tamro.jpn-final.z64";
    if (!cart.placeSynthFiles() || !cart.write(rom) || !writeEmptySidecars(dataDir, "jpn-final")) {
        return "";
    }
    const ProcessResult sum = runProcess({"/usr/bin/sha1sum", rom});
    // sha1sum prints 40 hex digits before the file name, so shorter output means there is no hash
    // to use.
    if (sum.out.size() < 40) {
        return "";
    }
    // The row is looked up by name, while the size 11 below must equal the length of "mod's bytes"
    // in writeSynthMod.
    const int row = synth::synthRow("synth_raw.bin");
    return "{\"base_rom_size\": " + std::to_string(cart.image().size()) + ", \"base_rom_sha1\": \"" +
           sum.out.substr(0, 40) +
           "\", \"region\": \"jpn-final\", \"importer_version\": 3, \"rom_size\": 4096, \"files\": "
           "[{\"counter\": 0, \"table_index\": " +
           std::to_string(row) + ", \"size\": 11, \"file\": \"raw.bin\"}]}";
}

bool writeSynthMod(const std::string& modDir, const std::string& manifest) {
    std::error_code ec;
    std::filesystem::create_directories(modDir + "/.import", ec);
    // A folder that already exists sets no error, so a repeated call overwrites both files.
    return !ec && writeFile(modDir + "/.import/mod.json", manifest) &&
           writeFile(modDir + "/raw.bin", "mod's bytes");
}

} // namespace tst
