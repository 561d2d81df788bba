// The regions of the save image and the forms their checksums may be stored in.
#include "save/eep_layout.h"

#include <cstring>

#include "game/menu/savefile_crc.h"
#include "save/eep_legacy.h"

namespace {

// Decides whether an image holds a region whose stored checksum pair matches its bytes.
// eepImageLooksLikeSave tries the regions in order and stops at the first match; each try reads
// the pair from the region's first 8 bytes and compares it with sums taken over the rest.
u32 readU32(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

bool regionHoldsAnyForm(const u8* image, int r) {
    const EepRegion& reg = kEepRegions[r];
    const u8* p = image + reg.offset;
    u32 s1, s2, c1, c2;
    eepStoredSums(p, &s1, &s2);
    eepComputedSums(p, reg.size, &c1, &c2);
    // Both sums must match in the same byte order; one in host order and one swapped do not count.
    if ((s1 == c1 && s2 == c2) || (__builtin_bswap32(s1) == c1 && __builtin_bswap32(s2) == c2)) {
        return true;
    }
    if (r == 0) {
        return false;
    }
    eepLegacyCrc(p + 8, p + reg.size, &c1, &c2);
    return s1 == c1 && s2 == c2;
}

} // namespace

void eepStoredSums(const u8* region, u32* c1, u32* c2) {
    *c1 = readU32(region);
    *c2 = readU32(region + 4);
}

void eepComputedSums(const u8* region, u32 size, u32* c1, u32* c2) {
    fileComputeCRC(region + 8, region + size, c1, c2);
}

void eepRestoreSums(u8* region, u32 size) {
    fileGenerateCRC(region + 8, region + size, reinterpret_cast<save_data*>(region));
}

bool eepImageLooksLikeSave(const u8* image) {
    for (int r = 0; r < EEP_REGIONS; r++) {
        if (regionHoldsAnyForm(image, r)) {
            return true;
        }
    }
    return false;
}
