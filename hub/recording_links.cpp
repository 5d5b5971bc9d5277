#include "recording_links.hpp"

#include "input/recording.hpp"
#include "limits.hpp"
#include "run/run_settings.hpp"
#include "secrets.hpp"

namespace hub {
namespace {

// The protocol's rule for a program's name: it goes into the page's address of the redirect.
bool program_name(std::string_view s) {
    if (s.empty() || s.size() > kMaxProgramNameBytes || s.front() < 'a' || s.front() > 'z') return false;
    for (const char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> check_link_recording(std::string_view text, std::string& error,
                                                const KnownProgramFn& known) {
    if (text.size() > gfx::kMaxScriptBytes) {
        error = "the recording is larger than " + std::to_string(gfx::kMaxScriptBytes >> 20) + " MiB";
        return std::nullopt;
    }
    std::optional<std::string> program = gfx::recorded_program(text);
    if (!program || !program_name(*program)) {
        error = "it is not a recording: its first line names no program";
        return std::nullopt;
    }
    if (known && !known(*program)) {
        error = "it is a recording of " + *program + ", a program this hub does not have";
        return std::nullopt;
    }
    if (std::string why = gfx::check_recording(text, *program); !why.empty()) {
        error = "the recording cannot be replayed: " + why;
        return std::nullopt;
    }
    return program;
}

std::optional<RecordingLink> store_checked_link(Store& store, std::string_view text, const std::string& program,
                                                std::int64_t now_ms, std::string& error) {
    // Storing is the test of whether an id is free: no other link can take it in between.
    const auto id = draw_link_id(
        [&](std::string_view candidate) { return !store.put_link(candidate, program, text, now_ms); }, error);
    if (!id) return std::nullopt;
    return RecordingLink{*id, program};
}

std::optional<RecordingLink> store_recording_link(Store& store, std::string_view text, std::int64_t now_ms,
                                                  std::string& error, const KnownProgramFn& known) {
    const auto program = check_link_recording(text, error, known);
    if (!program) return std::nullopt;
    return store_checked_link(store, text, *program, now_ms, error);
}

std::optional<LinkTarget> parse_link_target(std::string_view target) {
    constexpr std::string_view kPrefix = "/r/", kText = ".rec";
    if (!target.starts_with(kPrefix)) return std::nullopt;
    target.remove_prefix(kPrefix.size());
    LinkTarget t;
    if (target.ends_with(kText)) {
        target.remove_suffix(kText.size());
        t.text = true;
    }
    if (target.size() != kLinkIdSymbols) return std::nullopt;
    for (char c : target) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (kCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
        t.id += c;
    }
    return t;
}

std::optional<std::string> replay_location(std::string_view program, std::string_view id) {
    std::string target = "/r/";
    target += id;
    const auto link = parse_link_target(target);
    if (!program_name(program) || !link || link->id != id) return std::nullopt;
    // Appended piece by piece: GCC 12 at -O3 rejects the concatenation with a false -Wrestrict
    // warning (as values.cpp found).
    std::string location = "/";
    location += program;
    location += ".html?replay=";
    location += target;
    location += ".rec";
    return location;
}

}  // namespace hub
