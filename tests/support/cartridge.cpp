/*
 * Builds a synthetic cartridge image in memory and provides the command line that fills it and
 * writes it to disk. The builder keeps one byte string in big-endian order, and its setters and
 * place functions write straight into that string, so a later write replaces an earlier one at the
 * same offset. Files can be stored raw or as a two-byte marker followed by a raw deflate stream.
 * The other byte orders are produced at the end, when the finished image is output. mkcartMain()
 * parses all its options before it builds anything, then places content in a fixed order with the
 * user's own files last.
 */
#include "tempdir.h"
#include "cartridge.h"

#include "audio_cart.h"
#include "kelm_dump.h"
#include "sidecar_builder.h"

#include "assets_synth/synth_anim.h"
#include "assets_synth/synth_files.h"
#include "synth_front.h"
#include "synth_title.h"
#include "tex_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tst {

namespace {

constexpr uint32_t kMagic = 0x80371240;
constexpr uint32_t kTitleOffset = 0x20;
constexpr uint32_t kTitleSize = 20;
constexpr uint32_t kIdOffset = 0x3C;
constexpr uint32_t kCountryOffset = 0x3E;
constexpr char kTitle[] = "QUILLFERN";
constexpr char kId[] = "QF";
// The marker that wzCompress() puts in front of its deflate stream and that wzDecompress() demands
// before it inflates.
constexpr unsigned char kWzHeader[2] = {0x11, 0x72};

// Accepts the whole string or nothing: an empty string, trailing characters and values beyond 64
// bits all fail. out may have been changed even when the result is false.
bool parseNumber(const std::string& s, uint64_t& out) {
    if (s.empty()) {
        return false;
    }
    // strtoull reports overflow through errno and does not clear it on success, so an old value
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    out = strtoull(s.c_str(), &end, 0);
    // The sign is checked by hand because strtoull takes a leading minus and wraps the value: "-1"
    // would become the largest 64-bit number.
    return errno == 0 && end && *end == '\0' && s[0] != '-';
}

} // namespace

// Compresses in a single deflate call and returns an empty string on failure. Success gives at
// least the marker and a short stream, even for empty data, so empty means failure without doubt.
std::string wzCompress(const std::string& data) {
    z_stream zs{};
    // Negative window bits ask zlib for a bare deflate stream, without its own header and
    // checksum; wzDecompress() has to pass the same -15.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    std::string out(reinterpret_cast<const char*>(kWzHeader), sizeof kWzHeader);
    // deflateBound() gives the worst-case size for these settings, which lets one call with
    // Z_FINISH complete the stream. The surplus is cut off below using total_out.
    out.resize(sizeof kWzHeader + deflateBound(&zs, data.size()));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + sizeof kWzHeader);
    zs.avail_out = static_cast<uInt>(out.size() - sizeof kWzHeader);
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(sizeof kWzHeader + zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : std::string();
}

// Inflates in 64 KB pieces, since the unpacked size is not stored. Bytes after the end of the
// stream are ignored, so a file followed by padding still unpacks. On a false result out may hold
// the part unpacked so far.
bool wzDecompress(const std::string& wz, std::string& out) {
    out.clear();
    if (wz.size() < 3 || static_cast<unsigned char>(wz[0]) != kWzHeader[0] ||
        static_cast<unsigned char>(wz[1]) != kWzHeader[1]) {
        return false;
    }
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(wz.data() + 2));
    zs.avail_in = static_cast<uInt>(wz.size() - 2);
    char chunk[65536];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - zs.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// Each order is its own inverse, so applying the same one twice restores the image. The word 80 37
// 12 40 becomes 37 80 40 12 byte-swapped, 12 40 80 37 with halves swapped and 40 12 37 80
// little-endian.
std::string cartReorder(const std::string& image, CartOrder order) {
    std::string out = image;
    // One to three bytes after the last whole word are copied unchanged.
    const size_t words = out.size() / 4 * 4;
    for (size_t i = 0; i < words; i += 4) {
        // Reads come from image and not from out, so the assignments below cannot pick up bytes
        // already moved.
        const char b0 = image[i], b1 = image[i + 1], b2 = image[i + 2], b3 = image[i + 3];
        switch (order) {
        case CartOrder::BigEndian:
            break;
        case CartOrder::ByteSwapped:
            out[i] = b1, out[i + 1] = b0, out[i + 2] = b3, out[i + 3] = b2;
            break;
        case CartOrder::HalvesSwapped:
            out[i] = b2, out[i + 1] = b3, out[i + 2] = b0, out[i + 3] = b1;
            break;
        case CartOrder::LittleEndian:
            out[i] = b3, out[i + 1] = b2, out[i + 2] = b1, out[i + 3] = b0;
            break;
        }
    }
    return out;
}

// The string gets at least the header's length before any setter runs, because the setters write
// at fixed header offsets without growing it.
CartridgeBuilder::CartridgeBuilder(char c, uint32_t bytes) : image_(std::max(bytes, kCartHeaderSize), '\0') {
    magic(kMagic);
    title(kTitle);
    cartId(kId);
    country(c);
    size(bytes);
}

CartridgeBuilder& CartridgeBuilder::country(char c) {
    image_[kCountryOffset] = c;
    return *this;
}

CartridgeBuilder& CartridgeBuilder::title(const std::string& t) {
    // Cutting and then padding with spaces makes the field exactly 20 bytes, so the replacement
    // does not shift the rest of the image. "QUILLFERN" is followed by 11 spaces.
    std::string field = t.substr(0, kTitleSize);
    field.resize(kTitleSize, ' ');
    image_.replace(kTitleOffset, kTitleSize, field);
    return *this;
}

CartridgeBuilder& CartridgeBuilder::cartId(const std::string& id) {
    std::string field = id.substr(0, 2);
    field.resize(2, ' ');
    image_.replace(kIdOffset, 2, field);
    return *this;
}

CartridgeBuilder& CartridgeBuilder::magic(uint32_t m) {
    for (int i = 0; i < 4; i++) {
        // The shifts run 24, 16, 8, 0, giving the big-endian order that cartReorder() takes as its
        // starting point.
        image_[i] = static_cast<char>(m >> (24 - 8 * i));
    }
    return *this;
}

// Shrinking drops whatever was placed beyond the new end, and growing adds zero bytes.
CartridgeBuilder& CartridgeBuilder::size(uint32_t bytes) {
    // The header always stays; shorter files come from truncated().
    image_.resize(std::max(bytes, kCartHeaderSize), '\0');
    return *this;
}

// Grows the image when the data reaches past its end and returns the offset just after the data,
// where a next piece can follow. Existing bytes in the range are overwritten without notice.
uint32_t CartridgeBuilder::placeRaw(uint32_t offset, const std::string& data) {
    // The sum is taken in size_t so that, where that is 64 bits wide, an offset near the 32-bit
    // limit does not wrap to a small end.
    const size_t end = static_cast<size_t>(offset) + data.size();
    if (end > image_.size()) {
        image_.resize(end, '\0');
    }
    image_.replace(offset, data.size(), data);
    return static_cast<uint32_t>(end);
}

// The offset returned follows the compressed bytes, not the length of data.
uint32_t CartridgeBuilder::placeCompressed(uint32_t offset, const std::string& data) {
    return placeRaw(offset, wzCompress(data));
}

// Stores the library's files at their table offsets, then the animation data and the title. A file
// larger than its room is written all the same and turns the result false, so a caller must not
// use the image after false.
bool CartridgeBuilder::placeSynthFiles(const std::vector<synth::SynthAiList>& ailists) {
    bool fits = true;
    for (int row = 1; row <= synth::kSynthFileCount; row++) {
        // Rows count from 1, as synthRoom() expects them, while the table is indexed from 0.
        const synth::SynthFile& f = synth::kSynthFiles[row - 1];
        if (f.size == 0) {
            continue;
        }
        // The stage 9 setup is the one file built with the caller's AI lists, so its size, and
        // whether it fits, depends on them.
        const std::string content = f.built == synth::kSynthStage9Setup ? synth::synthStage9SetupFile(ailists)
                                                                        : synth::synthFileBytes(f);
        const std::string stored = f.compressed ? wzCompress(content) : content;
        // The room is compared with the stored size, after compression, since that is what
        // occupies the cartridge.
        fits = fits && stored.size() <= synth::synthRoom(row);
        placeRaw(f.offset, stored);
    }
    placeRaw(synth::kSynthEndOffset, ""); // the last file's room: the loader reads up to the closing row
    placeRaw(synth::kSynthAnimDataOffset, synth::synthAnimationSegment());
    // The title depends on the country byte, which therefore has to be in the header before this
    // function is called.
    placeSynthTitle(*this, image_[kCountryOffset]);
    return fits;
}

bool CartridgeBuilder::write(const std::string& path, CartOrder order) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << image(order);
    return static_cast<bool>(out);
}

namespace {

constexpr char kUsage[] =
    "usage: tamro-mkcart [options] OUTPUT\n"
    "  --region jpn|pal|ntsc   country byte J, P or E (default jpn)\n"
    "  --country C             any country byte\n"
    "  --size BYTES            image length (default 12582912)\n"
    "  --title TEXT            header title (default QUILLFERN)\n"
    "  --id XX                 cartridge ID (default QF)\n"
    "  --raw OFFSET=FILE       FILE's bytes at image offset OFFSET\n"
    "  --wz OFFSET=FILE        FILE compressed at image offset OFFSET\n"
    "  --order be|byteswap|halfswap|le   byte order written (default be)\n"
    "  --truncate BYTES        write only the first BYTES bytes\n"
    "  --audio                 the game's audio data (banks, samples, sequences)\n"
    "  --synth                 the synthetic data library's files, the front end's fonts (the\n"
    "                          kit's letters) and the synthetic images (textures and global\n"
    "                          image table)\n"
    "  --no-images             with --synth: without the images (everything draws untextured)\n"
    "  --solid-font            with --synth: every glyph of both fonts a solid block\n"
    "  --ailist ID=FILE        with --synth: FILE's bytes as stage 9's AI list ID (replacing\n"
    "                          a kit list of that number; above 4095 a background runner)\n"
    "  --sidecars DIR          with --synth: both sidecar folders of the region under DIR,\n"
    "                          the model sidecar holding the synthetic character models\n"
    "  --kelm-dump DIR         the synthetic remastered-edition dump with DIR as its top\n"
    "                          folder (DIR/files/new, DIR/files/original); OUTPUT optional\n"
    "numbers may be decimal or 0x hexadecimal\n";

struct Placement {
    bool compressed;
    uint32_t offset;
    std::string path;
};

// Splits at the first '=', so the path itself may contain more of them. The offset must fit 32
// bits and the path must not be empty: "0x100=a.bin" gives offset 256 and path a.bin.
bool parsePlacement(const std::string& arg, bool compressed, Placement& out) {
    const size_t eq = arg.find('=');
    uint64_t offset = 0;
    if (eq == std::string::npos || !parseNumber(arg.substr(0, eq), offset) || offset > 0xFFFFFFFFu ||
        eq + 1 == arg.size()) {
        return false;
    }
    out = {compressed, static_cast<uint32_t>(offset), arg.substr(eq + 1)};
    return true;
}

// ID=FILE: FILE's bytes as AI list ID. False with `err` empty for a malformed value, with a
// message when the file cannot be read or is empty.
bool parseAiList(const std::string& arg, std::vector<synth::SynthAiList>& out, std::string& err) {
    const size_t eq = arg.find('=');
    uint64_t id = 0;
    // The limit is the largest int32_t, the type the number is stored in.
    if (eq == std::string::npos || !parseNumber(arg.substr(0, eq), id) || id > 0x7FFFFFFFu ||
        eq + 1 == arg.size()) {
        return false;
    }
    const std::string path = arg.substr(eq + 1);
    std::string data;
    if (!readWhole(path, data)) {
        err = "cannot read " + path + "\n";
        return false;
    }
    if (data.empty()) {
        err = path + " is empty: an AI list needs at least one command\n";
        return false;
    }
    out.push_back({static_cast<int32_t>(id), std::vector<uint8_t>(data.begin(), data.end())});
    return true;
}

} // namespace

// Returns 0 on success, 1 when a file cannot be read or written or content does not fit, and 2 for
// wrong usage. err is not a sign of failure by itself: --help and a dump without an output file
// fill it and return 0.
int mkcartMain(const std::vector<std::string>& args, std::string& err) {
    char country = kCartJpn;
    uint64_t size = kCartMinSize;
    uint64_t truncateTo = 0;
    bool truncate = false;
    std::string title = kTitle;
    std::string id = kId;
    CartOrder order = CartOrder::BigEndian;
    std::vector<Placement> placements;
    std::vector<synth::SynthAiList> ailists;
    std::string output;
    bool audio = false;
    bool synthFiles = false;
    bool images = true;
    bool solidFont = false;
    std::string kelmDir;
    std::string sidecarDir;

    for (size_t i = 0; i < args.size(); i++) {
        const std::string& opt = args[i];
        if (opt == "--help" || opt == "-h") {
            err = kUsage;
            return 0;
        }
        if (opt == "--audio") {
            audio = true;
            continue;
        }
        if (opt == "--synth") {
            synthFiles = true;
            continue;
        }
        if (opt == "--no-images") {
            images = false;
            continue;
        }
        if (opt == "--solid-font") {
            solidFont = true;
            continue;
        }
        // Options without a value are handled above, so whatever is left is either the output path
        // or an option that consumes the next argument.
        if (opt.size() < 2 || opt.compare(0, 2, "--") != 0) {
            if (!output.empty()) {
                err = "more than one output file\n" + std::string(kUsage);
                return 2;
            }
            output = opt;
            continue;
        }
        if (i + 1 >= args.size()) {
            err = opt + " needs a value\n" + kUsage;
            return 2;
        }
        // The next argument is taken as the value whatever it looks like, even if it begins with
        // "--".
        const std::string& v = args[++i];
        bool ok = true;
        if (opt == "--region") {
            ok = v == "jpn" || v == "pal" || v == "ntsc";
            // --region and --country set the same variable, so the later of the two on the command
            // line decides.
            country = v == "pal" ? kCartPal : v == "ntsc" ? kCartNtsc : kCartJpn;
        } else if (opt == "--country") {
            ok = v.size() == 1;
            country = ok ? v[0] : country;
        } else if (opt == "--size") {
            ok = parseNumber(v, size) && size <= 0xFFFFFFFFu;
        } else if (opt == "--title") {
            title = v;
        } else if (opt == "--id") {
            id = v;
        } else if (opt == "--raw" || opt == "--wz") {
            Placement p;
            ok = parsePlacement(v, opt == "--wz", p);
            if (ok) {
                placements.push_back(p);
            }
        } else if (opt == "--ailist") {
            ok = parseAiList(v, ailists, err);
            // A message in err means the value was well formed but its file was unusable, which is
            // a file error; an empty err falls through to the usage error below.
            if (!ok && !err.empty()) {
                return 1;
            }
        } else if (opt == "--order") {
            ok = v == "be" || v == "byteswap" || v == "halfswap" || v == "le";
            order = v == "byteswap"   ? CartOrder::ByteSwapped
                    : v == "halfswap" ? CartOrder::HalvesSwapped
                    : v == "le"       ? CartOrder::LittleEndian
                                      : CartOrder::BigEndian;
        } else if (opt == "--truncate") {
            ok = parseNumber(v, truncateTo);
            truncate = true;
        } else if (opt == "--sidecars") {
            sidecarDir = v;
            ok = !v.empty();
        } else if (opt == "--kelm-dump") {
            kelmDir = v;
            ok = !v.empty();
        } else {
            err = "unknown option " + opt + "\n" + kUsage;
            return 2;
        }
        if (!ok) {
            err = "bad value for " + opt + ": " + v + "\n" + kUsage;
            return 2;
        }
    }
    // The dump needs no cartridge, so it is written first and may be the whole job. If an output
    // is named too, the cartridge is built afterwards.
    if (!kelmDir.empty()) {
        if (!KelmDumpBuilder().write(kelmDir)) {
            err = "cannot write the dump under " + kelmDir + "\n";
            return 1;
        }
        if (output.empty()) {
            err = "dump written to " + kelmDir + "\n";
            return 0;
        }
    }
    if (output.empty()) {
        err = std::string("no output file\n") + kUsage;
        return 2;
    }

    CartridgeBuilder cart(country, static_cast<uint32_t>(size));
    cart.title(title).cartId(id);
    if (audio) {
        placeAudioData(cart, country == kCartPal);
    }
    // Options may come in any order, so combinations can be checked only now that all have been
    // read.
    if (solidFont && !synthFiles) {
        err = "--solid-font needs --synth\n" + std::string(kUsage);
        return 2;
    }
    if (synthFiles) {
        placeSynthFonts(cart, country, solidFont ? FontLook::Solid : FontLook::Drawn);
    }
    if (!ailists.empty() && !synthFiles) {
        err = "--ailist needs --synth\n" + std::string(kUsage);
        return 2;
    }
    if (synthFiles && !cart.placeSynthFiles(ailists)) {
        err = ailists.empty() ? "a file of the synthetic library outgrows its room on the cartridge\n"
                              : "the setup file with the --ailist lists outgrows its room on the cartridge\n";
        return 1;
    }
    if (!images && !synthFiles) {
        err = "--no-images needs --synth\n" + std::string(kUsage);
        return 2;
    }
    // Runs after placeSynthFiles(), so the images are laid over whatever the library has already
    // put in the same place.
    if (synthFiles && images) {
        placeSynthImages(cart, country);
    }
    if (!sidecarDir.empty()) {
        if (!synthFiles) {
            err = "--sidecars needs --synth\n" + std::string(kUsage);
            return 2;
        }
        if (!writeSynthSidecars(sidecarDir, country == kCartPal ? "pal-final" : "jpn-final")) {
            err = "cannot write the sidecars under " + sidecarDir + "\n";
            return 1;
        }
    }
    // Placed last and in command-line order, so a user's file replaces generated content, and of
    // two that overlap the later one stays.
    for (const Placement& p : placements) {
        std::string data;
        if (!tst::readWhole(p.path, data)) {
            err = "cannot read " + p.path + "\n";
            return 1;
        }
        if (p.compressed) {
            cart.placeCompressed(p.offset, data);
        } else {
            cart.placeRaw(p.offset, data);
        }
    }
    std::string bytes = cart.image(order);
    // The cut is made after reordering and counts bytes as written to disk. Unlike --size it can
    // go below the header's length, and a value at or beyond the image's length changes nothing.
    if (truncate && truncateTo < bytes.size()) {
        bytes.resize(truncateTo);
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffered bytes, so a write error that surfaces only then is still caught
    // by the check that follows.
    out.close();
    if (!out) {
        err = "cannot write " + output + "\n";
        return 1;
    }
    return 0;
}

} // namespace tst
