// The documents that describe the program against the program: the README's controls table and
// docs/settings.md are written from the binding and settings tables, docs/testing.md names every
// switch the code reads. Run with TAMRO_DOCS_WRITE=1 to rewrite the generated parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/config.h"
#include "base/system_testhooks.h"
#include "cart/romconvert.h"
#include "input/input.h"
#include "options/options_rows.h"
#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

const std::string kRoot = TAMRO_SOURCE_DIR;

struct Setting {
    std::string key;
    int type = 0;
    std::string value; // the default, as the INI file writes it
    double min = 0, max = 0;
};

std::string formatNumber(double v) {
    char b[64];
    snprintf(b, sizeof b, "%g", v);
    return b;
}

// Every registered key with its default. Each test runs in a process of its own, so the
// registry holds the defaults: nothing has loaded a file.
std::vector<Setting> registry() {
    std::vector<Setting> out;
    configForEachOption(
        [](const char* key, int type, void* value, double min, double max, double, const char*, const char**,
           void* ctx) {
            Setting s{key, type, {}, min, max};
            switch (type) {
            case CONFIG_INT:
                s.value = std::to_string(*static_cast<int*>(value));
                break;
            case CONFIG_UINT:
                s.value = std::to_string(*static_cast<unsigned*>(value));
                break;
            case CONFIG_FLOAT:
                s.value = formatNumber(*static_cast<float*>(value));
                break;
            default:
                s.value = static_cast<const char*>(value);
                break;
            }
            static_cast<std::vector<Setting>*>(ctx)->push_back(s);
        },
        &out);
    return out;
}

const Setting* findSetting(const std::vector<Setting>& all, const std::string& key) {
    for (const Setting& s : all) {
        if (s.key == key) {
            return &s;
        }
    }
    return nullptr;
}

// The INI section of a key is everything before its last dot.
std::string sectionOf(const std::string& key) {
    return key.substr(0, key.rfind('.'));
}

std::string nameOf(const std::string& key) {
    return key.substr(key.rfind('.') + 1);
}

// The overlay page and row label of a key ("VIDEO > Frame rate cap"), or empty.
std::string overlayPlace(const std::string& key) {
    const int row = optionsRowFind(key.c_str());
    if (row < 0) {
        return {};
    }
    int header = row - 1;
    while (header >= 0 && !optionsRowIsHeader(header)) {
        header--;
    }
    std::string place = header >= 0 ? std::string(optionsRowLabel(header)) + " > " : std::string();
    return place + optionsRowLabel(row);
}

// The overlay's label of a key's row, or the key's own name.
std::string rowLabel(const std::string& key) {
    const int row = optionsRowFind(key.c_str());
    return row >= 0 ? optionsRowLabel(row) : nameOf(key);
}

// Markdown table cells hold no bars or line breaks.
std::string cell(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '|') {
            out += "\\|";
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Keys as a reader sees them: "W, Up"; mouse buttons with their place.
std::string keyText(const std::string& binding) {
    if (binding.empty() || binding == "NONE") {
        return "(none)";
    }
    static const std::map<std::string, std::string> kMouse = {{"Mouse 1", "left mouse button"},
                                                              {"Mouse 2", "middle mouse button"},
                                                              {"Mouse 3", "right mouse button"},
                                                              {"Mouse 4", "mouse button 4"},
                                                              {"Mouse 5", "mouse button 5"}};
    std::string out;
    std::stringstream in(binding);
    std::string piece;
    while (std::getline(in, piece, ',')) {
        if (piece == "NONE") {
            continue;
        }
        const auto m = kMouse.find(piece);
        out += (out.empty() ? "" : ", ") + (m != kMouse.end() ? m->second : piece);
    }
    return out.empty() ? "(none)" : out;
}

// Pad sources by the names the settings use; a source not named here fails the table, so a new
// one cannot go undocumented.
bool padText(const std::string& sources, std::string* out) {
    static const std::map<std::string, std::string> kNames = {{"a", "A (lower face button)"},
                                                              {"b", "B (right face button)"},
                                                              {"x", "X (left face button)"},
                                                              {"y", "Y (upper face button)"},
                                                              {"leftshoulder", "left bumper"},
                                                              {"rightshoulder", "right bumper"},
                                                              {"lefttrigger", "left trigger"},
                                                              {"righttrigger", "right trigger"},
                                                              {"leftstick", "left stick press"},
                                                              {"rightstick", "right stick press"},
                                                              {"start", "Start"},
                                                              {"dpup", "D-pad up"},
                                                              {"dpdown", "D-pad down"},
                                                              {"dpleft", "D-pad left"},
                                                              {"dpright", "D-pad right"}};
    out->clear();
    std::string names = sources;
    std::replace(names.begin(), names.end(), ',', ' ');
    std::stringstream in(names);
    std::string one;
    while (in >> one) {
        if (one == "none") {
            continue;
        }
        const auto it = kNames.find(one);
        if (it == kNames.end()) {
            ADD_FAILURE() << "pad source '" << one << "' has no name in the controls table";
            return false;
        }
        *out += (out->empty() ? "" : ", ") + it->second;
    }
    if (out->empty()) {
        *out = "(none)";
    }
    return true;
}

// The controls section of the README, from the binding tables as a fresh start has them.
std::string controlsTable(const std::vector<Setting>& all) {
    std::string t;
    t += "Keyboard and mouse (`[Input.Bind]` in \"tamro.ini\"; two keys a row):\n\n";
    t += "| Action | Keys | Setting |\n|---|---|---|\n";
    for (const Setting& s : all) {
        if (sectionOf(s.key) == "Input.Bind") {
            t += "| " + cell(rowLabel(s.key)) + " | " + cell(keyText(s.value)) + " | `" + s.key + "` |\n";
        }
    }
    t += "\nGamepad, the default layout (`[Input.Pad]`; the left stick moves, the right stick looks):\n\n";
    t += "| Action | Buttons | Setting |\n|---|---|---|\n";
    for (const Setting& s : all) {
        if (sectionOf(s.key) == "Input.Pad") {
            std::string buttons;
            if (!padText(s.value, &buttons)) {
                return {};
            }
            t += "| " + cell(rowLabel(s.key)) + " | " + cell(buttons) + " | `" + s.key + "` |\n";
        }
    }
    return t;
}

// docs/settings.md's table: every key, by INI section.
std::string settingsTable(const std::vector<Setting>& all) {
    std::map<std::string, std::vector<const Setting*>> bySection;
    for (const Setting& s : all) {
        bySection[sectionOf(s.key)].push_back(&s);
    }
    std::string t;
    for (auto& [section, keys] : bySection) {
        std::sort(keys.begin(), keys.end(),
                  [](const Setting* a, const Setting* b) { return a->key < b->key; });
        t +=
            "### [" + section + "]\n\n| Key | Default | Values | In the overlay (F10) |\n|---|---|---|---|\n";
        for (const Setting* s : keys) {
            std::string values;
            if (s->type == CONFIG_STRING) {
                values = "text";
            } else if (s->type == CONFIG_FLOAT) {
                values = formatNumber(s->min) + " to " + formatNumber(s->max);
            } else {
                values = std::to_string(static_cast<long long>(s->min)) + " to " +
                         std::to_string(static_cast<long long>(s->max));
            }
            const std::string def = s->value.empty() ? "(empty)" : "`" + s->value + "`";
            const int row = optionsRowFind(s->key.c_str());
            std::string place = cell(overlayPlace(s->key));
            if (row >= 0) {
                if (const char* tip = optionsRowHelp(row)) {
                    place += ": " + cell(tip);
                }
            }
            t += "| `" + nameOf(s->key) + "` | " + def + " | " + values + " | " + place + " |\n";
        }
        t += "\n";
    }
    return t;
}

std::string readText(const std::string& path) {
    return tst::readFile(path);
}

// Compares the block between the two markers of `name` in `file` with `body`; with
// TAMRO_DOCS_WRITE=1 writes it instead.
void expectGenerated(const std::string& file, const std::string& name, const std::string& body) {
    const std::string path = kRoot + "/" + file;
    std::string text = readText(path);
    const std::string begin = "<!-- generated: " + name + " (tests/docs/docs_test.cpp) -->\n";
    const std::string end = "<!-- end of generated: " + name + " -->";
    const size_t b = text.find(begin);
    const size_t e = text.find(end);
    ASSERT_NE(b, std::string::npos) << file << " has no marker " << begin;
    ASSERT_NE(e, std::string::npos) << file << " has no marker " << end;
    ASSERT_LT(b, e);
    const size_t from = b + begin.size();
    const std::string now = text.substr(from, e - from);
    if (now == body) {
        return;
    }
    const char* write = std::getenv("TAMRO_DOCS_WRITE");
    if (write && std::strcmp(write, "1") == 0) {
        text.replace(from, e - from, body);
        ASSERT_TRUE(tst::writeFile(path, text));
        return;
    }
    ADD_FAILURE() << file << "'s " << name
                  << " block differs from the program's tables; rerun this test with TAMRO_DOCS_WRITE=1 to "
                     "rewrite it. It should read:\n"
                  << body;
}

TEST(Docs, TheReadmeControlsAreTheBindingTables) {
    const std::vector<Setting> all = registry();
    const std::string table = controlsTable(all);
    ASSERT_FALSE(table.empty());
    // Every binding has its row in the overlay, which names the action.
    for (const Setting& s : all) {
        if (sectionOf(s.key) == "Input.Bind" || sectionOf(s.key) == "Input.Pad") {
            EXPECT_GE(optionsRowFind(s.key.c_str()), 0) << s.key << " has no overlay row to name it";
        }
    }
    expectGenerated("README.md", "controls", table);
}

TEST(Docs, TheSettingsPageListsEveryKey) {
    const std::vector<Setting> all = registry();
    ASSERT_GT(all.size(), 100u);
    const std::string table = settingsTable(all);
    for (const Setting& s : all) {
        EXPECT_NE(table.find("| `" + nameOf(s.key) + "` |"), std::string::npos) << s.key;
    }
    expectGenerated("docs/settings.md", "settings", table);
}

// Every "Section.Key" the README names in backticks is a key of the registry.
TEST(Docs, TheReadmeNamesOnlyKeysThatExist) {
    const std::vector<Setting> all = registry();
    const std::string readme = readText(kRoot + "/README.md");
    const std::regex key("`((Game|Video|Window|Audio|Input|Mod|Debug)\\.[A-Za-z0-9.]+)`");
    int named = 0;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), key); it != std::sregex_iterator();
         ++it) {
        named++;
        EXPECT_NE(findSetting(all, (*it)[1].str()), nullptr) << "the README names " << (*it)[1].str();
    }
    EXPECT_GT(named, 5);
}

// Every "`Section.Key = value`" the README gives is a key of the registry with a value it takes:
// a number within the key's range for a number key (a placeholder such as "<name>" stands for
// any value).
TEST(Docs, TheReadmesKeyValueFormsAreSettingsTheProgramTakes) {
    const std::vector<Setting> all = registry();
    const std::string readme = readText(kRoot + "/README.md");
    const std::regex form("`((Game|Video|Window|Audio|Input|Mod|Debug)\\.[A-Za-z0-9.]+) = ([^`]*)`");
    int named = 0;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), form); it != std::sregex_iterator();
         ++it) {
        named++;
        const std::string key = (*it)[1].str();
        const std::string value = (*it)[3].str();
        SCOPED_TRACE(it->str());
        const Setting* s = findSetting(all, key);
        ASSERT_NE(s, nullptr) << "the README sets " << key << ", which is no setting";
        if (s->type == CONFIG_STRING || (!value.empty() && value.front() == '<')) {
            continue;
        }
        char* end = nullptr;
        const double v = strtod(value.c_str(), &end);
        EXPECT_TRUE(!value.empty() && *end == '\0') << value << " is not a number";
        EXPECT_GE(v, s->min);
        EXPECT_LE(v, s->max);
        if (s->type != CONFIG_FLOAT) {
            EXPECT_EQ(v, static_cast<double>(static_cast<long long>(v))) << value << " is not a whole number";
        }
    }
    EXPECT_GE(named, 3);
}

// The README's table of the keys that are always there ("Always:") names keys the program's
// event handling reads, and every function key that handling reads is named there (or, for a
// test aid, in docs/testing.md).
TEST(Docs, TheFixedKeysTableIsTheKeysTheProgramReads) {
    const std::string readme = readText(kRoot + "/README.md");
    const size_t at = readme.find("\nAlways:\n");
    ASSERT_NE(at, std::string::npos);
    const size_t end = readme.find("\n\n", readme.find("|---|", at));
    std::stringstream table(readme.substr(at, end - at));

    // The code that handles window, key, mouse and pad events.
    std::string code;
    for (const char* dir : {"port/src/video", "port/src/input", "port/src/options", "port/gfx/sdl"}) {
        for (const auto& e : fs::recursive_directory_iterator(kRoot + "/" + dir)) {
            if (e.is_regular_file() && e.path().extension() == ".cpp") {
                code += readText(e.path().string());
            }
        }
    }
    const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const auto reads = [&](const std::string& symbol) {
        for (size_t p = code.find(symbol); p != std::string::npos; p = code.find(symbol, p + 1)) {
            const size_t after = p + symbol.size();
            if ((p == 0 || !isWordChar(code[p - 1])) && (after >= code.size() || !isWordChar(code[after]))) {
                return true;
            }
        }
        return false;
    };

    // The names a row may use, and the symbols of each (any one of them will do).
    const std::map<std::string, std::vector<std::string>> kSymbols = {
        {"Escape", {"SDLK_ESCAPE", "SDL_SCANCODE_ESCAPE"}},
        {"Return", {"SDLK_RETURN", "SDL_SCANCODE_RETURN"}},
        {"Backspace", {"SDLK_BACKSPACE", "SDL_SCANCODE_BACKSPACE"}},
        {"Alt", {"KMOD_ALT"}},
        {"a pad's Back button", {"SDL_CONTROLLER_BUTTON_BACK"}},
        {"mouse wheel", {"SDL_MOUSEWHEEL"}},
    };
    const std::regex functionKey("\\bF([0-9]+)\\b");
    std::set<std::string> namedFunctionKeys;
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        if (line.rfind("| ", 0) != 0 || line.rfind("| key ", 0) == 0) {
            continue;
        }
        rows++;
        const std::string keys = line.substr(2, line.find(" | ") - 2);
        SCOPED_TRACE(keys);
        for (auto it = std::sregex_iterator(keys.begin(), keys.end(), functionKey);
             it != std::sregex_iterator(); ++it) {
            namedFunctionKeys.insert("F" + (*it)[1].str());
            EXPECT_TRUE(reads("SDLK_F" + (*it)[1].str()) || reads("SDL_SCANCODE_F" + (*it)[1].str()))
                << it->str() << " is named but no event code reads it";
        }
        for (const auto& [name, symbols] : kSymbols) {
            if (line.find(name) == std::string::npos) {
                continue;
            }
            bool found = false;
            for (const std::string& sym : symbols) {
                found = found || reads(sym);
            }
            EXPECT_TRUE(found) << name << " is named but no event code reads it";
        }
    }
    EXPECT_GE(rows, 5);

    const std::string testing = readText(kRoot + "/docs/testing.md");
    for (size_t p = code.find("SDLK_F"); p != std::string::npos; p = code.find("SDLK_F", p + 1)) {
        size_t digits = p + 6;
        while (digits < code.size() && std::isdigit(static_cast<unsigned char>(code[digits]))) {
            digits++;
        }
        if (digits == p + 6) {
            continue;
        }
        const std::string key = "F" + code.substr(p + 6, digits - p - 6);
        EXPECT_TRUE(namedFunctionKeys.count(key) ||
                    std::regex_search(testing, std::regex("\\b" + key + "\\b")))
            << "the program reads " << key << "; neither the README's table nor docs/testing.md names it";
    }
}

// The switches the code reads: every "QF_..." in a string literal of the program code, the
// region tables and the test kit (whose synthetic programs read their own).
std::set<std::string> switchesInCode() {
    std::set<std::string> found;
    for (const char* top : {"port", "src", "include", "assets", "tests/support"}) {
        for (const auto& e : fs::recursive_directory_iterator(kRoot + "/" + top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) {
                continue;
            }
            const std::string text = readText(e.path().string());
            for (size_t at = text.find("\"QF_"); at != std::string::npos; at = text.find("\"QF_", at + 1)) {
                size_t end = at + 1;
                while (end < text.size() &&
                       (std::isupper(static_cast<unsigned char>(text[end])) ||
                        std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
                    end++;
                }
                std::string name = text.substr(at + 1, end - at - 1);
                while (!name.empty() && name.back() == '_') {
                    name.pop_back();
                }
                if (name.size() > 3) {
                    found.insert(name);
                }
            }
        }
    }
    return found;
}

TEST(Docs, TheTestingPageNamesEverySwitchTheCodeReads) {
    const std::set<std::string> code = switchesInCode();
    ASSERT_GT(code.size(), 100u);
    const std::string page = readText(kRoot + "/docs/testing.md");
    std::set<std::string> named;
    const std::regex word("QF_[A-Z0-9_]*[A-Z0-9]");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), word); it != std::sregex_iterator(); ++it) {
        named.insert(it->str());
    }
    for (const std::string& s : code) {
        EXPECT_TRUE(named.count(s)) << s << " is read by the code but not named in docs/testing.md";
    }
    for (const std::string& s : named) {
        EXPECT_TRUE(code.count(s)) << "docs/testing.md names " << s << ", which no code reads";
    }
}

// Every backup of the save the code can write ("tamro.eep.<kind>.bak") is named in the README.
TEST(Docs, TheReadmeNamesEverySaveBackup) {
    std::set<std::string> kinds;
    for (const char* top : {"port/src", "src"}) {
        for (const auto& e : fs::recursive_directory_iterator(kRoot + "/" + top)) {
            if (!e.is_regular_file() || e.path().extension() != ".cpp") {
                continue;
            }
            const std::string text = readText(e.path().string());
            for (const char* call : {"eepBackupFile(", "eepMoveAside(", "qfEepromKeepCopy("}) {
                for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                    // The kind is the call's first string argument.
                    const size_t close = text.find(')', at);
                    const size_t q = text.find('"', at);
                    if (q == std::string::npos || q > close) {
                        continue;
                    }
                    kinds.insert(text.substr(q + 1, text.find('"', q + 1) - q - 1));
                }
            }
        }
    }
    EXPECT_GE(kinds.size(), 5u);
    const std::string readme = readText(kRoot + "/README.md");
    for (const std::string& k : kinds) {
        EXPECT_NE(readme.find("\"tamro.eep." + k + ".bak\""), std::string::npos)
            << "the code keeps \"tamro.eep." << k << ".bak\"; the README does not name it";
    }
}

// The README's table of areas names every area folder of port/src and src/game, and no other:
// a row's list of areas is its names in backticks after "<area>/".
TEST(Docs, TheReadmesAreaTableNamesEveryAreaFolder) {
    const std::string readme = readText(kRoot + "/README.md");
    const size_t dev = readme.find("## Development");
    ASSERT_NE(dev, std::string::npos);
    for (const char* top : {"port/src", "src/game"}) {
        SCOPED_TRACE(top);
        const std::string head = std::string("| `") + top + "/<area>/` |";
        const size_t row = readme.find(head, dev);
        ASSERT_NE(row, std::string::npos) << "no row " << head;
        const std::string line = readme.substr(row + head.size(), readme.find('\n', row) - row - head.size());
        std::set<std::string> listed;
        const std::regex name("`([a-z0-9_]+)`");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), name); it != std::sregex_iterator();
             ++it) {
            listed.insert((*it)[1].str());
        }
        std::set<std::string> folders;
        for (const auto& e : fs::directory_iterator(kRoot + "/" + top)) {
            if (e.is_directory() && fs::exists(e.path() / "CMakeLists.txt")) {
                folders.insert(e.path().filename().string());
            }
        }
        EXPECT_EQ(listed, folders);
    }
}

// Every place the README gives for the converter ("`prepare-assets/tamro-convert`", relative to
// the program's folder) is one the program finds a converter in.
TEST(Docs, TheReadmesConverterPlacesAreSearched) {
    const std::string readme = readText(kRoot + "/README.md");
    const std::regex place("`([^`\\s]*tamro-convert)`");
    std::set<std::string> places;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), place); it != std::sregex_iterator();
         ++it) {
        places.insert((*it)[1].str());
    }
    EXPECT_GE(places.size(), 2u);
    // The program's folder is fixed once per process, so one folder serves every place in turn.
    tst::TempDir dir;
    const std::string exe = dir.file("game/bin");
    fs::create_directories(exe);
    fs::create_directories(dir.file("work"));
    sysTestSetExeDir(exe.c_str());
    const std::string oldCwd = fs::current_path().string();
    for (const std::string& rel : places) {
        SCOPED_TRACE(rel);
        const fs::path converter = fs::path(exe) / rel;
        fs::create_directories(converter.parent_path());
        ASSERT_TRUE(tst::writeFile(converter.string(), "#!/bin/sh\nexit 0\n"));
        chmod(converter.c_str(), 0755);
        char found[4096];
        ASSERT_EQ(chdir(dir.file("work").c_str()), 0);
        const int rc = romConvertFindConverter(found, sizeof found);
        ASSERT_EQ(chdir(oldCwd.c_str()), 0);
        EXPECT_EQ(rc, 1) << "the README names " << rel << ", where the program does not look";
        if (rc == 1) {
            EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(converter));
        }
        fs::remove(converter);
    }
}

// ---- messages the README quotes against the program's own texts ----------------------------

// A text as a pattern: its characters and, where something stands for any text (kStar), a star;
// runs of white space are one space.
constexpr int kStar = -1;
constexpr int kWord = -2; // a placeholder such as "<name>": one value, a word of no slash
using Pattern = std::vector<int>;

void pushChar(Pattern* p, unsigned char c) {
    if (std::isspace(c)) {
        if (!p->empty() && p->back() != ' ') {
            p->push_back(' ');
        }
        return;
    }
    p->push_back(c);
}

void pushStar(Pattern* p) {
    if (p->empty() || p->back() != kStar) {
        p->push_back(kStar);
    }
}

void trimSpaces(Pattern* p) {
    while (!p->empty() && p->back() == ' ') {
        p->pop_back();
    }
    if (!p->empty() && p->front() == ' ') {
        p->erase(p->begin());
    }
}

// A message as the README quotes it: "..." stands for any text, "<name>" for one value.
Pattern readmePattern(const std::string& text) {
    Pattern p;
    for (size_t i = 0; i < text.size(); i++) {
        if (text.compare(i, 3, "...") == 0) {
            pushStar(&p);
            i += 2;
        } else if (text[i] == '<' && text.find('>', i) != std::string::npos &&
                   text.find_first_of(" \"", i) > text.find('>', i)) {
            p.push_back(kWord);
            i = text.find('>', i);
        } else {
            pushChar(&p, static_cast<unsigned char>(text[i]));
        }
    }
    trimSpaces(&p);
    return p;
}

// A string of the program's code as a pattern: each printf conversion (and a macro between two
// pieces of one string) stands for any text.
Pattern codePattern(const std::string& text) {
    static const std::regex conversion("^%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcspa]");
    Pattern p;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\x01') {
            pushStar(&p);
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            p.push_back('%');
            i++;
        } else if (std::smatch m; text[i] == '%' && std::regex_search(text.begin() + static_cast<long>(i),
                                                                      text.end(), m, conversion)) {
            pushStar(&p);
            i += m.length(0) - 1;
        } else {
            pushChar(&p, static_cast<unsigned char>(text[i]));
        }
    }
    trimSpaces(&p);
    return p;
}

// Whether the README's quote (a) can be what the program writes with its string (b): a star of
// the quote stands for any part of the string, a conversion of the string for one word of the
// quote (a value such as "PAL" or "tamro.pal"), or for nothing.
bool patternsMeet(const Pattern& a, const Pattern& b) {
    std::vector<std::vector<signed char>> memo(a.size() + 1, std::vector<signed char>(b.size() + 1, -1));
    std::function<bool(size_t, size_t)> meet = [&](size_t i, size_t j) -> bool {
        signed char& m = memo[i][j];
        if (m >= 0) {
            return m != 0;
        }
        bool r;
        if (i == a.size() && j == b.size()) {
            r = true;
        } else if (i < a.size() && a[i] == kStar) {
            r = meet(i + 1, j) || (j < b.size() && meet(i, j + 1));
        } else if (i < a.size() && a[i] == kWord) {
            // One conversion of the string, or a run of its characters that holds no space or slash.
            if (j < b.size() && b[j] == kStar) {
                r = meet(i + 1, j + 1);
            } else {
                r = false;
                for (size_t k = j; k < b.size() && b[k] >= 0 && b[k] != ' ' && b[k] != '/' && !r; k++) {
                    r = meet(i + 1, k + 1);
                }
            }
        } else if (j < b.size() && b[j] == kStar) {
            r = meet(i, j + 1) || (i < a.size() && a[i] != ' ' && meet(i + 1, j));
        } else {
            r = i < a.size() && j < b.size() && a[i] == b[j] && meet(i + 1, j + 1);
        }
        m = r ? 1 : 0;
        return r;
    };
    return meet(0, 0);
}

// Every string of the program's code, pieces written one after the other joined into one (a
// macro between them, such as PRIu64, marked with \x01), escapes read.
std::vector<std::string> codeStrings() {
    std::vector<std::string> out;
    for (const char* top : {"port", "src", "include", "assets"}) {
        for (const auto& e : fs::recursive_directory_iterator(kRoot + "/" + top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) {
                continue;
            }
            const std::string t = readText(e.path().string());
            std::string cur;
            bool open = false; // a string whose next piece may follow
            size_t i = 0;
            const auto flush = [&] {
                if (open) {
                    out.push_back(cur);
                }
                cur.clear();
                open = false;
            };
            while (i < t.size()) {
                const char c = t[i];
                if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
                    i = t.find('\n', i);
                    i = i == std::string::npos ? t.size() : i;
                } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
                    i = t.find("*/", i + 2);
                    i = i == std::string::npos ? t.size() : i + 2;
                } else if (c == '\'') {
                    flush();
                    for (i++; i < t.size() && t[i] != '\''; i++) {
                        i += t[i] == '\\' ? 1 : 0;
                    }
                    i++;
                } else if (c == '"') {
                    if (i > 0 && t[i - 1] == 'R') { // raw strings hold no messages here
                        flush();
                        i = t.find(")\"", i);
                        i = i == std::string::npos ? t.size() : i + 2;
                        continue;
                    }
                    open = true;
                    for (i++; i < t.size() && t[i] != '"'; i++) {
                        if (t[i] != '\\' || i + 1 >= t.size()) {
                            cur += t[i];
                            continue;
                        }
                        const char n = t[++i];
                        if (n == 'n' || n == 't' || n == 'r') {
                            cur += ' ';
                        } else if (n == 'x') {
                            size_t end = i + 1;
                            while (end < t.size() && end < i + 3 &&
                                   std::isxdigit(static_cast<unsigned char>(t[end]))) {
                                end++;
                            }
                            cur += static_cast<char>(std::stoi(t.substr(i + 1, end - i - 1), nullptr, 16));
                            i = end - 1;
                        } else {
                            cur += n;
                        }
                    }
                    i++;
                } else if (std::isspace(static_cast<unsigned char>(c))) {
                    i++;
                } else if (open && std::isupper(static_cast<unsigned char>(c))) {
                    // A macro between two pieces of one string.
                    size_t end = i;
                    while (end < t.size() &&
                           (std::isupper(static_cast<unsigned char>(t[end])) ||
                            std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '_')) {
                        end++;
                    }
                    size_t next = end;
                    while (next < t.size() && std::isspace(static_cast<unsigned char>(t[next]))) {
                        next++;
                    }
                    if (next < t.size() && t[next] == '"') {
                        cur += '\x01';
                        i = next;
                    } else {
                        flush();
                        i = end;
                    }
                } else {
                    flush();
                    i++;
                }
            }
            flush();
        }
    }
    return out;
}

// The texts quoted in the first column of the README's table of start-up failures.
std::vector<std::string> startFailureMessages() {
    const std::string readme = readText(kRoot + "/README.md");
    std::vector<std::string> out;
    const size_t at = readme.find("| message | what to do |");
    if (at == std::string::npos) {
        return out;
    }
    const size_t end = readme.find("\n\n", at);
    std::stringstream table(readme.substr(at, end - at));
    std::string line;
    while (std::getline(table, line)) {
        if (line.rfind("| \"", 0) != 0) {
            continue;
        }
        const std::string first = line.substr(2, line.find(" | ") - 2);
        for (size_t q = first.find('"'); q != std::string::npos;
             q = first.find('"', first.find('"', q + 1) + 1)) {
            const size_t close = first.find('"', q + 1);
            if (close == std::string::npos) {
                break;
            }
            out.push_back(first.substr(q + 1, close - q - 1));
        }
    }
    return out;
}

// Each message the README's troubleshooting table quotes is the start of a text the program
// writes: word for word, where the README's "..." or "<name>" and the program's conversions
// ("%s") may stand for anything.
TEST(Docs, TheTroubleshootingTablesMessagesAreThePrograms) {
    const std::vector<std::string> messages = startFailureMessages();
    ASSERT_GE(messages.size(), 10u);
    std::vector<Pattern> code;
    for (const std::string& s : codeStrings()) {
        code.push_back(codePattern(s));
    }
    ASSERT_GT(code.size(), 5000u);
    for (const std::string& m : messages) {
        Pattern want = readmePattern(m);
        // Only the start is quoted: the program's text may go on.
        pushStar(&want);
        size_t lead = 0;
        while (lead < want.size() && want[lead] != kStar) {
            lead++;
        }
        bool found = false;
        for (const Pattern& c : code) {
            // The two must begin alike up to the first star of either.
            size_t k = 0;
            while (k < lead && k < c.size() && c[k] != kStar && c[k] == want[k]) {
                k++;
            }
            if (k < std::min<size_t>(3, lead) || (k < lead && k < c.size() && c[k] != kStar)) {
                continue;
            }
            if (patternsMeet(want, c)) {
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << "the README quotes \"" << m << "\", which the program never writes";
    }
}

// What a fresh start binds is what the README's table shows: the program's own settings file
// after a start with -fresh holds the registered defaults of every binding.
TEST(DocsProgram, AFreshStartBindsWhatTheControlsTableShows) {
    tst::TempDir dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(tst::placeSynthCartridge(data, tst::kCartJpn));
    tst::ProcessOptions opt;
    opt.cwd = dir.path();
    opt.setEnv = {{"QF_QUITFRAME", "3"}};
    opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
    const tst::ProcessResult r = tst::runStepped({TAMRO_SYNTH_JPN_EXE, "-fresh"}, opt);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string ini = tst::readFile(data + "/tamro.ini");
    ASSERT_FALSE(ini.empty());

    // The file's [section] key = value lines.
    std::map<std::string, std::string> file;
    std::string section;
    std::stringstream in(ini);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const size_t eq = line.find(" = "); eq != std::string::npos && !section.empty()) {
            file[section + "." + line.substr(0, eq)] = line.substr(eq + 3);
        } else if (line.size() > 2 && line.substr(line.size() - 2) == " =" && !section.empty()) {
            file[section + "." + line.substr(0, line.size() - 2)] = "";
        }
    }
    int compared = 0;
    for (const Setting& s : registry()) {
        if (sectionOf(s.key) == "Input.Bind" || sectionOf(s.key) == "Input.Pad") {
            ASSERT_TRUE(file.count(s.key)) << s.key << " missing from the written file";
            EXPECT_EQ(file[s.key], s.value) << s.key;
            compared++;
        }
    }
    EXPECT_EQ(compared, 14 + 9);
}

} // namespace
