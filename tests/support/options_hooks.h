#pragma once
// The options editor's hooks for tests that want none of its outside effects: every call a
// no-op, presets that apply but are never the active one, no swap tag, and the test's own
// clock (header-only).
#include "options/options_edit_testhooks.h"

namespace tst {

namespace quiet_hooks {
inline void noCall(int) {}
inline void noKey(const char*) {}
inline void noArgs() {}
inline void noSize(int, int) {}
inline int presetOk(int) {
    return 1;
}
inline int presetNone(int) {
    return 0;
}
inline const char* noTag() {
    return "";
}
} // namespace quiet_hooks

inline OptionsEditHooks quietEditHooks(unsigned long long (*nowUs)()) {
    using namespace quiet_hooks;
    return {noCall,     noCall, noKey, noArgs, noArgs, noArgs, noSize, presetOk,
            presetNone, noKey,  noKey, noArgs, noKey,  nowUs,  noKey,  noTag};
}

} // namespace tst
