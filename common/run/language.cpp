#include "run/language.hpp"

#include <algorithm>
#include <cstdlib>

namespace gfx {

std::string_view Language::code() const {
    return catalog_ == nullptr ? kRomanianCode : catalog_->code;
}

std::optional<std::string_view> Language::text(std::string_view romanian) const {
    if (catalog_ == nullptr) return std::nullopt;
    const auto& texts = catalog_->texts;
    const auto at = std::lower_bound(texts.begin(), texts.end(), romanian,
                                     [](const std::pair<std::string_view, std::string_view>& p,
                                        std::string_view t) { return p.first < t; });
    if (at == texts.end() || at->first != romanian) return std::nullopt;
    return at->second;
}

std::optional<Language> language_from_code(std::string_view code) {
    if (code == kRomanianCode) return Language::romanian();
    for (const Catalog& c : program_catalogs()) {
        if (c.code == code) return Language(c);
    }
    return std::nullopt;
}

std::string known_language_codes() {
    std::string codes(kRomanianCode);
    for (const Catalog& c : program_catalogs()) {
        codes += ", ";
        codes += c.code;
    }
    return codes;
}

bool is_program_text(std::string_view text) {
    // std::any_of, not std::ranges': the browser build's library has no ranges algorithms.
    const auto catalogs = program_catalogs();
    return std::any_of(catalogs.begin(), catalogs.end(),
                       [&](const Catalog& c) { return Language(c).text(text).has_value(); });
}

const Catalog* catalog_for_setting(std::span<const Catalog> catalogs, std::string_view value) {
    auto named = [&](std::string_view code) -> const Catalog* {
        for (const Catalog& c : catalogs) {
            if (c.code == code) return &c;
        }
        return nullptr;
    };
    if (const Catalog* exact = named(value)) return exact;
    // A locale's name: language[_territory][.codeset][@modifier], or a tag's language-territory.
    value = value.substr(0, value.find_first_of(".@"));
    if (const Catalog* whole = named(value)) return whole;
    return value.empty() ? nullptr : named(value.substr(0, value.find_first_of("_-")));
}

Language language_from_setting(const char* value) {
    if (value == nullptr) return Language::romanian();
    const Catalog* c = catalog_for_setting(program_catalogs(), value);
    return c != nullptr ? Language(*c) : Language::romanian();
}

Language language_from_env() {
    return language_from_setting(std::getenv("GFX_LANG"));
}

}  // namespace gfx
