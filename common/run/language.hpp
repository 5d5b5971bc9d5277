// The language of the programs' own texts (their captions, the messages they draw, the console's
// dialogue): Romanian, as the programs are written, or one of the catalogs the build compiled
// (po/programs/LL.po, each listed in po/programs/LINGUAS). What the layer says about a run (its
// errors, the trace's words) is English whatever this is.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace gfx {

// One compiled catalog: its language's code, its name in that language (for the page's choice),
// and its texts as pairs (Romanian, translation) sorted by the Romanian, byte by byte.
struct Catalog {
    std::string_view code;
    std::string_view name;
    std::span<const std::pair<std::string_view, std::string_view>> texts;
};

// Every catalog of the build, in LINGUAS's order (written by cmake/program_texts.py).
std::span<const Catalog> program_catalogs();

// Romanian, or one of program_catalogs(). Compares as the catalog it names.
class Language {
  public:
    constexpr Language() = default;  // Romanian
    static constexpr Language romanian() { return {}; }
    explicit constexpr Language(const Catalog& catalog) : catalog_(&catalog) {}

    bool is_romanian() const { return catalog_ == nullptr; }
    // As GFX_LANG and a script's language line name it.
    std::string_view code() const;
    // The translation of one of the programs' Romanian texts; nothing for Romanian, or for a text
    // the catalog lacks (a number, a label).
    std::optional<std::string_view> text(std::string_view romanian) const;

    bool operator==(const Language&) const = default;

  private:
    const Catalog* catalog_ = nullptr;
};

inline constexpr std::string_view kRomanianCode = "ro";

// "ro", or the code of a catalog the build has; nothing for any other word.
std::optional<Language> language_from_code(std::string_view code);

// The codes the build knows, "ro, en, ...", for the messages that refuse another.
std::string known_language_codes();

// Whether some catalog translates the text: only such a text asks a run for its language.
bool is_program_text(std::string_view text);

// The catalog of CATALOGS that a setting of the language names (GFX_LANG, LANG, a system's
// locale name): a catalog's code exactly, else the whole locale's language part (pt_BR of
// pt_BR.UTF-8), else its language (en of en_GB, en-GB, en@euro); null for anything else.
const Catalog* catalog_for_setting(std::span<const Catalog> catalogs, std::string_view value);

// GFX_LANG's value (null when unset). A code the build has is that language; a locale's name is
// its language's, as users of such variables expect: en_GB, en_US.UTF-8 and en-GB are English
// unless the build has a catalog for the whole of it (pt_BR). Unset, empty, "ro" or a language
// the build lacks is Romanian, so that a run nobody asked for in another language shows the
// programs exactly as they are.
Language language_from_setting(const char* value);
Language language_from_env();

}  // namespace gfx
