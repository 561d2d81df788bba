// The game's pseudo-random generators and their seed override and call trace.
#include "base/random.h"

#include "game/stage/lv.h"
#include "base/system.h"

#include <cstdlib>

// Two independent 64-bit states advance through the same step, and each call returns the low 32
// bits of the new state. Seeding normally stores the seed plus one. The environment switches act
// on the gameplay generator alone. Each draw changes the shared state, so an added or dropped call
// shifts the numbers later callers get.
u64 g_randomSeed = 0xAB8D9F7781280783ULL;
u64 g_chrObjRandomSeed = 0xAB8D9F7781280783ULL;

namespace {

constexpr u32 kTracedCalls = 4000;

u32 s_tracedCalls;

// The console's step; shifts are logical on the 64-bit state.
u64 randomStep(u64 s) {
    // Bit 0 moves to bit 32, bits 1-32 move down one, and bits 0-19 are XORed in at bits 12-31;
    // higher bits fall away, so a new state fits in 33 bits. State 1 becomes 0x100001000, and the
    // caller gets 0x1000.
    u64 x = ((s << 63) >> 31 | (s << 31) >> 32) ^ ((s << 44) >> 32);
    return x ^ ((x >> 20) & 0xFFF);
}

const char* envValue(const char* name) {
    const char* v = getenv(name);
    return (v != nullptr && v[0] != '\0') ? v : nullptr;
}

struct SeedOverride {
    bool set;
    u64 value;
};

SeedOverride readSeedOverride() {
    SeedOverride o{false, 0};
    const char* v = envValue("QF_RSEED");
    if (v == nullptr) {
        return o;
    }
    o.set = true;
    for (const char* p = v;; p++) {
        u64 digit;
        if (*p >= '0' && *p <= '9') {
            digit = static_cast<u64>(*p - '0');
        } else if (*p >= 'a' && *p <= 'f') {
            digit = static_cast<u64>(*p - 'a' + 10);
        } else if (*p >= 'A' && *p <= 'F') {
            digit = static_cast<u64>(*p - 'A' + 10);
        } else {
            break;
        }
        // Parsing ends at the first non-hex character, so "1Fz" gives 0x1F; beyond 16 digits the
        // earliest ones shift out.
        o.value = (o.value << 4) | digit;
    }
    return o;
}

const SeedOverride& seedOverride() {
    static const SeedOverride o = readSeedOverride();
    return o;
}

bool traceSeeding() {
    // Any non-empty value counts, even "0".
    static const bool on = envValue("QF_D318R") != nullptr;
    return on;
}

bool traceCalls() {
    static const bool on = [] {
        const char* v = envValue("QF_D318R");
        return v != nullptr && v[0] == '1';
    }();
    return on;
}

} // namespace

// Not inlined, so the traced return address is the caller's.
__attribute__((noinline)) u32 randomGetNext(void) {
    if (traceCalls() && s_tracedCalls < kTracedCalls) {
        s_tracedCalls++;
        osSyncPrintf("D318R: n=%u t=%d ra=%p\n", s_tracedCalls, g_GlobalTimer, __builtin_return_address(0));
    }
    g_randomSeed = randomStep(g_randomSeed);
    return static_cast<u32>(g_randomSeed);
}

void randomSetSeed(u32 seed) {
    const SeedOverride& o = seedOverride();
    if (o.set) {
        // The override becomes the state as it stands, without the plus one.
        g_randomSeed = o.value;
        osSyncPrintf("D318R: SETSEED OVERRIDDEN by QF_RSEED -> %016llx\n",
                     static_cast<unsigned long long>(g_randomSeed));
        return;
    }
    // A 64-bit sum: seed 0xFFFFFFFF must not wrap to the all-zero state, which never leaves 0.
    g_randomSeed = static_cast<u64>(seed) + 1;
    if (traceSeeding()) {
        osSyncPrintf("D318R: SETSEED arg=%08x -> %016llx\n", seed,
                     static_cast<unsigned long long>(g_randomSeed));
    }
}

u32 randomGetNextFrom(u64* state) {
    *state = randomStep(*state);
    return static_cast<u32>(*state);
}

u32 chrObjRandomGetNext(void) {
    g_chrObjRandomSeed = randomStep(g_chrObjRandomSeed);
    return static_cast<u32>(g_chrObjRandomSeed);
}

void chrObjRandomSetSeed(u32 seed) {
    // Same 64-bit sum as for the gameplay seed; QF_RSEED does not apply here.
    g_chrObjRandomSeed = static_cast<u64>(seed) + 1;
}
