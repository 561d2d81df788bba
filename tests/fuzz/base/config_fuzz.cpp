// The settings file "tamro.ini" as the start-up loads it.
#include <cstddef>
#include <cstdint>

#include "../fuzz_util.h"
#include "base/config.h"
#include "base/system_testhooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::string d = fz::workDir();
        sysTestSetExeDir((d + "/exe").c_str());
        return d;
    }();
    fz::writeFile(dir + "/data/tamro.ini", data, size);
    configLoad();
    return 0;
}
