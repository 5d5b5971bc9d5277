#include "messages.hpp"

#ifdef _WIN32

#include <windows.h>

#include <cstdlib>
#include <span>
#include <string>

#include "run/language.hpp"

namespace hub {

// po/LINGUAS's catalogs, compiled into the hub (cmake/program_texts.py): Windows has no gettext.
std::span<const gfx::Catalog> hub_catalogs();

namespace {

const gfx::Catalog* g_catalog = nullptr;  // null: English

// What gettext would read, then the language of Windows' own texts ("ro-RO").
std::string language_setting() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            const std::string v(value);
            return v.substr(0, v.find(':'));  // LANGUAGE's list: its first
        }
    }
    wchar_t wide[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), wide,
                         LOCALE_NAME_MAX_LENGTH, 0) == 0) {
        return {};
    }
    std::string name;
    for (const wchar_t* c = wide; *c != 0; ++c) name += *c < 0x80 ? static_cast<char>(*c) : '?';
    return name;
}

bool is_console(DWORD which) {
    DWORD mode = 0;
    const HANDLE h = GetStdHandle(which);
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

}  // namespace

void init_messages() {
    g_catalog = gfx::catalog_for_setting(hub_catalogs(), language_setting());
    // The translations are UTF-8: a console shows them so only in its UTF-8 code page.
    if (g_catalog != nullptr && (is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE))) {
        SetConsoleOutputCP(CP_UTF8);
    }
}

const char* tr(const char* msgid) {
    if (g_catalog == nullptr) return msgid;
    // The table's texts are literals: each ends in a NUL.
    const auto text = gfx::Language(*g_catalog).text(msgid);
    return text ? text->data() : msgid;
}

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
