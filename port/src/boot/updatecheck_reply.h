#pragma once
// Reading the release service's reply, which is untrusted: only the "tag_name" value is
// taken, by a strict grammar, and compared by its numbers.
#include <cstddef>

constexpr size_t kUpdateTagMax = 31;

// Finds "tag_name" in the first `len` bytes of `body`, then blanks, a colon, blanks and a
// double-quoted tag of 1 to 31 characters among letters, digits, '-', '.' and '_' (blanks
// are spaces, tabs, carriage returns and line feeds). Copies it to `tag` (32 bytes) and
// returns true; false for anything else.
bool updateCheckParseTag(const char* body, size_t len, char* tag);

// True when `tag` (one leading 'v' or 'V' skipped) begins with a digit and its first three
// dot-separated numbers (missing ones 0; too large ones saturate) exceed those of `running`.
bool updateCheckIsNewer(const char* tag, const char* running);
