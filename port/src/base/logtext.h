#pragma once
// Names that come from outside (archive entries, dropped paths, mod folder names) made fit for
// one log line: a control byte (below 0x20, or 0x7F) becomes "\xNN", so a name can neither
// start a forged line nor send raw control bytes to the log's readers.
#include <cstddef>
#include <string>

std::string logEscape(const char* s);
// The same for n bytes that may hold a NUL (written as "\x00").
std::string logEscapeN(const char* s, size_t n);
// For text that can only be ASCII (a settings key): bytes 0x80-0xFF become "\xNN" as well.
std::string logEscapeAscii(const char* s);
