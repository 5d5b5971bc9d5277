// A fresh folder for a test's files, removed with everything in it when the object goes: in
// $TMPDIR (or /tmp), or on Windows in the user's temporary folder. Its path is UTF-8.
#pragma once

#include <string>

namespace headless {

class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix);  // throws when no folder can be made
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace headless
