// The fuzz harnesses' paths made absolute before a harness changes folder.
#include "fuzz_args.h"

namespace tst {

namespace {

// libFuzzer's flags whose value is a path (a prefix, for -artifact_prefix).
constexpr const char* kPathFlags[] = {"artifact_prefix",       "exact_artifact_path",   "dict",
                                      "merge_control_file",    "features_dir",          "data_flow_trace",
                                      "load_coverage_summary", "save_coverage_summary", "mutation_graph_file",
                                      "collect_data_flow"};

// Joins text only, so ".." and a trailing slash survive, the latter telling a folder from a name
// prefix. An empty value stays empty instead of turning into the folder itself.
std::string absolute(const std::string& path, const std::string& cwd) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    return cwd + "/" + path;
}

// "-seed_inputs" takes a comma-separated list, or "@" and a file holding one.
std::string absoluteList(const std::string& list, const std::string& cwd) {
    // Only the list file's own path changes; the names inside it are left as written.
    if (!list.empty() && list[0] == '@') {
        return "@" + absolute(list.substr(1), cwd);
    }
    std::string out;
    size_t from = 0;
    // Converts one item per pass, the last running to the string's end. With cwd "/w", "a,/b"
    // becomes "/w/a,/b"; empty items and their commas are kept.
    for (;;) {
        const size_t comma = list.find(',', from);
        out +=
            absolute(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from), cwd);
        if (comma == std::string::npos) {
            return out;
        }
        out += ",";
        from = comma + 1;
    }
}

} // namespace

std::vector<std::string> fuzzArgsWithAbsolutePaths(const std::vector<std::string>& args,
                                                   const std::string& cwd) {
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        // The empty check must come before a[0] is looked at below.
        if (i == 0 || a.empty()) {
            out.push_back(a);
            continue;
        }
        if (a[0] != '-') {
            out.push_back(absolute(a, cwd)); // a corpus folder or an input file
            continue;
        }
        const size_t eq = a.find('=');
        // Flags without a value and those starting with "--" pass through untouched, even if a
        // path follows the "=".
        if (eq == std::string::npos || a.size() < 2 || a[1] == '-') {
            out.push_back(a);
            continue;
        }
        const std::string name = a.substr(1, eq - 1);
        const std::string value = a.substr(eq + 1);
        if (name == "seed_inputs") {
            out.push_back(a.substr(0, eq + 1) + absoluteList(value, cwd));
            continue;
        }
        bool isPath = false;
        for (const char* flag : kPathFlags) {
            isPath = isPath || name == flag;
        }
        // The prefix up to and including "=" is reused: in "/w", "-dict=d.txt" has eq 5 and gives
        // "-dict=" plus "/w/d.txt".
        out.push_back(isPath ? a.substr(0, eq + 1) + absolute(value, cwd) : a);
    }
    return out;
}

} // namespace tst
