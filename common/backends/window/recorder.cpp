// Recording a session in the window (GFX_RECORD=FILE): the window thread's input goes to a
// private Input, and the program sees it change only where a frame of input begins (the
// FrameRule), exactly as the headless backend feeds a script. Each frame is written as a
// script line (input/recording.hpp), and so is each line the program reads from its console, so
// replaying the file headless gives the program the same input at the same points: the same
// frames, the same pictures.
//
// Every line goes to the system as it is written (lines come only when the input changes), and
// the run of equal frames being counted is held by the output file, which writes it over itself
// as it grows, so an interrupted session (a signal, a lost display, even a process killed
// outright) keeps every frame it began.
#include <chrono>
#include <cstdlib>
#include <string>

#include "backends/backend.hpp"
#include "backends/program_name.hpp"
#include "input/recording.hpp"
#include "outputs/outputs.hpp"
#include "run/frame_rule.hpp"

namespace gfx {
namespace {

// The recording's text into its output file, which holds the counted run until the next write.
class FileOut final : public RecordingOut {
  public:
    explicit FileOut(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
    void write(std::string_view text) override { file_->write(text); }
    void hold(std::string line) override { file_->hold(std::move(line)); }
    void close() { file_->close(); }

  private:
    std::unique_ptr<OutputFile> file_;
};

class Recorder final : public Backend {
  public:
    Recorder(Input& program, std::unique_ptr<OutputFile> out)
        : program_(program), out_(std::move(out)), inner_(make_window_backend(window_)) {}

    // The window closes before the file does: a failure there ends the process.
    ~Recorder() override {
        inner_->close();
        out_.close();
    }

    bool open(std::string_view caption) override {
        start_ = std::chrono::steady_clock::now();
        writer_.header(program_file_name(), caption, inner_->language());
        return inner_->open(caption);
    }

    void close() override {
        inner_->close();
        out_.close();
    }

    void show(const Page& visual, bool flip) override { inner_->show(visual, flip); }

    Language language() override { return inner_->language(); }

    void before_mouse_read() override {
        inner_->before_mouse_read();
        if (rule_.on_mouse_read()) frame();
    }

    void key_queue_empty(bool blocking) override {
        inner_->key_queue_empty(blocking);
        if (rule_.on_key_queue_empty(blocking)) frame();
    }

    std::uint32_t clock_seed() override {
        const std::uint32_t seed = inner_->clock_seed();
        writer_.seed(seed);
        return seed;
    }

    // What the program read from its console goes into the recording, so that a replay gives
    // the same answers instead of asking again.
    ConsoleLine console_line(const ConsoleReader& read) override {
        const ConsoleLine line = inner_->console_line(read);
        writer_.console(line);
        return line;
    }

  private:
    // A frame begins: the window's latest input becomes the program's.
    void frame() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start_)
                            .count();
        record_frame(window_, program_, writer_, ms);
    }

    Input& program_;
    Input window_;  // what the window thread writes
    FileOut out_;
    RecordingWriter writer_{out_};
    std::unique_ptr<Backend> inner_;
    FrameRule rule_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<Backend> make_live_backend(Input& in) {
    const char* path = std::getenv("GFX_RECORD");
    if (path == nullptr || *path == '\0') return make_window_backend(in);
    // Opened before the window: a recording that cannot be written ends the run here.
    // Held while it is written: a second program given the same file would mix its lines in.
    return std::make_unique<Recorder>(
        in, OutputFile::open("recording", path, "GFX_RECORD", true, true));
}

}  // namespace gfx
