#pragma once
// Small encoders of the IPS and BPS patch formats, for tests that need patches no Debian
// tool writes. The bytes follow the formats' public descriptions; checksums come from zlib.
#include <cstdint>
#include <string>

namespace tst {

// IPS: "PATCH", records, "EOF" and an optional 24-bit truncation length.
class IpsBuilder {
  public:
    IpsBuilder();
    // A data record: bytes written at a 24-bit offset.
    IpsBuilder& record(uint32_t offset, const std::string& bytes);
    // A run record: count copies of value at offset.
    IpsBuilder& run(uint32_t offset, uint16_t count, uint8_t value);
    // Raw bytes appended as they are (for cut-off or damaged patches).
    IpsBuilder& raw(const std::string& bytes);
    // The patch with its "EOF" mark, and the truncation length when it is not negative.
    std::string finish(int64_t truncateTo = -1) const;
    // The patch as it stands, without "EOF".
    const std::string& body() const { return out_; }

  private:
    std::string out_;
};

// The BPS variable-length number.
std::string bpsNumber(uint64_t v);

// BPS: "BPS1", sizes, metadata, actions, then the source, target and patch CRC-32s.
class BpsBuilder {
  public:
    BpsBuilder(uint64_t sourceSize, uint64_t targetSize, const std::string& metadata = "");
    // Only "BPS1": the header is up to the caller (for damaged headers).
    BpsBuilder();
    // Raw bytes appended as they are.
    BpsBuilder& raw(const std::string& bytes);
    BpsBuilder& sourceRead(uint64_t length);
    BpsBuilder& targetRead(const std::string& bytes);
    // The source cursor moves by `move` (negative: backwards), then length bytes are copied.
    BpsBuilder& sourceCopy(int64_t move, uint64_t length);
    BpsBuilder& targetCopy(int64_t move, uint64_t length);
    // The checksums of the given source and target are written as the format wants them.
    std::string finish(const std::string& source, const std::string& target) const;

  private:
    std::string out_;
};

} // namespace tst
