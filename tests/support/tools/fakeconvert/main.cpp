// tamro-convert-fake: a stand-in for the outside converter. It answers the two ways the
// programs start the converter:
//
//   --rom ROM --out DIR            writes both sidecar folders for ROM's region into DIR
//   --mod-import NAME ... --out ROOT   writes ROOT/NAME/IMPORT.txt
//
// What it writes and how it ends come from "fakeconvert.txt" beside the executable (it may
// be missing); every run is appended to "fakeconvert.log" beside it. See
// tests/support/README.md for the fixture lines.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cart/sidecar.h"
#include "tempdir.h"
#include "sidecar_builder.h"

namespace {

struct Fixture {
    int exitCode = 0;
    bool writeNothing = false;
    tst::SidecarBuilder model;
    tst::SidecarBuilder stage;
    std::string error;
};

std::string ownDir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return ".";
    }
    buf[n] = '\0';
    return std::filesystem::path(buf).parent_path().string();
}

// Lines: "exit N", "nothing", and "model|modelz|stage|stagez NAME PATH" (the blob gets
// PATH's bytes under NAME, the z forms compressed). Unknown lines are an error.
bool loadFixture(const std::string& path, Fixture& fx) {
    std::string text;
    if (!tst::readWhole(path, text)) {
        return true;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string rest = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        if (key == "exit") {
            fx.exitCode = std::atoi(rest.c_str());
        } else if (key == "nothing") {
            fx.writeNothing = true;
        } else if (key == "model" || key == "modelz" || key == "stage" || key == "stagez") {
            const size_t sp2 = rest.find(' ');
            std::string bytes;
            if (sp2 == std::string::npos || !tst::readWhole(rest.substr(sp2 + 1), bytes)) {
                fx.error = "bad fixture line: " + line;
                return false;
            }
            tst::SidecarBuilder& b = key[0] == 'm' ? fx.model : fx.stage;
            const std::string name = rest.substr(0, sp2);
            if (key.back() == 'z') {
                b.addCompressed(name, bytes);
            } else {
                b.add(name, bytes);
            }
        } else {
            fx.error = "bad fixture line: " + line;
            return false;
        }
    }
    return true;
}

void record(const std::string& dir, int argc, char** argv) {
    std::ofstream log(dir + "/fakeconvert.log", std::ios::app);
    log << "run\n";
    for (int i = 1; i < argc; i++) {
        log << "[" << argv[i] << "]\n";
    }
    char cwd[4096];
    log << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
}

std::string argAfter(int argc, char** argv, const std::string& opt) {
    for (int i = 1; i + 1 < argc; i++) {
        if (opt == argv[i]) {
            return argv[i + 1];
        }
    }
    return {};
}

const char* regionOf(const std::string& romPath) {
    std::ifstream in(romPath, std::ios::binary);
    char header[0x40];
    if (!in.read(header, sizeof header)) {
        return nullptr;
    }
    // The same naming the program uses when it looks for the sidecars.
    return sidecarRegionName(reinterpret_cast<const u8*>(header));
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = ownDir();
    record(dir, argc, argv);
    Fixture fx;
    if (!loadFixture(dir + "/fakeconvert.txt", fx)) {
        std::fprintf(stderr, "fakeconvert: %s\n", fx.error.c_str());
        return 2;
    }
    const std::string out = argAfter(argc, argv, "--out");
    if (out.empty()) {
        std::fprintf(stderr, "fakeconvert: no --out\n");
        return 2;
    }
    const std::string modName = argAfter(argc, argv, "--mod-import");
    if (!modName.empty()) {
        if (!fx.writeNothing) {
            const std::string modDir = out + "/" + modName;
            std::filesystem::create_directories(modDir);
            std::ofstream stamp(modDir + "/IMPORT.txt", std::ios::trunc);
            stamp << "importer: 3\n";
            if (fx.exitCode != 0) {
                stamp << "error: the fake converter was told to fail\n";
            }
        }
        std::fprintf(stderr, "fakeconvert: mod import of '%s' ends with %d\n", modName.c_str(), fx.exitCode);
        return fx.exitCode;
    }
    const std::string rom = argAfter(argc, argv, "--rom");
    const char* region = regionOf(rom);
    if (!region) {
        std::fprintf(stderr, "fakeconvert: cannot tell the region of '%s'\n", rom.c_str());
        return 2;
    }
    if (!fx.writeNothing &&
        !(fx.model.write(out, "pcmodels", region) && fx.stage.write(out, "pccg", region))) {
        std::fprintf(stderr, "fakeconvert: cannot write into '%s'\n", out.c_str());
        return 2;
    }
    std::fprintf(stderr, "fakeconvert: sidecars for %s %s, exit %d\n", region,
                 fx.writeNothing ? "not written" : "written", fx.exitCode);
    return fx.exitCode;
}
