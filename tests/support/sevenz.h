#pragma once
// 7z archives for tests: made by the `7zz` tool, and changed after the fact in their plain
// (uncompressed) header with every checksum the format keeps made right again.
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

// Runs `7zz` with args in cwd (UTF-8 names); true when it exits 0.
bool run7zz(const std::vector<std::string>& args, const std::string& cwd);

// ASCII text as the UTF-16LE bytes 7z stores names in.
std::string utf16le(const std::string& ascii);

// Replaces the nth (from 0) occurrence of `from` inside the archive's next header (made with
// -mhc=off so it is plain) by `to`, of the same length, and fixes both header CRCs. False when
// there is no such occurrence or the lengths differ.
bool sevenZPatchHeader(std::string& archive, const std::string& from, const std::string& to, int nth = 0);

// A number as 7z headers store it (the first byte's leading ones count the bytes that follow).
std::string sevenZNumber(uint64_t v);

// A small 7z (tens of KB) whose encoded header declares `declared` bytes: the header's one
// block is a real LZMA stream of that many zeros (compressed by 7zz in workDir), so a reader
// that takes the declared size at its word allocates and fills all of it. Empty on failure.
std::string sevenZHeaderBomb(const std::string& workDir, uint64_t declared);

// Every regular file below root as relative path -> content, for comparing two extractions.
std::vector<std::pair<std::string, std::string>> treeFiles(const std::string& root);

} // namespace tst
