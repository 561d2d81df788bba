#pragma once
// 7z archives for tests: made by the `7zz` tool, and changed after the fact in their plain
// (uncompressed) header with every checksum the format keeps made right again.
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

// Every regular file below root as relative path -> content, for comparing two extractions.
std::vector<std::pair<std::string, std::string>> treeFiles(const std::string& root);

} // namespace tst
