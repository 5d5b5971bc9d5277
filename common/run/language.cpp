#include "run/language.hpp"

#include <cstdlib>

namespace gfx {

Language language_from_env() {
    const char* value = std::getenv("GFX_LANG");
    return value != nullptr && std::string_view(value) == "en" ? Language::english
                                                               : Language::romanian;
}

}  // namespace gfx
