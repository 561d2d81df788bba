#pragma once
// The synthetic animation data: three records and their descriptors, big-endian as a cartridge
// holds them, at a fixed place on the synthetic cartridge. The synthetic tables
// (animation_table.cpp beside this) name the records, the cartridge builder places the bytes.
#include <cstdint>
#include <string>

namespace synth {

constexpr uint32_t kSynthAnimDataOffset = 0x200000;   // image offset of the records
constexpr uint32_t kSynthAnimFramesOffset = 0x210000; // image offset of their frame data
constexpr uint32_t kSynthAnimDataBytes = 0x140;

// Record offsets in the segment: a walk (two frames, one root-motion field), a run (three
// frames, two fields), one without root motion, the aircraft table's, and a death of 80 frames
// without root motion that does not loop (at half speed it plays for 160 ticks, so a once-a-
// second trace sees the guard dying).
constexpr uint32_t kSynthAnimWalk = 0x40, kSynthAnimRun = 0x80, kSynthAnimPlane = 0xC0; // 0 ends a table
constexpr uint32_t kSynthAnimDescriptors = 0x100; // the walk's one, then the run's two
constexpr uint32_t kSynthAnimDeath = 0x120;
constexpr uint32_t kSynthAnimDeathFrames = 80;

struct SynthAnimRecord {
    uint32_t at, frameData, frames, descStart, descEnd;
    uint8_t loops = 1;
};
inline constexpr SynthAnimRecord kSynthAnimRecords[] = {
    {kSynthAnimWalk, 0x00, 2, kSynthAnimDescriptors, kSynthAnimDescriptors + 6},
    {kSynthAnimRun, 0x20, 3, kSynthAnimDescriptors + 6, kSynthAnimDescriptors + 18},
    {kSynthAnimPlane, 0x40, 4, 0, 0},
    {kSynthAnimDeath, 0x60, kSynthAnimDeathFrames, 0, 0, 0},
};

inline std::string synthAnimationSegment() {
    std::string s(kSynthAnimDataBytes, '\0');
    auto be32 = [&s](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            s[at + i] = static_cast<char>(v >> (24 - 8 * i));
        }
    };
    auto be16 = [&s](uint32_t at, uint32_t v) {
        s[at] = static_cast<char>(v >> 8);
        s[at + 1] = static_cast<char>(v);
    };
    for (const SynthAnimRecord& r : kSynthAnimRecords) {
        be32(r.at, r.frameData);
        be16(r.at + 4, r.frames);
        s[r.at + 6] = 4; // bits an angle
        s[r.at + 7] = static_cast<char>(r.loops);
        be32(r.at + 8, r.descStart);
        be16(r.at + 12, 8);
        be16(r.at + 14, 24);
        be32(r.at + 16, r.descEnd);
    }
    // Descriptors: bit offset, bit count and pad, value offset.
    for (uint32_t d = kSynthAnimDescriptors; d < kSynthAnimDescriptors + 18; d += 6) {
        be16(d, (d - kSynthAnimDescriptors) / 6 * 8);
        s[d + 2] = 8;
        be16(d + 4, 10);
    }
    return s;
}

} // namespace synth
