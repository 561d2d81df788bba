#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <string>

namespace tst {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& rel) const { return path_ + "/" + rel; }

  private:
    std::string path_;
};

// The whole file; a test failure (and "") when it cannot be read.
std::string readFile(const std::string& path);
// The whole file into out; false when it cannot be opened.
bool readWhole(const std::string& path, std::string& out);
bool writeFile(const std::string& path, const std::string& data);
bool fileExists(const std::string& path);

} // namespace tst
