// Mod archives (zip and 7z) extracted into a folder, as a dropped or imported archive is.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "../fuzz_util.h"
#include "mods/modarchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = fz::workDir();
    // The kind is told by the name, so both readers see every input.
    for (const char* name : {"/in.zip", "/in.7z"}) {
        const std::string path = dir + name;
        fz::writeFile(path, data, size);
        const std::string dest = dir + "/out";
        std::filesystem::remove_all(dest);
        std::filesystem::create_directories(dest);
        char reason[256];
        modArchiveExtract(path.c_str(), dest.c_str(), reason, sizeof reason);
    }
    return 0;
}
