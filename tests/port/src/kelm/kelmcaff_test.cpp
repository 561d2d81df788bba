// The CAFF reader on containers built by the test kit: lookups, refusals of damaged headers,
// records that point outside the file, and offsets that would wrap in 32 bits.
#include "kelm/kelmcaff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "caff_builder.h"
#include "tempdir.h"

namespace {

// Builds containers with tst::CaffBuilder, patches or cuts the finished bytes where a case needs
// damage, and opens them from a temporary file or straight from memory. Header numbers are
// big-endian, so putBe32 overwrites four bytes in place; it does no bounds check, and the caller
// keeps at + 3 inside the string. Patches come after build(), at fixed offsets that rely on a
// section table at byte 128 with 33 bytes per entry. Lookups come back as pointer and length,
// which the string helpers turn into text for comparison. sample() is the shared starting
// container, so changing its sections or data also changes the sizes and offsets that several
// tests expect.
void putBe32(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v >> 24);
    s[at + 1] = char(v >> 16);
    s[at + 2] = char(v >> 8);
    s[at + 3] = char(v);
}

// A null pointer becomes "<null>" while a valid empty range becomes "", so a comparison tells a
// refused lookup from an empty blob.
std::string str(const uint8_t* p, size_t n) {
    return p == nullptr ? "<null>" : std::string(reinterpret_cast<const char*>(p), n);
}

std::string blobStr(const KlCaff* c, uint32_t fi) {
    size_t n = 0;
    const uint8_t* p = klcaffBlob(c, fi, &n);
    return str(p, n);
}

std::string poolStr(const KlCaff* c, const char* sect) {
    size_t n = 0;
    const uint8_t* p = klcaffPool(c, sect, &n);
    return str(p, n);
}

// Two sections, four names, four records: a name-less ".stream" record, two in ".data" and one
// in ".gpu".
tst::CaffBuilder sample() {
    // section() hands out the numbers that file() takes, and 0 means no section. The ".gpu" record
    // is added between the two ".data" records on purpose: data is grouped by section, so ".data"
    // still comes out as one run.
    tst::CaffBuilder b;
    const int data = b.section(".data");
    const int gpu = b.section(".gpu");
    const uint32_t n0 = b.name("alpha");
    const uint32_t n1 = b.name("dir/beta");
    b.name("gamma");
    b.name("");
    b.file(n0, data, "first blob");
    b.file(n1, gpu, "texels!");
    b.file(n1, data, "second");
    b.file(n0, 0, "");
    return b;
}

// Frees the container even when an ASSERT leaves the test early. The zeroed member keeps the
// destructor valid if the open is never reached.
struct Opened {
    KlCaff c{};
    ~Opened() { klcaffFree(&c); }
};

TEST(KelmCaff, OpensAndAnswersLookups) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::writeFile(dir.file("default.bin"), sample().build()));
    Opened o;
    ASSERT_EQ(klcaffOpen(&o.c, dir.file("default.bin").c_str()), 1);
    EXPECT_EQ(o.c.na, 4u);
    EXPECT_EQ(o.c.nf, 4u);
    EXPECT_EQ(o.c.nsect, 2u);
    EXPECT_STREQ(o.c.sects[0].name, ".data");
    // "first blob" and "second" are 10 + 6 = 16 bytes, and ".gpu" starts directly after them.
    EXPECT_EQ(o.c.sects[0].size, 16u);
    EXPECT_EQ(o.c.sects[1].off, o.c.sects[0].off + 16);
    size_t n = 0;
    EXPECT_EQ(blobStr(&o.c, 0), "first blob");
    EXPECT_EQ(blobStr(&o.c, 1), "texels!");
    EXPECT_EQ(blobStr(&o.c, 2), "second");
    EXPECT_EQ(klcaffBlob(&o.c, 3, &n), nullptr) << "section 0 is no section";
    EXPECT_STREQ(klcaffSectName(&o.c, 1), ".gpu");
    EXPECT_STREQ(klcaffSectName(&o.c, 3), "");
    EXPECT_STREQ(klcaffName(&o.c, 1), "dir/beta");
    EXPECT_STREQ(klcaffName(&o.c, 3), "");
    EXPECT_EQ(klcaffName(&o.c, 4), nullptr) << "a name index equal to na";
    EXPECT_EQ(poolStr(&o.c, ".gpu"), "texels!");
    EXPECT_EQ(klcaffPool(&o.c, ".stream", &n), nullptr);
    EXPECT_EQ(n, 0u);
    // Record indices at or above nf answer nothing.
    EXPECT_EQ(klcaffBlob(&o.c, 4, &n), nullptr);
    EXPECT_EQ(klcaffBlob(&o.c, 0xFFFFFFFFu, &n), nullptr);
    EXPECT_STREQ(klcaffSectName(&o.c, 4), "");
    uint32_t v = 7;
    // Offset 28 holds the name count, 4 in this container.
    EXPECT_EQ(klcaffU32(&o.c, 28, &v), 1);
    EXPECT_EQ(v, 4u);
    // A four-byte read at len - 3 would need one byte past the end, while len - 4 below is the
    // last offset that fits.
    EXPECT_EQ(klcaffU32(&o.c, o.c.len - 3, &v), 0);
    EXPECT_EQ(v, 4u) << "out-value untouched";
    EXPECT_EQ(klcaffU32(&o.c, o.c.len - 4, &v), 1);
    // Freeing twice, and a third time in the destructor of o, requires klcaffFree to leave the
    // struct in a state it accepts again.
    klcaffFree(&o.c);
    klcaffFree(&o.c);
    EXPECT_EQ(o.c.d, nullptr);
}

TEST(KelmCaff, RefusesDamagedHeaders) {
    const std::string good = sample().build();
    // Each case damages the sound container in one way.
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*damage)(std::string&);
    };
    const Case cases[] = {
        {"127 bytes", [](std::string& s) { s.resize(127); }},
        {"magic", [](std::string& s) { s[3] = 'G'; }},
        {"byte 72 is 2", [](std::string& s) { s[72] = 2; }},
        {"byte 74 is 1", [](std::string& s) { s[74] = 1; }},
        {"na above 4,000,000", [](std::string& s) { putBe32(s, 28, 4000001); }},
        {"nf above 4,000,000", [](std::string& s) { putBe32(s, 32, 4000001); }},
        {"nsect 65", [](std::string& s) { s[73] = 65; }},
        {"section table past the end", [](std::string& s) { putBe32(s, 20, uint32_t(s.size() - 20)); }},
        {"section name past the end", [](std::string& s) { putBe32(s, 128, uint32_t(s.size())); }},
        {"names block past the end", [](std::string& s) { putBe32(s, 76, uint32_t(s.size())); }},
        {"the last record runs past the end", [](std::string& s) { putBe32(s, 32, 5000); }},
        {"labels length wraps in 32 bits",
         [](std::string& s) {
             // P + 4 + 4 na + labelsLen wraps back onto the labels when summed in 32 bits.
             const size_t g = (uint32_t(uint8_t(s[76])) << 24) | (uint32_t(uint8_t(s[77])) << 16) |
                              (uint32_t(uint8_t(s[78])) << 8) | uint8_t(s[79]);
             // The block length at byte 76 is added to the end of the two-entry section table,
             // which gives the position of the labels length.
             const size_t p = 128 + 2 * 33 + g;
             // With na = 4 the end works out as p + 4 + 16 + (0xFFFFFFFF - p) = 0x100000013. Cut
             // to 32 bits that is 19, which would pass a plain comparison with the file size.
             putBe32(s, p, 0xFFFFFFFFu - uint32_t(p));
         }},
    };
    tst::TempDir dir;
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damage never adds up and a refusal belongs to one
        // change.
        std::string s = good;
        c.damage(s);
        ASSERT_TRUE(tst::writeFile(dir.file("c.bin"), s));
        KlCaff k;
        // The junk fill makes the null and zero checks below meaningful: a failed open has to
        // clear the fields itself.
        std::memset(&k, 0x55, sizeof k);
        EXPECT_EQ(klcaffOpen(&k, dir.file("c.bin").c_str()), 0) << c.what;
        EXPECT_EQ(k.d, nullptr) << c.what;
        EXPECT_EQ(k.files, nullptr) << c.what;
        EXPECT_EQ(k.nf, 0u) << c.what;
    }
    KlCaff k;
    EXPECT_EQ(klcaffOpen(&k, dir.file("missing.bin").c_str()), 0);
    ASSERT_TRUE(tst::writeFile(dir.file("good.bin"), good));
    EXPECT_EQ(klcaffOpen(&k, dir.file("good.bin").c_str()), 1) << "the sound container opens";
    klcaffFree(&k);
}

TEST(KelmCaff, SectionNameWithoutNulIsRefused) {
    tst::CaffBuilder b;
    const int s = b.section(".data");
    b.file(b.name("x"), s, std::string(200, 'Q'));
    std::string bytes = b.build();
    // Point the section's name at the last bytes of its data, which hold no NUL.
    putBe32(bytes, 128, uint32_t(bytes.size() - 10 - (128 + 33)));
    // The patched name offset counts from the end of the one-entry table, 128 + 33, and so lands
    // ten bytes before the end of the file, among the 'Q's.
    KlCaff k;
    EXPECT_EQ(klcaffOpenMem(&k, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    EXPECT_EQ(k.d, nullptr);
}

TEST(KelmCaff, NoSectionsGivesNoBlobs) {
    tst::CaffBuilder b;
    const uint32_t n = b.name("lonely");
    // The first record names section 1 although the table is empty, the second names none. Both
    // must open and give no blob, while name lookup still works.
    b.rawFile(n, 1, 0, 4);
    b.rawFile(n, 0, 0, 0);
    const std::string bytes = b.build();
    Opened o;
    ASSERT_EQ(klcaffOpenMem(&o.c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
    EXPECT_EQ(o.c.nsect, 0u);
    size_t len = 0;
    EXPECT_EQ(klcaffBlob(&o.c, 0, &len), nullptr);
    EXPECT_EQ(klcaffBlob(&o.c, 1, &len), nullptr);
    EXPECT_STREQ(klcaffName(&o.c, 0), "lonely");
}

TEST(KelmCaff, RecordsOutsideTheFileHaveNoBlob) {
    tst::CaffBuilder b;
    const int s = b.section(".data");
    const uint32_t n = b.name("n");
    b.file(n, s, "0123456789");
    b.rawFile(n, s, 5, 6);               // one byte past the end of the file
    b.rawFile(n, s, 10, 0);              // empty, at the very end
    b.rawFile(n, s, 0xFFFFFF00u, 0x100); // wraps to the section start in 32 bits
    // 2 + 0xFFFFFFFF is 0x100000001, which 32 bits would keep as 1, seemingly inside the ten
    // bytes.
    b.rawFile(n, s, 2, 0xFFFFFFFFu);
    const std::string bytes = b.build();
    Opened o;
    ASSERT_EQ(klcaffOpenMem(&o.c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
    size_t len = 99;
    EXPECT_EQ(blobStr(&o.c, 0), "0123456789");
    EXPECT_EQ(klcaffBlob(&o.c, 1, &len), nullptr);
    // An empty record at the very end is valid, so it gives a non-null pointer with length 0; null
    // is kept for refusals.
    EXPECT_NE(klcaffBlob(&o.c, 2, &len), nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(klcaffBlob(&o.c, 3, &len), nullptr);
    EXPECT_EQ(klcaffBlob(&o.c, 4, &len), nullptr);
}

TEST(KelmCaff, PoolTakesTheFirstRecordOfTheFirstMatchingSection) {
    // Two sections named ".gpu": the answer is the first record (in record order) in either.
    tst::CaffBuilder b;
    const int g1 = b.section(".gpu");
    const int d = b.section(".data");
    const int g2 = b.section(".gpu");
    const uint32_t n = b.name("n");
    b.file(n, d, "data");
    // g2 stands after g1 in the section table but its record comes first, so a search in table
    // order would wrongly give "first section". The ".data" record before it must be passed over.
    b.file(n, g2, "second section");
    b.file(n, g1, "first section");
    const std::string bytes = b.build();
    Opened o;
    ASSERT_EQ(klcaffOpenMem(&o.c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
    EXPECT_EQ(poolStr(&o.c, ".gpu"), "second section");
}

TEST(KelmCaff, LongSectionNamesKeep31Characters) {
    tst::CaffBuilder b;
    // A name over the limit does not make the open fail; it is cut to its first 31 characters.
    const std::string longName(40, 's');
    const int s = b.section(longName);
    b.file(b.name("n"), s, "x");
    const std::string bytes = b.build();
    Opened o;
    ASSERT_EQ(klcaffOpenMem(&o.c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
    EXPECT_EQ(std::string(o.c.sects[0].name), longName.substr(0, 31));
}

TEST(KelmCaff, WholeSectionsOnlyWhileTheyLieInsideTheFile) {
    // ".data" 16 bytes, then ".gpu" 7: the file ends where ".gpu" does.
    const std::string whole = sample().build();
    struct Case {
        const char* what;
        // ".gpu" is 7 bytes, so a cut of 8 also takes the last byte of ".data". The container
        // still opens each time, as the header and tables are intact.
        size_t cut;            // bytes cut off the end
        std::string data, gpu; // what the two sections answer
    } cases[] = {
        {"the whole file", 0, "first blobsecond", "texels!"},
        {"one byte of \".gpu\" cut", 1, "first blobsecond", "<null>"},
        {"all of \".gpu\" and one byte of \".data\" cut", 8, "<null>", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = whole.substr(0, whole.size() - c.cut);
        Opened o;
        ASSERT_EQ(klcaffOpenMem(&o.c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
        size_t n = 99;
        const uint8_t* d = klcaffSection(&o.c, ".data", &n);
        EXPECT_EQ(str(d, n), c.data);
        // Set to 99 again so that the zero expected on a refusal must come from this call.
        n = 99;
        const uint8_t* g = klcaffSection(&o.c, ".gpu", &n);
        EXPECT_EQ(str(g, n), c.gpu);
        if (g == nullptr) {
            EXPECT_EQ(n, 0u);
        }
        EXPECT_EQ(klcaffSectionsEnd(&o.c), whole.size()) << "the table still says where they end";
        EXPECT_EQ(klcaffSection(&o.c, ".stream", &n), nullptr);
        EXPECT_EQ(n, 0u);
    }
    // A section length that runs far past the file, summed without wrapping.
    std::string far = whole;
    // Byte 9 of a table entry starts the section's length; skipping one 33-byte entry reaches that
    // of ".gpu".
    putBe32(far, 128 + 33 + 9, 0xFFFFFFF0u);
    Opened o;
    ASSERT_EQ(klcaffOpenMem(&o.c, reinterpret_cast<const uint8_t*>(far.data()), far.size()), 1);
    size_t n = 0;
    EXPECT_EQ(klcaffSection(&o.c, ".gpu", &n), nullptr);
    // The sum no longer fits in 32 bits, so the offset is widened before adding.
    EXPECT_EQ(klcaffSectionsEnd(&o.c), u64(o.c.sects[1].off) + 0xFFFFFFF0u);
}

} // namespace
