// The frame's order of passes, kept while a trace is open.
#include "game/stage/frame_trace.h"

#include <utility>

namespace {

bool s_open = false;
std::vector<std::string> s_calls;

} // namespace

void frameTraceOpen(void) {
    s_calls.clear();
    s_open = true;
}

std::vector<std::string> frameTraceClose(void) {
    s_open = false;
    return std::exchange(s_calls, {});
}

void frameTraceNote(const char* name) {
    if (s_open) {
        s_calls.emplace_back(name);
    }
}

void frameTraceNoteArg(const char* name, s32 arg) {
    if (s_open) {
        s_calls.push_back(std::string(name) + " " + std::to_string(arg));
    }
}
