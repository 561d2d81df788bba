// A mod's manifest ".import/mod.json", parsed into the mod state as a request does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mods/rommod.h"
#include "mods/rommod_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size); // zero-terminated copy
    rommodParseManifest("mods/fuzz/.import/mod.json", text.c_str(), size);
    rommodResetState();
    return 0;
}
