#include "run/run_settings.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "input/recording.hpp"
#include "outputs/trace.hpp"
#include "run/exit_codes.hpp"
#include "run/open_file.hpp"

namespace gfx {
namespace {

std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

ScriptFile read_script_file(const std::string& path, std::size_t limit) {
    ScriptFile r;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(open_file(path, "rb"), &std::fclose);
    if (f == nullptr) {
        r.error = "cannot read the script " + path + ": " + std::strerror(errno);
        return r;
    }
    // A file of known size is read into room made once, not grown (which takes twice as much
    // on the way).
    if (struct stat st{}; fstat(fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode) &&
                          static_cast<std::uint64_t>(st.st_size) <= limit) {
        r.text.reserve(static_cast<std::size_t>(st.st_size));
    }
    char chunk[1 << 16];
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        if (n > limit - r.text.size()) {
            r.text.clear();
            r.error = "the script " + path + " is larger than " + size_text(limit);
            return r;
        }
        r.text.append(chunk, n);
        if (n == sizeof chunk) continue;
        if (std::ferror(f.get()) != 0) {
            // A folder opens but cannot be read: "Is a directory".
            r.text.clear();
            r.error =
                "cannot read the script " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
        }
        return r;
    }
}

std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t max) {
    // from_chars on an unsigned type takes no sign and no blanks, and reports overflow.
    std::uint64_t v = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, v);
    if (text.empty() || res.ec != std::errc() || res.ptr != end || v > max) return std::nullopt;
    return v;
}

std::optional<PictureFrames> parse_picture_frames(std::string_view list) {
    PictureFrames p;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        if (item.empty()) continue;
        if (item == "end") {
            p.end = true;
            continue;
        }
        const auto v = parse_whole_number(item, UINT64_MAX);
        if (!v || *v == 0) return std::nullopt;
        p.frames.insert(*v);
    }
    return p;
}

std::string frame_picture_name(std::uint64_t frame) {
    char name[40];
    std::snprintf(name, sizeof name, "frame_%05llu.png", static_cast<unsigned long long>(frame));
    return name;
}

std::uint32_t clock_seed() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

std::optional<DesktopBackend> parse_desktop_backend(const char* value) {
    if (value == nullptr || *value == '\0') return DesktopBackend::kWindow;
    if (std::string_view(value) == "headless") return DesktopBackend::kHeadless;
    return std::nullopt;
}

DesktopBackend desktop_backend_from_env() {
    const char* value = std::getenv("GFX_BACKEND");
    if (const auto backend = parse_desktop_backend(value)) return *backend;
    // Quoted as the trace quotes a text, so a blank at its end shows and the line stays one line.
    std::string line = "GFX_BACKEND wants \"headless\", or nothing for the window; it is ";
    append_quoted(line, value);
    refuse_setting(line);
}

Language run_language(const std::optional<ScriptLanguage>& script) {
    if (script && script->named) return *script->named;
    if (script && script->recording) return Language::romanian();
    return language_from_env();
}

std::uint32_t RunSettings::next_seed() {
    if (std::uint32_t line = 0; script && script->next_seed(line)) return line;
    if (seed) return *seed;
    return clock_seed();
}

RunSettings read_run_settings(std::string_view program, std::string_view seed_name) {
    RunSettings s;
    std::optional<ScriptLanguage> script_says;
    if (const char* path = std::getenv("GFX_SCRIPT"); path != nullptr && *path != '\0') {
        ScriptFile file;
        try {
            file = read_script_file(path);
        } catch (const std::bad_alloc&) {
            // Below the size limit, but more than this process may hold (a limit on its memory).
            refuse_setting(std::string("the script ") + path +
                           " does not fit in the memory this program may use; check GFX_SCRIPT");
        }
        if (!file.error.empty()) refuse_setting(file.error + "; check GFX_SCRIPT");
        // Checked whole before the program starts; played as it is read.
        const std::string error =
            program.empty() ? check_script(file.text) : check_recording(file.text, program);
        if (!error.empty()) {
            refuse_setting(std::string("script ") + path + ", " + error);
        }
        script_says = script_language(file.text);
        s.script.emplace(std::move(file.text));
    }
    s.language = run_language(script_says);
    if (const char* seed = std::getenv("GFX_SEED"); seed != nullptr && *seed != '\0') {
        const auto v = parse_whole_number(seed, UINT32_MAX);
        if (!v) {
            refuse_setting(std::string(seed_name) +
                           " wants a whole number 0 ... 4294967295, in digits only");
        }
        s.seed = static_cast<std::uint32_t>(*v);
    }
    return s;
}

}  // namespace gfx
