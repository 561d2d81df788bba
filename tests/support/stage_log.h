#pragma once
// Reading a synthetic program's log of a stage load.
#include <string>

namespace tst {

// The log's D988 lines (setup refusals) but the model loader's for stage 9's door: the programs
// carry no prop model rows, so the door the stage places names a model their table lacks.
inline std::string setupRefusals(const std::string& err) {
    const std::string door = "D988: modelLoad bad modelid 0 (range 0); skipping";
    std::string out;
    for (size_t at = err.find("D988"); at != std::string::npos; at = err.find("D988", at + 1)) {
        if (err.compare(at, door.size(), door) != 0) {
            out += err.substr(at, err.find('\n', at) - at) + "\n";
        }
    }
    return out;
}

} // namespace tst
