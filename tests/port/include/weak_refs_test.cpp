// The list of weak references is the only place that declares one: a name declared weak in a
// second place would hide which module is still missing, or bind two stand-ins at once.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = TAMRO_SOURCE_DIR;
const fs::path kList = kRoot / "port/include/weak_refs.h";

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names declared weak in one text: "void f(...) __attribute__((weak));",
// "extern T v __attribute__((weak));", "[[gnu::weak]]" and "#pragma weak f".
std::vector<std::string> weakNames(const std::string& text) {
    std::vector<std::string> names;
    static const std::regex attr(
        R"(([A-Za-z_][A-Za-z0-9_]*)\s*(\([^;{()]*\))?\s*__attribute__\s*\(\(\s*weak)");
    static const std::regex gnu(R"(\[\[\s*gnu::weak\s*\]\][^;({]*?([A-Za-z_][A-Za-z0-9_]*)\s*[;(])");
    static const std::regex pragma(R"(#\s*pragma\s+weak\s+([A-Za-z_][A-Za-z0-9_]*))");
    for (const std::regex* re : {&attr, &gnu, &pragma}) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), *re); it != std::sregex_iterator();
             ++it) {
            names.push_back((*it)[1].str());
        }
    }
    return names;
}

// Whether a text may declare anything weak: "weak" right after "((", "::" or "pragma" (blanks
// between). Nearly every file only includes the list, so the patterns above run on few.
bool mayDeclareWeak(const std::string& t) {
    for (size_t at = t.find("weak"); at != std::string::npos; at = t.find("weak", at + 1)) {
        size_t i = at;
        while (i > 0 && std::isspace(static_cast<unsigned char>(t[i - 1]))) {
            --i;
        }
        const std::string_view before(t.data(), i);
        if (before.ends_with("((") || before.ends_with("::") || before.ends_with("pragma")) {
            return true;
        }
    }
    return false;
}

TEST(WeakRefs, ListParsesToNamesTheFileDeclares) {
    auto names = weakNames(readAll(kList));
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << "a name is listed twice";
    EXPECT_TRUE(unique.count("synthTraceKill"));
    EXPECT_TRUE(unique.count("synthDamageScriptStep"));
}

// Every module is built: what is left are the synthetic programs' test aids.
TEST(WeakRefs, OnlyTheSyntheticProgramsTestAidsAreListed) {
    for (const std::string& name : weakNames(readAll(kList))) {
        EXPECT_TRUE(name.starts_with("synth")) << name << " is no test aid";
    }
}

TEST(WeakRefs, NoNameIsDeclaredWeakOutsideTheList) {
    std::map<std::string, std::vector<std::string>> places;
    for (const char* top : {"port", "src", "include", "assets", "tests/support"}) {
        for (const auto& e : fs::recursive_directory_iterator(kRoot / top)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) {
                continue;
            }
            const std::string text = readAll(e.path());
            if (!mayDeclareWeak(text)) {
                continue;
            }
            for (const auto& n : weakNames(text)) {
                places[n].push_back(fs::relative(e.path(), kRoot).string());
            }
        }
    }
    ASSERT_FALSE(places.empty()) << "the scan found no weak reference at all";
    for (const auto& [name, where] : places) {
        EXPECT_EQ(where.size(), 1u) << name << " is declared weak in " << where.size() << " places";
        for (const auto& w : where) {
            EXPECT_EQ(w, "port/include/weak_refs.h") << name << " is declared weak outside the list";
        }
    }
}

TEST(WeakRefs, ScannerSeesEveryForm) {
    const char* forms[] = {"void a(int x) __attribute__((weak));\n",
                           "extern int b __attribute__(( \n weak));\n", "[[gnu::weak]] void c(void);\n",
                           "# pragma  weak d\n"};
    std::string all;
    for (const char* f : forms) {
        EXPECT_TRUE(mayDeclareWeak(f)) << f;
        all += f;
    }
    auto names = weakNames(all);
    std::set<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got, (std::set<std::string>{"a", "b", "c", "d"}));
    // What nearly every file holds is passed over without the patterns.
    EXPECT_FALSE(mayDeclareWeak("#include \"weak_refs.h\"\n// a weak reference, see the list\n"));
}

} // namespace
