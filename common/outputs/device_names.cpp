#include "outputs/device_names.hpp"

#include <array>

namespace gfx {
namespace {

constexpr std::array<std::string_view, 4> kPlainDevices = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};
// Windows reads the Latin-1 superscripts ¹ ² ³ as digits there; names reach the layer in UTF-8.
constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

std::string capitals(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool is_device(std::string_view base) {
    for (const std::string_view d : kPlainDevices) {
        if (base == d) return true;
    }
    for (const std::string_view d : kNumberedDevices) {
        if (!base.starts_with(d)) continue;
        const std::string_view number = base.substr(d.size());
        if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
        for (const std::string_view s : kSuperscripts) {
            if (number == s) return true;
        }
    }
    return false;
}

}  // namespace

std::string windows_device_name(std::string_view path) {
    if (path.starts_with("\\\\?\\")) return {};
    // A drive without a folder ("C:nul") names the file after the colon.
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    const std::size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Windows drops the dots and blanks at the end of a name ("aux.rec." is "aux.rec") ...
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    // ... and takes the part before the extension or a stream's colon, without its end blanks
    // ("nul .txt", "NUL:").
    std::string_view base = name.substr(0, name.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::string upper = capitals(base);
    return is_device(upper) ? upper : std::string();
}

}  // namespace gfx
