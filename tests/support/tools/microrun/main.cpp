// tamro-microrun: builds the emulated home computer from a ROM image and a .SNA snapshot as
// the emulator menu does, runs frames without a controller and prints the registers; can write
// the 64 KB memory and the picture (PPM) for a look.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/micro/micro.h"
#include "game/micro/micro_input.h"
#include "game/micro/micro_screen.h"

namespace {

void usage() {
    fprintf(stderr, "usage: tamro-microrun [--frames N] [--mem FILE] [--screen FILE] ROM SNA\n");
}

// The whole file; an unreadable one reads as empty, which the set-up refuses as too short.
std::vector<u8> readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes header as text and then size raw bytes; the empty default leaves a plain dump. A failure
// is reported here, so callers only pass on the result.
bool writeAll(const std::string& path, const void* data, size_t size, const char* header = "") {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "tamro-microrun: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = fputs(header, f) >= 0 && fwrite(data, 1, size, f) == size;
    // fclose stands left of && so that the file is closed even after a failed write, and an error
    // while flushing the last buffered bytes still makes the result false.
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "tamro-microrun: cannot write %s\n", path.c_str());
    }
    return ok;
}

// 5-bit colour to 8 bits.
u8 widen(u32 c) {
    // The top three bits are repeated at the bottom so that the range ends meet: 0 stays 0, 16
    // gives 128 + 4 = 132 and 31 gives 248 + 7 = 255. c must be 0 to 31.
    return static_cast<u8>((c << 3) | (c >> 2));
}

// Reads the picture through the emulator's globals, so it belongs after the set-up and the frames.
bool writeScreen(const std::string& path) {
    std::vector<u8> rgb;
    rgb.reserve(256 * 192 * 3);
    for (int y = 0; y < 192; y++) {
        for (int x = 0; x < 256; x++) {
            // Red sits at bit 11, green at 6 and blue at 1, with bit 0 ignored: 0xF801 splits into
            // 31, 0, 0 and is written as 255, 0, 0.
            const u16 p = spec_palette[microScreenTexel(ptr_6000alloc, x, y)];
            rgb.push_back(widen((p >> 11) & 31));
            rgb.push_back(widen((p >> 6) & 31));
            rgb.push_back(widen((p >> 1) & 31));
        }
    }
    return writeAll(path, rgb.data(), rgb.size(), "P6\n256 192\n255\n");
}

// A leading minus is refused first because strtoul would accept and wrap it. The end check rejects
// "12x", and an overflowing number comes back as ULONG_MAX, which the limit rejects.
bool parseCount(const char* s, unsigned long& out) {
    char* end = nullptr;
    if (!s || !*s || *s == '-') {
        return false;
    }
    out = strtoul(s, &end, 10);
    return *end == '\0' && out <= 1000000;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long frames = 1;
    std::string memPath, screenPath;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--frames" || a == "--mem" || a == "--screen") {
            if (i + 1 >= argc) {
                usage();
                return 2;
            }
            // Stepping i here consumes the value, so one that begins with '-' is not taken for an
            // option.
            const char* v = argv[++i];
            if (a == "--mem") {
                memPath = v;
            } else if (a == "--screen") {
                screenPath = v;
            } else if (!parseCount(v, frames)) {
                usage();
                return 2;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            usage();
            return 2;
        } else {
            // A lone "-" also lands here as a file name. Order matters: the ROM comes first, the
            // snapshot second.
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        usage();
        return 2;
    }

    const std::vector<u8> rom = readAll(files[0]);
    const std::vector<u8> sna = readAll(files[1]);
    // Static, so the buffers keep their addresses until the process ends; --mem dumps memory from
    // here after the frames.
    static std::vector<u8> parity(256), texture(kMicroTextureBytes), dirty(kMicroCells), memory(65536);
    if (!microMachineSetUp(parity.data(), texture.data(), dirty.data(), memory.data(), rom.data(),
                           static_cast<u32>(rom.size()), sna.data(), static_cast<u32>(sna.size()), 0,
                           files[0], files[1])) {
        return 1;
    }
    // With --frames 0 the loop is skipped and the registers printed are those the set-up left.
    for (unsigned long n = 0; n < frames; n++) {
        microMapController(0, 0, 0);
        microRunFrameAfterInput();
    }
    printf("PC=%04X SP=%04X AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X I=%02X R=%02X IFF1=%u IFF2=%u "
           "IM=%u\n",
           spec_PC, spec_SP, (spec_A << 8) | spec_F, (spec_B << 8) | spec_C, (spec_D << 8) | spec_E,
           (spec_H << 8) | spec_L, spec_IX, spec_IY, spec_I, spec_R, spec_IFF2_lower, spec_IFF2_upper,
           spec_IM);
    // The registers are already printed, so a failed write loses only the files; failing here also
    // skips the picture.
    if (!memPath.empty() && !writeAll(memPath, memory.data(), memory.size())) {
        return 1;
    }
    if (!screenPath.empty() && !writeScreen(screenPath)) {
        return 1;
    }
    return 0;
}
