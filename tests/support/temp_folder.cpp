#include "temp_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <random>
#endif

namespace headless {

#ifdef _WIN32
// No mkdtemp: a random name, made with create_directory, which fails on a name already taken.
TempFolder::TempFolder(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) throw std::runtime_error("no temporary folder: " + ec.message());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = base / (prefix + "_" + std::to_string(random()));
        if (std::filesystem::create_directory(dir, ec)) {
            const std::u8string text = dir.u8string();
            path_.assign(text.begin(), text.end());
            return;
        }
        if (ec) throw std::runtime_error("cannot make a temporary folder: " + ec.message());
    }
    throw std::runtime_error("cannot make a temporary folder: every name tried is taken");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    const std::u8string text(path_.begin(), path_.end());
    std::filesystem::remove_all(std::filesystem::path(text), ignored);
}
#else
TempFolder::TempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
#endif

}  // namespace headless
