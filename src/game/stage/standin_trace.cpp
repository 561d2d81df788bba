// Call notes of the stand-in modules.
#include "game/stage/standin_trace.h"

#include <utility>

namespace {

// Notes are kept only between an open and a close: opening discards what was held, and closing
// moves the list to the caller, leaving it empty.
bool s_open = false;
std::vector<std::string> s_calls;

} // namespace

void standinTraceOpen(void) {
    s_calls.clear();
    s_open = true;
}

std::vector<std::string> standinTraceClose(void) {
    s_open = false;
    return std::exchange(s_calls, {});
}

void standinNote(const char* name) {
    if (s_open) {
        s_calls.emplace_back(name);
    }
}

void standinNoteArg(const char* name, s32 arg) {
    if (s_open) {
        s_calls.push_back(std::string(name) + " " + std::to_string(arg));
    }
}
