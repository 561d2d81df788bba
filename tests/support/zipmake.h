#pragma once
// A small ZIP writer for archives no tool writes on purpose: odd names, false claims, bad CRCs,
// links with entries behind them. Stored or raw-deflated (zlib) entries, one disk.
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

struct ZipItem {
    std::string name;
    std::string data;
    bool deflate = false;
    // Overrides of what the central directory says (-1: the true value).
    int64_t claimedSize = -1;
    int64_t crc = -1;
    // Made on Unix with this mode in the external attributes (0: made on DOS, no mode).
    uint32_t unixMode = 0;
};

class ZipBuilder {
  public:
    ZipBuilder& add(const ZipItem& item);
    ZipBuilder& add(const std::string& name, const std::string& data, bool deflate = false);
    // The archive: local headers and data, central directory, end record.
    std::string finish() const;

  private:
    std::vector<ZipItem> items_;
};

// Raw deflate (no zlib header), as ZIP method 8 stores it.
std::string rawDeflate(const std::string& data);

} // namespace tst
