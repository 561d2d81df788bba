// Loading a built setup file as the stage loader does (calls the program's code, so only
// programs that link it use this part of the kit).
#include <cstring>

#include "game/stage/setup.h"
#include "setup_builder.h"

namespace tst {

LoadedSetup::LoadedSetup(const std::string& bytes, const char* name) : mem_((bytes.size() + 7) / 8 + 1, 0) {
    std::memcpy(mem_.data(), bytes.data(), bytes.size());
    ok_ = setupLoadFile(data(), static_cast<u32>(bytes.size()), 9, name);
}

} // namespace tst
