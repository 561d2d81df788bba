#pragma once
// The game's own string functions and `sprintf`. They live in namespace sdk so that they
// never meet the host's C library, which the port's own code keeps using.
#include <cstddef>

#include "types.h"

namespace sdk {

// Copies with the terminator; a null `src` leaves `dst` empty. Does nothing to a null `dst`.
char* strcpy(char* dst, const char* src);
// Writes exactly `n` bytes: the string, then zeros (no terminator when `src` is `n` or longer).
// A null `src` writes `n` zeros.
char* strncpy(char* dst, const char* src, size_t n);
// Appends `src`; does nothing when either is null.
char* strcat(char* dst, const char* src);
// Compare bytes as unsigned values; -1, 0 or 1.
int strcmp(const char* str1, const char* str2);
int strncmp(const char* str1, const char* str2, size_t n);

// Only 'a' to 'z' change.
int toupper(unsigned char c);
// ASCII only, whatever the locale; any int is a valid argument.
int isdigit(int c);
int isalpha(int c);
int isspace(int c); // tab, line feed, vertical tab, form feed, carriage return, space

// A 32-bit result: an unsigned 32-bit accumulation that saturates to -1 on overflow and
// otherwise wraps when taken as signed. Bases other than 0 and 2 to 36 count as 10.
s32 strtol(const char* str, char** endptr, int base);

// Returns the characters written, not counting the terminator. See PR/xstdio.h for the
// conversions; the argument sizes are the console's ('l' is 32 bits, "ll" and 'L' 64).
s32 sprintf(char* dst, const char* fmt, ...);
// The output function of `sprintf`: copies `count` bytes and returns the position after them.
char* proutSprintf(char* dst, const char* src, size_t count);

} // namespace sdk
