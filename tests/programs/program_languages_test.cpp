// The languages of the programs' texts over a table the build writes from test-only catalogs
// (catalogs_fixture: English, French with a text left untranslated and bytes a literal must
// escape, Brazilian Portuguese): the lookup by language and Romanian text, the codes a language
// is named by, and GFX_LANG's values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "run/language.hpp"

namespace {

using gfx::Language;

Language named(std::string_view code) {
    return gfx::language_from_code(code).value();
}

TEST(ProgramCatalogs, EveryLanguageOfLinguasInItsOrderWithItsOwnName) {
    std::string seen;
    for (const gfx::Catalog& c : gfx::program_catalogs()) {
        seen += std::string(c.code) + "=" + std::string(c.name) + ";";
    }
    EXPECT_EQ(seen, "en=English;fr=Français;pt_BR=Português do Brasil;");
    EXPECT_EQ(gfx::known_language_codes(), "ro, en, fr, pt_BR");
}

TEST(ProgramCatalogs, TextsAreLookedUpByLanguageAndRomanianText) {
    struct Case {
        std::string_view code;
        std::string_view romanian;
        std::optional<std::string_view> shown;
    };
    const Case cases[] = {
        {"en", "CURBA BEZIER", "BEZIER CURVE"},
        {"fr", "CURBA BEZIER", "COURBE DE BÉZIER"},
        {"pt_BR", "CURBA BEZIER", "CURVA DE BÉZIER"},
        {"en", "CERC PRIN 3 PUNCTE", "CIRCLE THROUGH 3 POINTS"},
        // Left untranslated in French: the Romanian stays.
        {"fr", "CERC PRIN 3 PUNCTE", std::nullopt},
        // Quotes, a backslash and what would be a trigraph, byte for byte.
        {"fr", "Cate perechi \"x,y\" ai?\?=", "Combien de paires \"x,y\" \\ avez-vous ?\?="},
        {"en", "Cate perechi \"x,y\" ai?\?=", std::nullopt},
        // Romanian looks nothing up; a text no catalog has is no program text.
        {"ro", "CURBA BEZIER", std::nullopt},
        {"fr", "CURBA", std::nullopt},
        {"fr", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(named(c.code).text(c.romanian), c.shown) << c.code << " " << c.romanian;
    }
    EXPECT_TRUE(gfx::is_program_text("Cate perechi \"x,y\" ai?\?="));  // French's only
    EXPECT_TRUE(gfx::is_program_text("CERC PRIN 3 PUNCTE"));
    EXPECT_FALSE(gfx::is_program_text("12"));
}

TEST(ProgramCatalogs, ACodeNamesRomanianOrACatalogExactly) {
    EXPECT_EQ(gfx::language_from_code("ro"), Language::romanian());
    for (const gfx::Catalog& c : gfx::program_catalogs()) {
        const auto l = gfx::language_from_code(c.code);
        ASSERT_TRUE(l.has_value()) << c.code;
        EXPECT_EQ(l->code(), c.code);
        EXPECT_FALSE(l->is_romanian());
    }
    for (const std::string_view other : {"", "de", "FR", "fr_FR", "pt", "en ", "r"}) {
        EXPECT_EQ(gfx::language_from_code(other), std::nullopt) << other;
    }
}

TEST(ProgramCatalogs, GfxLangIsACodeOrALocalesName) {
    struct Case {
        const char* value;  // nullptr: unset
        std::string_view code;
    };
    const Case cases[] = {
        {nullptr, "ro"},
        {"", "ro"},
        {"ro", "ro"},
        {"ro_RO.UTF-8", "ro"},
        {"fr", "fr"},
        {"fr_FR.UTF-8", "fr"},
        {"fr_CA", "fr"},
        {"fr-CA", "fr"},
        {"fr@euro", "fr"},
        {"en_GB.ISO-8859-1@euro", "en"},
        // A catalog of the whole locale is that one; its language alone is none.
        {"pt_BR", "pt_BR"},
        {"pt_BR.UTF-8", "pt_BR"},
        {"pt", "ro"},
        {"pt_PT.UTF-8", "ro"},
        // Languages the build lacks, and what is no language, stay Romanian.
        {"de", "ro"},
        {"de_DE.UTF-8", "ro"},
        {"C", "ro"},
        {"C.UTF-8", "ro"},
        {"FR", "ro"},
        {".fr", "ro"},
        {"_fr", "ro"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx::language_from_setting(c.value).code(), c.code)
            << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
