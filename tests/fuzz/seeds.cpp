// Writes the seed corpora the test kit can make, one folder per harness under the folder
// given on the command line. scripts/fuzz.sh adds what the outside tools make (xdelta3, zip,
// 7zz, ImageMagick), the JSON corpus and PngSuite.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "game/stage/setup.h"
#include "audio_cart.h"
#include "bg_builder.h"
#include "caff_builder.h"
#include "mesh_builder.h"
#include "cartridge.h"
#include "gfx_builder.h"
#include "kelm_dump.h"
#include "model_builder.h"
#include "patchmake.h"
#include "pngmake.h"
#include "romdata_builder.h"
#include "save_fixtures.h"
#include "assets_synth/synth_brief.h"
#include "synth_front.h"
#include "setup_builder.h"
#include "sidecar_builder.h"
#include "stage9_models.h"
#include "stan_builder.h"
#include "tex_encoder.h"
#include "tempdir.h"
#include "zipmake.h"

namespace fs = std::filesystem;

namespace {

std::string s_root;

void seed(const std::string& harness, const std::string& name, const std::string& bytes) {
    const std::string dir = s_root + "/" + harness;
    fs::create_directories(dir);
    if (!tst::writeFile(dir + "/" + name, bytes)) {
        fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
        exit(1);
    }
}

// A compressed sequence as it inflates from the cartridge: big-endian header, then the tracks.
std::string cseqBytes(const std::vector<std::vector<uint8_t>>& tracks, uint32_t division) {
    std::string out(68, '\0');
    auto put = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
        }
    };
    for (size_t i = 0; i < tracks.size(); i++) {
        if (!tracks[i].empty()) {
            put(4 * i, static_cast<uint32_t>(out.size()));
            out.append(tracks[i].begin(), tracks[i].end());
        }
    }
    put(64, division);
    return out;
}

std::string listBytes(const tst::DlBuilder& b) {
    const auto& c = b.commands();
    return std::string(reinterpret_cast<const char*>(c.data()), c.size() * sizeof(Gfx_le));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    s_root = argv[1];

    seed("config", "defaults.ini", "# comment\n[Game]\nMod = \nAllUnlocked = 1\n[Video]\nFpsCap = 144\n");
    seed("config", "odd.ini",
         "[Debug]\nFrameDump = a/b\nInputLog = 99999999999\n[\nkey without section\n= 3\n");

    const std::string image = tst::CartridgeBuilder(tst::kCartJpn, 0x1000).image();
    seed("cart_header", "header.bin", image.substr(0, 0x40));
    seed("cart_header", "head4k.bin", image);

    seed("inflate", "text.wz", tst::wzCompress(std::string(3000, 'a') + "room portal room portal"));
    seed("inflate", "empty.wz", tst::wzCompress(""));

    tst::SidecarBuilder sc;
    sc.add("PfirstZ", "abc").addCompressed("synth_bZ", std::string(500, 'x')).addRow("ob/ob_end.seg", 9, 0);
    seed("sidecar_manifest", "manifest.csv", sc.manifest());
    seed("sidecar_manifest", "crlf.csv", sc.manifest(false, "\r\n"));

    seed("tokens", "level.txt", "-level_09 -hard2 -ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400");
    seed("tokens", "switches.txt", "-d -s -j -nochr -noobj -stanshow_3 -stanlinelog");

    {
        tst::SoundBankBuilder b(1);
        const uint32_t env = b.envelope(10, 20, 30, 127, 100);
        const uint32_t key = b.keymap(0, 127, 0, 127, 60, 0);
        const uint32_t book = b.book(2, 1, std::vector<int16_t>(16, 3));
        const uint32_t wave = b.wavetable(0, 900, 0, 0, 0, book);
        const uint32_t snd = b.sound(env, key, wave, 64, 100, 0);
        std::array<uint8_t, 12> head{};
        const uint32_t inst = b.instrument(head, 200, {snd});
        b.bank(22050, 0, {inst});
        seed("audiobank", "bank.b1", b.bytes());
    }

    {
        const u32 at = 0x70400000;
        seed("displaylist", "calls.dl",
             listBytes(tst::DlBuilder().segment(3, at).numLights(1).call(0x03000040).popMatrix().end()));
        seed("displaylist", "verts.dl",
             listBytes(tst::DlBuilder()
                           .vertices(3, 0, at + 0x100)
                           .tri1(0, 1, 2)
                           .texture(0x8000, 0x8000, 0, 0)
                           .end()));
        // Loads and draws more textures than the cache holds, in a loop: ends by its work bound.
        seed("displaylist", "thrash.dl", listBytes(tst::textureThrashList(at)));
    }

    seed("mod_manifest", "full.json",
         "{\"base_rom_size\": 12582912, \"base_rom_sha1\": \"0123456789abcdef0123456789abcdef01234567\", "
         "\"region\": "
         "\"jpn-final\", \"importer_version\": 3, \"rom_size\": 4096, \"files\": [{\"counter\": 0, "
         "\"table_index\": 5, "
         "\"size\": 11, \"file\": \"raw.bin\", \"rename\": \"LmodE\"}], \"sidecars\": [{\"counter\": 1, "
         "\"table_index\": 6, \"offset\": 0, \"size\": 8, \"ns\": 1, \"nt\": 2}], \"textures\": {\"words\": "
         "[4, "
         "16777220], \"band_off\": 0, \"band_size\": 64}, \"levels\": {\"rows\": [{\"level\": 9, \"scale\": "
         "1.5, "
         "\"vis\": 2, \"unk\": 0, \"bg\": \"bg/x\", \"stan\": \"Tx\"}]}, \"limits\": {\"props\": 900}, "
         "\"setups\": "
         "{\"names\": [\"UsetupxZ\", \"\"]}, \"memstrings\": {\"rows\": [{\"id\": 9, \"tokens\": "
         "\"-ma100\"}]}, "
         "\"props\": {\"vanilla_skeletons\": [1, 2], \"rows\": [{\"name\": \"PxZ\", \"scale\": 1, "
         "\"radius\": 2, "
         "\"sk\": 1, \"ns\": 0, \"nm\": 1, \"nr\": 1, \"nt\": 0}]}, \"modconfig\": {\"weapons\": [{\"item\": "
         "3, "
         "\"magSize\": 9, \"zoom\": 1.5}], \"ammos\": [{\"type\": 2, \"max\": 99}], \"damage\": {\"global\": "
         "2}, "
         "\"pickupqty\": [{\"type\": 1, \"qty\": 5}], \"unlocks\": {\"all\": 1}}}");

    std::string rom(0x10000, '\0');
    for (size_t i = 0; i < rom.size(); i++) {
        rom[i] = static_cast<char>(i * 7 + 3);
    }
    seed("patch", "records.ips", tst::IpsBuilder().record(0x10, "abcd").run(0x100, 40, 0x55).finish());
    {
        std::string target = rom;
        target.replace(0x20, 4, "BPS!");
        seed("patch", "copy.bps",
             tst::BpsBuilder(rom.size(), target.size())
                 .sourceRead(0x20)
                 .targetRead("BPS!")
                 .sourceCopy(4, target.size() - 0x24)
                 .finish(rom, target));
    }

    seed("archive", "plain.zip",
         tst::ZipBuilder()
             .add("Mod/.import/mod.json", "{}")
             .add("Mod/files/a.bin", std::string(300, 'z'), true)
             .finish());

    {
        // A container with a texture of each format, one with its own ".gpu" record and the
        // rest slices of the texel pool.
        tst::CaffBuilder b;
        const int data = b.section(".data");
        const int gpu = b.section(".gpu");
        std::vector<uint8_t> rgba(8 * 8 * 4);
        for (size_t i = 0; i < rgba.size(); i++) {
            rgba[i] = uint8_t(i * 37);
        }
        const uint32_t own = b.name("tex/own");
        b.file(own, data, tst::textureRecord(18, 8, 8, 0, 1));
        b.file(own, gpu, tst::tile(tst::encodeDxt(rgba, 8, 8, 18), 2, 2, 8));
        std::string pool;
        for (int fmt : {6, 19, 20}) {
            const std::string texels = fmt == 6 ? tst::tile(tst::encode8888(rgba), 8, 8, 4)
                                                : tst::tile(tst::encodeDxt(rgba, 8, 8, fmt), 2, 2, 16);
            b.file(b.name("tex/pool" + std::to_string(fmt)), data,
                   tst::textureRecord(fmt, 8, 8, fmt == 19, 1, uint32_t(pool.size()),
                                      uint32_t(pool.size() + texels.size())));
            pool += fmt == 19 ? tst::swap16(texels) : texels;
        }
        b.file(b.name("pool"), gpu, pool);
        const std::string bytes = b.build();
        seed("caff", "textures.bin", bytes);
        seed("kltex", "textures.bin", bytes);
        seed("kltex", "raw-dxt1.bin", std::string("\x07\x07\x00\x01", 4) + tst::encodeDxt(rgba, 8, 8, 18));
    }

    {
        // A stream with a state record, a texture binding, a vertex buffer of stride 28 and
        // quad and fan draws; the flags byte picks character mode, then the two lengths.
        tst::MeshStreamBuilder b;
        std::string v;
        for (int i = 0; i < 6; i++) {
            v += tst::vertex(28, float(i), float(i * i), 1);
        }
        const uint32_t vb = b.vertexBuffer(28, v);
        const uint32_t key = b.indexBuffer({0, 1, 2, 3, 4, 5, 0, 2});
        b.passStart(true);
        b.renderState(96, 1);
        b.bindTextures({{0, 0, 0}, {1, 1, 0}});
        b.palette({1, 2, 3});
        b.bindVertices(vb);
        b.draw(13, 8, key);
        b.draw(5, 6, key, 1, 1);
        b.end();
        const std::string st = b.streamBytes(), da = b.dataBytes();
        for (char mode : {'\0', '\2'}) {
            std::string in{mode, char(st.size() >> 8), char(st.size()), char(da.size() >> 8),
                           char(da.size())};
            seed("klmesh", mode ? "character.bin" : "level.bin", in + st + da + b.gpuBytes());
        }
    }

    {
        // A character stream for the HD builds: stride-36 vertices on two bones each, a bind
        // pose of 16 bones; the first byte picks a body with its own head, then the two lengths.
        tst::MeshStreamBuilder b;
        std::string v;
        const int bones[9] = {0, 1, 2, 2, 1, 5, 10, 11, 2};
        for (int i = 0; i < 9; i++) {
            std::string x = tst::vertex(36, float(i * 10), float(i * 60), float(i % 3));
            tst::putBe16(x, 12, uint16_t(3 * bones[i]));
            tst::putBe16(x, 14, uint16_t(3 * 1));
            tst::putBe16(x, 16, 0xFFFF);
            tst::putBe16(x, 18, 0xFFFF);
            x[23] = char(200);
            x[22] = char(55);
            v += x;
        }
        std::vector<std::vector<float>> pose;
        for (int j = 0; j < 16; j++) {
            pose.push_back({float(j % 4 * 40), float(j * 30), 0});
        }
        b.bindPose(pose);
        const uint32_t vb = b.vertexBuffer(36, v);
        const uint32_t key = b.indexBuffer({0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 8});
        b.passStart(false);
        std::vector<uint8_t> pal;
        for (int i = 0; i < 16; i++) {
            pal.push_back(uint8_t(i));
        }
        b.palette(pal);
        b.bindTextures({{0, 0, 0}});
        b.bindVertices(vb);
        b.draw(4, 12, key);
        b.end();
        const std::string st = b.streamBytes(), da = b.dataBytes();
        for (char mode : {'\0', '\1', '\2'}) {
            std::string in{mode, char(st.size() >> 8), char(st.size()), char(da.size() >> 8),
                           char(da.size())};
            seed("kelm_chrbuild", std::string("character") + char('0' + mode) + ".bin",
                 in + st + da + b.gpuBytes());
        }
        // The same stream as a prop, and as each kit gun.
        for (char mode : {'\0', '\x08', '\x10', '\x18'}) {
            std::string in{mode, char(st.size() >> 8), char(st.size()), char(da.size() >> 8),
                           char(da.size())};
            seed("kelm_propbuild", std::string("skinned") + char('0' + mode / 8) + ".bin",
                 in + st + da + b.gpuBytes());
        }
    }

    {
        // A fog table after a few bytes: the first row's signature, two rows, the ending row.
        std::string exe(6, 'x');
        for (int level : {0x16, 34, 43, 0}) {
            std::string r(56, '\0');
            r[1] = char(level);
            if (level == 0x16) {
                r.replace(2, 4, std::string("\x00\x0F\x0D\xAC", 4));
            }
            r[38] = char(0x13);
            r[40] = char(0x85);
            exe += r;
        }
        seed("kelm_xexfog", "table.bin", exe);
        // A backdrop blob: two triangles, one setup command, the extra command.
        std::string bd = "KBD1";
        auto u32le = [&](uint32_t v) {
            for (int i = 0; i < 4; i++) {
                bd.push_back(char(v >> (8 * i)));
            }
        };
        u32le(2);
        u32le(0xE7000000);
        u32le(0);
        u32le(1);
        u32le(0xFC121824);
        u32le(0xFF33FFFF);
        for (int i = 0; i < 6; i++) {
            for (float f : {float(i * 100), 50.0f, -4000.0f - i}) {
                uint32_t b;
                std::memcpy(&b, &f, 4);
                u32le(b);
            }
            u32le(uint32_t(i * 32) | uint32_t(i * 64) << 16);
            u32le(0xFF808080);
        }
        seed("kelm_backdrop", "two.bin", bd);
    }
    {
        // The kit dump's stage-9 level stream: as the bunker, with the door pass, as the cavern,
        // and cut short by a byte.
        const tst::MeshStreamBuilder m = tst::KelmDumpBuilder::mesh();
        const std::string st = m.streamBytes(), da = m.dataBytes();
        for (char mode : {'\0', '\4', '\2', '\x08'}) {
            std::string in{mode, char(st.size() >> 8), char(st.size()), char(da.size() >> 8),
                           char(da.size())};
            seed("kelm_levelbuild", std::string("bunker") + char('0' + mode) + ".bin",
                 in + st + da + m.gpuBytes());
        }
    }

    {
        // Stage 9's room 1: its primary list, then its vertex blob compressed as the file holds it.
        const tst::BgRoom room = tst::synthStage9Background().rooms[0];
        const std::string dl = tst::bgListBytes(room.pri);
        const std::string head = {char(dl.size() >> 8), char(dl.size() & 0xFF)};
        seed("kelm_filerooms", "room1.bin", head + dl + tst::wzCompress(tst::bgVertexBytes(room.vtx)));
        seed("kelm_filerooms", "room1_raw.bin", head + dl + tst::bgVertexBytes(room.vtx));
    }

    seed("save_import", "host.eep", tst::hostSave(3));
    seed("save_import", "console.eep", tst::consoleOrderSave(tst::hostSave(4)));
    seed("save_import", "legacy.eep", tst::withLegacySlot(tst::hostSave(5), 2));
    seed("save_folders", "empty.bin", "");
    seed("save_folders", "host.bin", tst::hostSave(6).substr(0, 512));
    // The same image, then completions, cheats, an erase, a copy and a mission result.
    seed("save_folders", "host_ops.bin",
         tst::hostSave(7).substr(0, 512) + std::string("\x00\x29\x01\x1a\x02\x02\x03\x01\x07\x48", 10));

    {
        // ROM of 16,384 bytes then a snapshot of 49,179 (27-byte header, 48 KiB memory); the first
        // two bytes split them (0x1000 × 4 = 16,384).
        std::string in = std::string("\x10\x00", 2) + std::string(16384, '\0');
        std::string sna(49179, '\0');
        sna[23] = static_cast<char>(0x00);
        sna[24] = static_cast<char>(0x90);          // SP 0x9000
        sna[27 + 0x1000] = static_cast<char>(0x76); // HALT at 0x5000 (after the screen)
        seed("micro_setup", "halt.bin", in + sna);
    }
    // The fix-ups: the first byte picks one (0 font, 1 text bank, 2 music table, 3 sequence
    // header, 4 briefing, 5 animation records).
    {
        const tst::RomFont font =
            tst::buildRomFont(std::vector<int32_t>(169, 1), {{0, 8, 10, 6, 0, std::string(40, '\x11')},
                                                             {1, 8, 10, 5, 1, std::string(32, '\x22')}});
        seed("cart_fixups", "font.bin", std::string(1, '\0') + font.bytes);
        seed("cart_fixups", "bank.bin",
             std::string(1, '\1') + tst::TextBankBuilder(4).text(0, "first").text(2, "third").build());
        seed("cart_fixups", "music.bin",
             std::string(1, '\2') + tst::buildSeqTable({{0x40, 100, 80}, {0xA0, 50, 50}}));
        seed("cart_fixups", "cseq.bin", std::string(1, '\3') + std::string(68, '\x01'));
        std::array<uint16_t, 24> fields{};
        for (size_t i = 0; i < fields.size(); i++) {
            fields[i] = static_cast<uint16_t>(i * 3);
        }
        seed("cart_fixups", "brief.bin", std::string(1, '\4') + tst::buildBriefing(fields, "tail"));
    }
    // Fonts and text: the synthetic fonts; texts with every kind of byte (the first byte of a
    // text seed picks the settings).
    seed("menu_font", "small.bin", tst::synthFontBytes(0));
    seed("menu_font", "menu.bin", tst::synthFontBytes(1));
    seed("menu_text", "plain.bin", std::string("\0LEGAL LINE 1 AB\nCD  EF\n\n", 25));
    seed("menu_text", "japanese.bin", std::string("\x01\x82\x02\x82\x03 \xC0\x04\x8F\x7F word", 15));
    seed("menu_text", "wrap.bin", "\xE6" + std::string(70, 'W') + " a b c\x01\x7f d");
    // Run-length pictures (after the room byte): 4 x 2 in two runs, and one with a zero count.
    seed("menu_rle", "two_runs.bin",
         std::string("\x40\x04\0\x02\0\0\0\0\0\0\0\x03"
                     "a\x05"
                     "b",
                     15));
    seed("menu_rle", "zero_count.bin", std::string("\x10\x02\0\x01\0\0\0\0\0\0\0\0x\x02y", 15));
    // A demo: one controller, a two-tick frame without input, one sample, the end block.
    {
        std::string d(232, '\0');
        d[0x1B] = 1; // size_cmds
        d += std::string("\x02\0\0\x02", 4);
        d += std::string("\x01\x01\0\x0D\x05\x06\0\0", 8);
        d += std::string(4, '\0');
        d[0x83] = static_cast<char>(d.size());
        seed("menu_demo", "two_blocks.bin", d);
    }
    // Briefings: the synthetic one with its stage bank's texts and a few title texts, the
    // same cut one byte short, and one whose objectives all apply from the hardest difficulty.
    {
        auto text = [](int slot, const std::string& t) {
            std::string out(1, static_cast<char>(slot));
            out += static_cast<char>(t.size());
            for (char c : t) {
                out += c == '\n' ? '\0' : c;
            }
            return out;
        };
        std::string banks(1, static_cast<char>(synth::kBriefBankSlots - 1));
        for (int i = 1; i < synth::kBriefBankSlots; i++) {
            banks += text(i, synth::synthBriefText(i));
        }
        banks += '\3';
        banks += text(91, "COMPLETED") + text(92, "FAILED") + text(34, "PART ");
        const std::string tail = banks + std::string("\1\3\0\0\1\2", 6);
        const std::string brief = synth::synthBriefingFile();
        seed("menu_briefing", "synth.bin", std::string(1, '\x30') + brief + tail);
        seed("menu_briefing", "short.bin", std::string(1, '\x2F') + brief.substr(0, 47) + tail);
        std::string hardest = brief;
        for (size_t at = 10; at < 48; at += 4) {
            hardest[at] = '\0';
            hardest[at + 1] = '\3';
        }
        seed("menu_briefing", "hardest.bin", std::string(1, '\x30') + hardest + tail);
    }
    {
        std::vector<uint8_t> px(5 * 3 * 4);
        for (size_t i = 0; i < px.size(); i++) {
            px[i] = static_cast<uint8_t>(i * 13);
        }
        seed("png", "rgba5x3.png", tst::pngRgba(5, 3, px));
        seed("png", "solid1x1.png", tst::pngSolid(1, 1, 10, 20, 30, 40));
    }

    seed("texpack_names", "numbered.txt", "217.png\n0009.PNG\n12/217.png\n255/4095.png");
    seed("texpack_names", "fp.txt",
         "fp/quillfern#1A2B#2#1#FF.png\nfp/a/b/quillfern#00000000#0#2.png\nfp/quillfern#1A2B#2#1#zz.png");

    {
        const std::vector<std::string> entries = tst::synthTextureEntries();
        for (size_t i = 0; i < entries.size(); i++) {
            seed("tex_entry", "synth" + std::to_string(i) + ".bin", entries[i]);
        }
        // Every method of the own encoding on a format it suits, and a zlib-type one with levels.
        const int formats[] = {tst::kTexRGBA32, tst::kTexRGBA16, tst::kTexRGB24, tst::kTexIA8, tst::kTexI4};
        for (int method = 0; method <= 9; method++) {
            for (int format : formats) {
                tst::OwnImage img{tst::texPattern(format, 8, 4, static_cast<uint32_t>(method + 1)), method,
                                  method >= 8 ? 1 : 0};
                seed("tex_entry", "own" + std::to_string(method) + "_" + std::to_string(format) + ".bin",
                     tst::encodeOwnEntry({img}, false, 1));
            }
        }
    }
    // Texture imports: the 12-byte head (see tex_import_fuzz.cpp), then the texels.
    {
        auto head = [](u8 fmtSiz, u8 kind, u16 line, u16 tmem, u8 pal, u8 w1, u8 h1) {
            const char b[12] = {static_cast<char>(fmtSiz),
                                static_cast<char>(kind),
                                static_cast<char>(line >> 8),
                                static_cast<char>(line),
                                static_cast<char>(tmem >> 8),
                                static_cast<char>(tmem),
                                static_cast<char>(pal),
                                static_cast<char>(w1),
                                static_cast<char>(h1),
                                0,
                                0,
                                1};
            return std::string(b, sizeof b);
        };
        std::string texels(512, '\0');
        for (size_t i = 0; i < texels.size(); i++) {
            texels[i] = static_cast<char>(i * 37 + 5);
        }
        seed("tex_import", "rgba16.bin", head(0 | 2 << 3, 0, 2, 0, 0, 7, 7) + texels.substr(0, 128));
        seed("tex_import", "rgba32.bin", head(0 | 3 << 3, 0, 2, 0, 0, 3, 7) + texels.substr(0, 128));
        seed("tex_import", "ia8.bin", head(3 | 1 << 3, 1, 1, 0, 0, 7, 7) + texels.substr(0, 64));
        seed("tex_import", "i4.bin", head(4 | 0 << 3, 0, 1, 0, 0, 15, 7) + texels.substr(0, 64));
        seed("tex_import", "ci4pal.bin", head(2 | 0 << 3, 2, 1, 0, 3, 15, 7) + texels);
        seed("tex_import", "ci8pal.bin", head(2 | 1 << 3, 3, 2, 0, 0, 15, 7) + texels);
    }

    // Compressed sequences: the test kit's looping one, and two tracks with a tempo, a loop,
    // a back-reference, running status and every kind of message.
    for (const char* harness : {"cseq", "cseq_player"}) {
        seed(harness, "kit.cseq", tst::audioCartSequence());
        seed(harness, "tracks.cseq",
             cseqBytes(
                 {{0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2E, 0x00, 0x00, 0x0A, 0x90, 60, 100,
                   24,   0x05, 0xFE, 0x00, 0x05, 0x05, 62,   80,   2,    0x00, 0xFF, 0x2D, 2,    2,  0x00,
                   0x00, 0x00, 22,   0x03, 0xFF, 0x51, 0xFE, 0xFE, 0x01, 0x02, 0x00, 0xFF, 0x2F},
                  {0x0F, 0xC1, 5,    0x81, 0x00, 0xB1, 7,    100,  0x10, 0xE1, 0x00, 0x40, 0x01,
                   0xD1, 0x20, 0x01, 0xA1, 60,   9,    0x00, 0xFF, 0x7F, 0x00, 0xFF, 0x2F}},
                 96));
    }

    // A model of the common kinds after its three counts (switches, textures, matrices).
    {
        tst::ModelFileBuilder b(1, 1);
        const int root = b.node(1, -1, b.header(0));
        const int grp = b.node(2 | 0x300, root, b.group(0, 1, 0, 0, 1, 2, 3));
        std::string end(16, '\0');
        end[3] = static_cast<char>(0xB8);
        const tst::ModelRef first = b.displayList(end);
        const tst::ModelRef second = b.displayList(end);
        b.node(4, grp, b.dlRecord(first, second, b.vertices(3), 3));
        const int lod = b.node(8, root);
        const int level = b.node(21, lod, b.groupSimple(0, 0, 0, 0));
        b.link(lod, tst::kSlotData, b.lod(0, 100, b.nodeRef(level)));
        const int sw = b.node(18, root);
        const int part = b.node(22, sw, b.dlPrimary(b.displayList(end)));
        b.link(sw, tst::kSlotData, b.switchRec(b.nodeRef(part)));
        b.node(9, root, b.bsp(0, 0, 0, 0, 0, 1, 0, {}, {}));
        b.node(23, root, b.head());
        b.setSwitch(0, b.nodeRef(grp));
        seed("model_load", "sample.bin", std::string("\1\1\4", 3) + b.build());
    }
    // First-person models: the synthetic pistol in the right hand (counts 2, 0, 2; the pistol;
    // no shot) and in the left with a shot shown, and the fist as the revolver mid-press.
    {
        const std::string pistol = synth::synthPistolModelFile();
        seed("fpgun_model", "pistol.bin", std::string("\2\0\2\0\0", 5) + pistol);
        seed("fpgun_model", "pistol_left_shot.bin", std::string("\2\0\2\x80\x07", 5) + pistol);
        seed("fpgun_model", "revolver.bin", std::string("\0\0\1\1\x2B", 5) + synth::synthFistModelFile());
    }
    {
        // Positions (50, 50) (150, 50) (250, 60) (-10, 120), then three linked floors.
        const int16_t pos[8] = {50, 50, 150, 50, 250, 60, -10, 120};
        tst::StanFileBuilder b;
        b.rect("p1a", 1, 0, 0, 100, 100);
        b.rect("p2a", 2, 100, 0, 200, 100, 20);
        b.rect("q3b2", 2, 200, 0, 300, 100);
        b.link(0, 2, 1, 0);
        b.link(1, 2, 2, 0);
        b[2].special = 3;
        seed("stan_file", "three.bin",
             std::string(reinterpret_cast<const char*>(pos), sizeof pos) + b.bytes());
    }

    // Setup files: pads on the two-tile floor, a graph of three groups, records of several
    // types; and the same with a one-way link.
    {
        tst::SetupFileBuilder b;
        b.pad({{0, 0, 0}, "p1a"});
        b.pad({{150, 0, 0}, "p2a"});
        b.boundPad({{50, 0, 50}, "p1a"}, {-10, 10, 0, 20, -5, 5});
        b.waypoint(0, {1}, 0);
        b.waypoint(1, {0, 2}, 0);
        b.waypoint(0, {1, 3}, 1);
        b.waypoint(1, {2}, 2);
        b.group({1}, {0, 1});
        b.group({0, 2}, {2});
        b.group({1}, {3});
        b.path({0, 1, 2});
        b.aiList({4}, 1025);
        b.intro({0, 0});
        b.record(PROPDEF_GUARD);
        b.object(PROPDEF_PROP, 1, 0);
        b.object(PROPDEF_DOOR, 2, 10000);
        b.record(PROPDEF_LINK);
        b.record(PROPDEF_TAG);
        seed("setup_file", "graph.bin", b.bytes());
        tst::SetupFileBuilder c;
        c.waypoint(0, {1}, 0);
        c.waypoint(1, {}, 0);
        c.group({}, {0, 1});
        seed("setup_file", "oneway.bin", c.bytes());
        // Placement: plain, bound-pad, wall, attached and excluded objects, and records that
        // tie others together by index differences.
        tst::SetupFileBuilder d;
        d.pad({{0, 0, 0}, "p1a"});
        d.boundPad({{50, 0, 50}, "p1a"}, {-10, 10, 0, 20, -5, 5});
        d.object(PROPDEF_PROP, 1, 0);
        d.object(PROPDEF_SAFE, 2, 10000, 0x2 | 0x10);
        d.object(PROPDEF_PROP, 3, -2, 0x8000);
        d.object(PROPDEF_ARMOUR, 4, 0, 0, 0x10);
        const int sw = d.record(PROPDEF_SWITCH);
        d.word(sw, 2) = static_cast<uint32_t>(-4);
        d.word(sw, 4) = static_cast<uint32_t>(-3);
        const int si = d.record(PROPDEF_SAFE_ITEM);
        d.word(si, 2) = static_cast<uint32_t>(-5);
        d.word(si, 4) = static_cast<uint32_t>(-4);
        d.word(si, 6) = static_cast<uint32_t>(-3);
        const int ds = d.record(PROPDEF_DOOR_SCALE);
        d.word(ds, 1) = 0x8000;
        seed("setup_file", "place.bin", d.bytes());
    }
    // Objectives, in the harness's reading order: stage 9 on Agent, no flags, the texts of
    // slots 0x28-0x31, four healthy objects with props (the last carried), then the list:
    // objective 0 done on flag 1, objective 1 destroy tag 5 (the end-of-stage bit), tag 5 on
    // object 0, objective 2 photograph tag 5, the overview page's text off a spare word and an
    // enter-room criterion; then steps that set the flag, destroy, photograph and page.
    {
        std::string in = {0, 1, 0, 0, 0, 0, 1, 0};
        for (int slot = 0x28; slot < 0x32; slot++) {
            in += {0, 0, 4, 'o', 'b', 'j', static_cast<char>('0' + slot % 10)};
        }
        for (int i = 0; i < 4; i++) {
            in += {1, 0, 0, static_cast<char>(i == 3 ? 0 : 1)};
        }
        const std::string list = {
            14,
            1,
            0,
            0,
            1,
            4,
            0,
            0,
            0,
            0, // objective 0, text 0x2C
            4,
            0,
            0,
            0,
            0, // complete on flag 1
            2,
            0,
            0, // end
            1,
            0,
            0,
            2,
            5,
            0,
            1,
            0,
            0, // objective 1, text 0x2D, end-of-stage bit
            3,
            0,
            0,
            0, // destroy tag 5
            2,
            0,
            0, // end
            0,
            0,
            0,
            0, // tag 5
            1,
            0,
            0,
            3,
            6,
            0,
            0,
            0,
            0, // objective 2, text 0x2E
            8,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0, // photograph tag 5, not taken
            2,
            0,
            0, // end
            static_cast<char>(0x80 | 13),
            0,
            0,
            0,
            2,
            1,
            0,
            0,
            0,
            0, // page 1, text 0x29
            10,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0, // enter room, pad 0
            2,
            0,
            0, // end
            16,
            0,
            0, // the list's end
            0,
            1, // the tag: object 0, tagged
            8,
            0,
            0, // flag 1
            6,
            0, // object 0 destroyed
            5, // photograph
            9,
            2, // page 1
            1, // the debug toggle
            11,
            3, // objective 2
            3,
            1, // room 0 entered
            8, // copied item
        };
        seed("objectives", "three.bin", in + list);
        seed("objectives", "empty.bin", std::string(8, '\0'));
    }
    // AI lists: a guard's patrol loop, a list that yields once per run, one that never does, the
    // built-in lists.
    {
        const auto str = [](const std::vector<u8>& b) { return std::string(b.begin(), b.end()); };
        seed("ai_list", "patrol.bin", str(tst::patrolAndWatchList(1030)));
        seed("ai_list", "yield.bin", str({AI_Label, 1, AI_Yield, AI_GotoFirst, 1, AI_EndList}));
        seed("ai_list", "endless.bin", str({AI_GotoNext, 9, AI_PRINT, 'h', 'i', 0, AI_EndList}));
        // The built-in lists: long, with every kind of jump.
        for (const AIListRecord* row = g_GlobalAILists; row->list != nullptr; row++) {
            seed("ai_list", "builtin" + std::to_string(row->id) + ".bin",
                 std::string(row->list, row->list + row->size));
        }
    }

    // Object records: a crate on the floor, a wall panel and a hanging lamp with a collision
    // block, a key, and a number beyond the table; each with its placement byte.
    {
        std::string out;
        const auto record = [&out](uint8_t type, int16_t model, uint32_t flags, uint8_t how) {
            std::string r(144, '\0');
            r[2] = 0;
            r[3] = static_cast<char>(type);
            std::memcpy(&r[4], &model, 2);
            std::memcpy(&r[8], &flags, 4);
            const float strength = 1000.0f;
            std::memcpy(&r[132], &strength, 4);
            out += r;
            out += static_cast<char>(how);
        };
        out = std::string(1, '\x0A');
        record(PROPDEF_PROP, 3, 0x100, 0);
        record(PROPDEF_PROP, 5, 0x102, 1);
        record(PROPDEF_PROP, 7, 0x104, 3);
        record(PROPDEF_KEY, 2, 0x10000, 2);
        record(PROPDEF_AIRCRAFT, 9, 0x100, 6);
        record(PROPDEF_PROP, 400, 0, 0);
        seed("object_record", "objects.bin", out);
    }

    // Guard records: stage 9's guard, and one with the random body, a chosen head and both
    // flags on another pad.
    {
        const uint16_t stage9[] = {256, 0x0900, 1, 1, 0, 1025, 0xFFFF, 0xFFFF, 1000, 250, 0, 42, 0, 0, 0, 0};
        const uint16_t random[] = {256, 0x0900, 2, 0, 0xFFFF, 0, 7, 3, 500, 0, 0xC, 0xFFFF, 0, 0, 0, 0};
        std::string two(reinterpret_cast<const char*>(stage9), sizeof stage9);
        two.append(reinterpret_cast<const char*>(random), sizeof random);
        seed("guard_record", "stage9.bin", two.substr(0, sizeof stage9));
        seed("guard_record", "two.bin", two);
    }

    // Backgrounds: stage 9 of the synthetic library, one with visibility commands, and one
    // room's blocks (the vertex length, the vertices, the list).
    {
        tst::BgFileBuilder b = tst::synthStage9Background();
        seed("bg_file", "stage9.seg", b.build());
        b.vis = {{30, 1, 0}, {32, 2, 0}, {'r', 0, 2},    {1, 1, 1},
                 {90, 1, 0}, {34, 2, 0}, {100, 0, 0, 0}, {92, 1, 0}};
        seed("bg_file", "commands.seg", b.build());
        const tst::BgRoom r = tst::synthStage9Background().rooms[0];
        const std::string vtx = tst::bgVertexBytes(r.vtx);
        std::string room = {static_cast<char>(vtx.size() >> 8), static_cast<char>(vtx.size() & 0xFF)};
        seed("bg_room", "room1.bin", room + vtx + tst::bgListBytes(r.pri));
    }
    // Beams: one player, the viewer above the path, a pistol tracer, a laser and a watch laser
    // each over a few frames; then a wall hit, a prop hit and the point sound.
    {
        std::string b = {0, 64, 0, 0, 0, 64, 0, 0, 10, 64, 0, 0, 0, 0, 1, 3};
        for (char item : {4, 22, 23}) {
            b += std::string{64, 0, 0,  0, 0, 64, 0,  0,  0, 0, 64, 0, 0,
                             0,  0, 64, 0, 0, 0,  40, 64, 0, 0, 78, 32};
            b += std::string{item, 0, 4, 1, 1, 1, 2, 3, 0, 6, 1};
        }
        b += std::string(32, '\x13');
        b += std::string{0, 0, 0, 0, 3, 1, 4, 5, 64, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 3, 1};
        seed("beams", "tracers.bin", b);
    }
    return 0;
}
