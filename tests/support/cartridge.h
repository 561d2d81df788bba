#pragma once
// Synthetic cartridge images: a header the program accepts for a chosen region, files placed
// raw or compressed at chosen offsets, and the damaged variants the header check refuses.
// Images are byte strings in console (big-endian) order unless a variant says otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "stage9_setup.h"

namespace tst {

constexpr uint32_t kCartBase = 0x10000000;  // console address of image offset 0
constexpr uint32_t kCartMinSize = 0xC00000; // smallest image the program accepts (12 MiB)
constexpr uint32_t kCartHeaderSize = 0x40;

// Country bytes at header offset 0x3E.
constexpr char kCartJpn = 'J';
constexpr char kCartPal = 'P';
constexpr char kCartNtsc = 'E';

// How the bytes of a written image are ordered.
enum class CartOrder {
    BigEndian,     // console order: 80 37 12 40 ...
    ByteSwapped,   // the bytes of every 16-bit pair swapped: 37 80 40 12 ...
    HalvesSwapped, // the 16-bit halves of every 32-bit word swapped: 12 40 80 37 ...
    LittleEndian,  // every 32-bit word reversed: 40 12 37 80 ...
};

// Two header bytes followed by a raw deflate stream (the game's compressed file format).
std::string wzCompress(const std::string& data);
// The inverse, for checking; false when `wz` is not a complete stream.
bool wzDecompress(const std::string& wz, std::string& out);

// `image` reordered as `order` says (a trailing part shorter than a word stays as it is).
std::string cartReorder(const std::string& image, CartOrder order);

class CartridgeBuilder {
  public:
    explicit CartridgeBuilder(char country = kCartJpn, uint32_t size = kCartMinSize);

    // Header fields; the defaults are the ones the program checks for.
    CartridgeBuilder& country(char c);
    CartridgeBuilder& title(const std::string& t);   // 20 bytes at 0x20, blank padded
    CartridgeBuilder& cartId(const std::string& id); // 2 bytes at 0x3C
    CartridgeBuilder& magic(uint32_t m);             // 4 bytes at 0x00
    // Image length (at least the 64-byte header; truncated() gives shorter files). Placing a
    // file past the end grows the image.
    CartridgeBuilder& size(uint32_t bytes);

    // `data` at image offset `offset` (console address kCartBase + offset). Returns the
    // offset just past it.
    uint32_t placeRaw(uint32_t offset, const std::string& data);
    // `data` compressed at `offset`; returns the offset just past the compressed bytes.
    uint32_t placeCompressed(uint32_t offset, const std::string& data);
    // Every file of the synthetic data library (assets_synth/synth_files.h) at its own
    // offset, compressed or raw as its row says, so the synthetic file table finds them.
    // False when a compressed file outgrows the room before the next row (the list needs
    // more room there). `ailists` join stage 9's setup file (synthStage9SetupFile).
    bool placeSynthFiles(const std::vector<synth::SynthAiList>& ailists = {});

    // The image in console byte order, then in another order, or cut to `bytes`.
    const std::string& image() const { return image_; }
    std::string image(CartOrder order) const { return cartReorder(image_, order); }
    std::string truncated(uint32_t bytes) const { return image_.substr(0, bytes); }

    // Writes image(order); false when the file cannot be written.
    bool write(const std::string& path, CartOrder order = CartOrder::BigEndian) const;

  private:
    std::string image_;
};

// The command-line tool's work, callable in-process: builds an image from `args` (without
// the program name) and writes it. Returns the exit code; messages go to `err`.
int mkcartMain(const std::vector<std::string>& args, std::string& err);

} // namespace tst
