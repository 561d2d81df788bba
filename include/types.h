#pragma once
// The console's fixed-width types. Never `long`: it is 64 bits here and 32 on the console.
#include <cstddef>
#include <cstdint>

typedef std::uint8_t u8;
typedef std::int8_t s8;
typedef std::uint16_t u16;
typedef std::int16_t s16;
typedef std::uint32_t u32;
typedef std::int32_t s32;
typedef std::uint64_t u64;
typedef std::int64_t s64;
typedef float f32;
typedef double f64;

static_assert(sizeof(u32) == 4 && sizeof(u64) == 8 && sizeof(f32) == 4 && sizeof(f64) == 8);

// A colour of four bytes (shades of characters and objects, tile colours).
struct rgba_u8 {
    u8 r, g, b, a;
};
static_assert(sizeof(rgba_u8) == 4);
