// Words the hub sends that a page shows (a refusal, the reason of a class's end): the page shows
// them in its language, through the site's catalog (po/), which xgettext fills from the calls of
// page_words. A value in them is a %s of the message, put in by fill_words, so that the page finds
// the message whatever the value (web/i18n.js, gfxI18n.received). The hub's own words stay
// English: its log and its tests read them as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace hub {

constexpr std::string_view page_words(std::string_view words) {
    return words;
}

// WORDS with each %s replaced by the next of VALUES (a %s without a value stays as it is).
inline std::string fill_words(std::string_view words, std::initializer_list<std::string> values) {
    std::string out;
    auto value = values.begin();
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == '%' && i + 1 < words.size() && words[i + 1] == 's' &&
            value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += words[i];
        }
    }
    return out;
}

}  // namespace hub
