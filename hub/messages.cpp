#include "messages.hpp"

#ifdef _WIN32

namespace hub {
void init_messages() {}
const char* tr(const char* msgid) { return msgid; }
}  // namespace hub

#else

#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <system_error>

namespace hub {
namespace {
constexpr const char* kDomain = "geometry-demos";
}

void init_messages() {
    std::setlocale(LC_MESSAGES, "");
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;  // no /proc: gettext's own folder, the system's
    const auto locale_dir = exe.parent_path().parent_path() / "share" / "locale";
    bindtextdomain(kDomain, locale_dir.c_str());
}

const char* tr(const char* msgid) { return dgettext(kDomain, msgid); }

}  // namespace hub

#endif
