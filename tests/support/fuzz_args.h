#pragma once
// The fuzz harnesses' command line with every path made absolute, for harnesses that change
// folder at their first input (fuzz_util.h): libFuzzer reads its corpus files and writes new
// inputs and findings by those paths after that, so a relative path would name the wrong
// folder.
#include <string>
#include <vector>

namespace tst {

// `args` (args[0] the program, kept as it is) with each corpus folder or file and the value of
// each libFuzzer flag that names a path (-artifact_prefix, -exact_artifact_path, -dict,
// -seed_inputs, ...) made absolute against `cwd`; everything else as it stands.
std::vector<std::string> fuzzArgsWithAbsolutePaths(const std::vector<std::string>& args,
                                                   const std::string& cwd);

} // namespace tst
