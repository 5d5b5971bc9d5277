// The headless backend: no window. Input comes from a script (GFX_SCRIPT), pictures of the
// visual page go to GFX_PNG_DIR at the frames listed in GFX_PNG_FRAMES, and the run ends with
// exit code 3 when the script is used up while the program still wants input.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "backends/backend.hpp"
#include "backends/program_name.hpp"
#include "outputs/folder.hpp"
#include "outputs/outputs.hpp"
#include "outputs/png.hpp"
#include "outputs/trace.hpp"
#include "run/exit_codes.hpp"
#include "run/frame_rule.hpp"
#include "run/run_settings.hpp"

namespace gfx {
namespace {

// The folder the pictures go to must exist and take files: checked before the run starts, so
// that a missing folder does not end it only at the first picture.
void check_picture_folder(const std::string& dir) {
    if (const int error = folder_error(dir); error != 0) {
        output_failed("pictures in", dir,
                      std::string(std::strerror(error)) + "; check GFX_PNG_DIR");
    }
}

class Headless final : public Backend {
  public:
    explicit Headless(Input& in) : in_(in), settings_(read_run_settings(program_file_name())) {
        // Without a script the first wait for input ends the run.
        if (!settings_.script) settings_.script.emplace();
        if (const char* dir = std::getenv("GFX_PNG_DIR"); dir != nullptr) png_dir_ = dir;
        if (const char* list = std::getenv("GFX_PNG_FRAMES"); list != nullptr) {
            const auto frames = parse_picture_frames(list);
            if (!frames) {
                refuse_setting(
                    "GFX_PNG_FRAMES wants frame numbers from 1 and 'end', separated by commas");
            }
            png_frames_ = frames->frames;
            png_end_ = frames->end;
            if (png_dir_.empty()) png_dir_.assign(1, '.');
            if (png_end_ || !png_frames_.empty()) check_picture_folder(png_dir_);
        }
    }

    bool open(std::string_view) override { return true; }

    void close() override {
        if (closed_) return;
        closed_ = true;
        last_frame();
    }

    void show(const Page& visual, bool) override { visual_ = &visual; }

    void before_mouse_read() override {
        if (rule_.on_mouse_read()) tick();
    }

    void key_queue_empty(bool blocking) override {
        if (rule_.on_key_queue_empty(blocking)) tick();
    }

    std::uint32_t clock_seed() override { return settings_.next_seed(); }

    Language language() override { return settings_.language; }

    // A script with console lines is the console too: standard input is not read then.
    ConsoleLine console_line(const ConsoleReader& read) override {
        if (!settings_.script->has_console()) return read();
        ConsoleLine line;
        if (!settings_.script->next_console(line)) {
            finish();
            end_run(kScriptUsedUp);
        }
        return line;
    }

  private:
    // A picture that cannot be written ends the run (kOutputFailed), naming the file.
    void save(const std::string& name) {
        if (visual_ == nullptr) return;
        const std::string path = png_dir_ + "/" + name;
        const std::string cause = write_png(path, *visual_, default_palette());
        if (!cause.empty()) output_failed("picture", path, cause);
    }

    // The frame in progress ends: its picture, when it is one of those asked for.
    void end_frame() {
        if (frame_ == 0 || png_frames_.count(frame_) == 0) return;
        save(frame_picture_name(frame_));
    }

    // The frame in progress ends; the next one begins with the script's next line.
    void tick() {
        end_frame();
        if (!settings_.script->next_frame(in_)) {
            finish();
            end_run(kScriptUsedUp);
        }
        ++frame_;
        trace_frame(frame_);
    }

    // The window closes: the last frame ends with the run.
    void last_frame() {
        if (ended_) return;
        end_frame();
        finish();
    }

    void finish() {
        if (png_end_ && !ended_) save("end.png");
        ended_ = true;
        trace_flush();
    }

    Input& in_;
    RunSettings settings_;
    std::uint64_t frame_ = 0;  // number of the frame in progress (0 before the first); never wraps
    FrameRule rule_;
    bool closed_ = false;
    bool ended_ = false;
    const Page* visual_ = nullptr;
    std::string png_dir_;
    std::set<std::uint64_t> png_frames_;
    bool png_end_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(Input& in) {
    return std::make_unique<Headless>(in);
}

}  // namespace gfx
