/*
 * Builds the data folders that test programs start from: sidecar blobs with their manifests, a
 * synthetic cartridge image and the frame limiter setting. A SidecarBuilder gathers rows and bytes
 * in memory, and nothing reaches the disk until write. The free functions put such pieces together
 * into whole folders and report failure as false. The two SynthPrepare wrappers each take another
 * preparation, run it first and then change the folder it left, so they can be nested.
 */
#include "sidecar_builder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cartridge.h"
#include "assets_synth/synth_gun.h"
#include "stage9_models.h"
#include "stepped_run.h"
#include "synth_front.h"

namespace tst {

namespace {

bool writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails only then still shows in the state
    // returned below.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

// The offset is the blob's size before appending, so files lie end to end: after 10 bytes and then
// 6, the rows read 0,10 and 10,6.
SidecarBuilder& SidecarBuilder::add(const std::string& name, const std::string& bytes) {
    rows_.push_back({name, static_cast<unsigned>(blob_.size()), static_cast<unsigned>(bytes.size())});
    blob_ += bytes;
    return *this;
}

// The row's size is that of the compressed bytes, not of the input.
SidecarBuilder& SidecarBuilder::addCompressed(const std::string& name, const std::string& bytes) {
    return add(name, wzCompress(bytes));
}

SidecarBuilder& SidecarBuilder::addRow(const std::string& name, unsigned offset, unsigned size) {
    rows_.push_back({name, offset, size});
    return *this;
}

std::string SidecarBuilder::manifest(bool header, const std::string& eol) const {
    std::string out = header ? "name,offset,size" + eol : std::string();
    for (const Row& r : rows_) {
        out += r.name + "," + std::to_string(r.offset) + "," + std::to_string(r.size) + eol;
    }
    return out;
}

std::string sidecarDir(const std::string& dataDir, const std::string& kind, const std::string& region) {
    return dataDir + "/" + kind + "-" + region;
}

bool SidecarBuilder::write(const std::string& dataDir, const std::string& kind,
                           const std::string& region) const {
    const std::string dir = sidecarDir(dataDir, kind, region);
    std::error_code ec;
    // An error here is not tested by itself: without the folder, opening the blob file fails and
    // write returns false.
    std::filesystem::create_directories(dir, ec);
    return writeBytes(dir + "/" + kind + ".bin", blob_) && writeBytes(dir + "/manifest.csv", manifest());
}

bool writeEmptySidecars(const std::string& dataDir, const std::string& region) {
    SidecarBuilder none;
    return none.write(dataDir, "pcmodels", region) && none.write(dataDir, "pccg", region);
}

bool writeSynthSidecars(const std::string& dataDir, const std::string& region) {
    SidecarBuilder models;
    models.addCompressed(synth::kSynthBodyFile, synth::synthBodyModelFile())
        .addCompressed(synth::kSynthHeadFile, synth::synthHeadModelFile())
        .addCompressed(synth::kSynthPistolFile, synth::synthPistolModelFile())
        .addCompressed(synth::kSynthFistFile, synth::synthFistModelFile());
    return models.write(dataDir, "pcmodels", region) && SidecarBuilder().write(dataDir, "pccg", region);
}

bool placeSynthCartridge(const std::string& dataDir, char country) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    // The image name and the sidecar folders share this region; a country other than kCartPal gets
    // "jpn-final".
    const std::string region = country == kCartPal ? "pal-final" : "jpn-final";
    CartridgeBuilder cart(country);
    placeSynthFonts(cart, country);
    return cart.placeSynthFiles() && cart.write(dataDir + "/tamro." + region + ".z64") &&
           writeEmptySidecars(dataDir, region);
}

bool uncapFrames(const std::string& dataDir) {
    return steppedSettings(dataDir, SteppedDrawing::AsSet);
}

#if defined(TAMRO_SYNTH_JPN_EXE) && defined(TAMRO_SYNTH_PAL_EXE)
SynthPrepare uncapped(SynthPrepare prepare) {
    return [prepare = std::move(prepare)](const std::string& data, const SynthProgram& p) {
        // The setting goes in last because the preparation makes the folder and may write its own
        // tamro.ini; a failed preparation skips it.
        return (prepare ? prepare(data, p) : placeSynthCartridge(data, p.country)) && uncapFrames(data);
    };
}

SynthPrepare solidFonts(SynthPrepare prepare) {
    return [prepare = std::move(prepare)](const std::string& data, const SynthProgram& p) {
        if (!(prepare ? prepare(data, p) : placeSynthCartridge(data, p.country))) {
            return false;
        }
        const std::string path = data + "/tamro." + p.region + ".z64";
        std::ifstream in(path, std::ios::binary);
        const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened also reads as empty, so this covers a missing cartridge.
        if (image.empty()) {
            return false;
        }
        CartridgeBuilder cart(p.country, static_cast<uint32_t>(image.size()));
        // The old image goes in first and the solid fonts over it; the other way round, the copy
        // would bring the old fonts back.
        cart.placeRaw(0, image);
        placeSynthFonts(cart, p.country, FontLook::Solid);
        return cart.write(path);
    };
}
#endif

} // namespace tst
