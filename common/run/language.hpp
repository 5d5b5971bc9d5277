// The language of the programs' own texts (their captions, the messages they draw, the console's
// dialogue): Romanian, as the programs are written, or English from the catalog
// po/programs/en.po. What the layer says about a run (its errors, the trace's words) is English
// whatever this is.
#pragma once

#include <optional>
#include <string_view>

namespace gfx {

enum class Language { romanian, english };

// As GFX_LANG and a script's language line name them.
constexpr std::string_view language_code(Language language) {
    return language == Language::english ? "en" : "ro";
}
constexpr std::optional<Language> language_from_code(std::string_view code) {
    if (code == "ro") return Language::romanian;
    if (code == "en") return Language::english;
    return std::nullopt;
}

// GFX_LANG: "en" is English; unset or anything else is Romanian, so that a run nobody asked for
// in English shows the programs exactly as they are.
Language language_from_env();

// The English of one of the programs' Romanian texts; nothing for any other text (a number, a
// label). Built from po/programs/en.po (cmake/program_texts.py).
std::optional<std::string_view> english_text(std::string_view romanian);

}  // namespace gfx
