#include "bus.hpp"

#include <charconv>
#include <vector>

namespace hub {

namespace {
constexpr std::string_view kPrefix = "demos.class.";

std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

bool plain_word(std::string_view w) {
    if (w.empty()) return false;
    for (char c : w)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}
}  // namespace

std::string bus_subject(std::int64_t class_id) { return std::string(kPrefix) + std::to_string(class_id); }

std::optional<std::int64_t> bus_subject_class(std::string_view subject) {
    if (!subject.starts_with(kPrefix)) return std::nullopt;
    auto id = number(subject.substr(kPrefix.size()));
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

std::string encode_bus(const BusMessage& m) {
    std::string out = m.node + ' ' + m.kind + ' ' + std::to_string(m.sid) + ' ' + std::to_string(m.a) + ' ' +
                      std::to_string(m.b) + '\n';
    out += m.body;
    return out;
}

std::optional<BusMessage> decode_bus(std::string_view data) {
    const auto nl = data.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    std::string_view head = data.substr(0, nl);
    std::vector<std::string_view> words;
    while (!head.empty()) {
        const auto sp = head.find(' ');
        words.push_back(head.substr(0, sp));
        if (sp == std::string_view::npos) break;
        head.remove_prefix(sp + 1);
    }
    if (words.size() != 5 || !plain_word(words[0]) || !plain_word(words[1])) return std::nullopt;
    auto sid = number(words[2]), a = number(words[3]), b = number(words[4]);
    if (!sid || !a || !b) return std::nullopt;
    return BusMessage{std::string(words[0]), std::string(words[1]), *sid, *a, *b, std::string(data.substr(nl + 1))};
}

}  // namespace hub
