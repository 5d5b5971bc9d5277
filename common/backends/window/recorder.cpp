// Recording a session in the window (GFX_RECORD=FILE): the window thread's input goes to a
// private Input, and the program sees it change only where a frame of input begins (the
// FrameRule), exactly as the headless backend feeds a script. Each frame is written as a
// script line, so replaying the file headless gives the program the same input at the same
// points: the same frames, the same pictures.
//
// The file is a headless script; comments carry the time of each line in milliseconds since
// the window opened ("# t=1234"), for tools that turn a recording into a video.
//
// Every line goes to disk as it is written (lines come only when the input changes), and the
// run of equal frames being counted is held by the output file, so an interrupted session
// (a signal, a lost display) keeps every frame it began.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/backend.hpp"
#include "backends/program_name.hpp"
#include "outputs/outputs.hpp"
#include "run/frame_rule.hpp"

namespace gfx {
namespace {

constexpr std::uint32_t kMaxRepeat = 10'000'000;  // the most a script line may repeat

class Recorder final : public Backend {
  public:
    Recorder(Input& program, std::unique_ptr<OutputFile> out)
        : program_(program), out_(std::move(out)), inner_(make_window_backend(window_)) {}

    // The window closes before the file does: a failure there ends the process.
    ~Recorder() override {
        inner_->close();
        out_->close();
    }

    bool open(std::string_view caption) override {
        start_ = std::chrono::steady_clock::now();
        // The program's name and caption: a replay in the browser refuses another's recording.
        out_->write("# recorded session of " + program_file_name() + " (\"" +
                    std::string(caption) +
                    "\"); replay with GFX_BACKEND=headless GFX_SCRIPT=<this file>\n");
        return inner_->open(caption);
    }

    void close() override {
        inner_->close();
        out_->close();
    }

    void show(const Page& visual, bool flip) override { inner_->show(visual, flip); }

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
        run_count_ = 0;  // the held run is written before the seed
        out_->write("seed " + std::to_string(seed) + '\n');
        return seed;
    }

  private:
    // A frame begins: the window's latest input becomes the program's.
    void frame() {
        const MouseState m{window_.mouse_x.load(std::memory_order_relaxed),
                           window_.mouse_y.load(std::memory_order_relaxed),
                           window_.mask.load(std::memory_order_relaxed)};
        std::vector<Key> keys;
        while (const auto k = window_.keys.pop()) keys.push_back(*k);
        program_.set_mouse(m);
        for (Key k : keys) program_.keys.push(k);

        // Frames with the same mouse and no keys are written once, with a repeat count; the
        // line is held by the file until the run ends.
        const bool same =
            run_count_ > 0 && keys.empty() && m.x == run_.x && m.y == run_.y && m.mask == run_.mask;
        if (same && run_count_ < kMaxRepeat) {
            ++run_count_;
            out_->hold(run_line());
            return;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start_)
                            .count();
        if (keys.empty()) {
            out_->write();  // the run before, if any
            run_ = m;
            run_count_ = 1;
            run_ms_ = ms;
            out_->hold(run_line());
            return;
        }
        run_count_ = 0;
        std::string line = "# t=" + std::to_string(ms) + '\n' + std::to_string(m.x) + ' ' +
                           std::to_string(m.y) + ' ' + std::to_string(m.mask) + " :";
        for (Key k : keys) line += ' ' + std::to_string(k);
        out_->write(line + '\n');
    }

    // The run being counted, as its line.
    std::string run_line() const {
        std::string line = "# t=" + std::to_string(run_ms_) + '\n' + std::to_string(run_.x) + ' ' +
                           std::to_string(run_.y) + ' ' + std::to_string(run_.mask);
        if (run_count_ > 1) line += " x" + std::to_string(run_count_);
        return line + '\n';
    }

    Input& program_;
    Input window_;  // what the window thread writes
    std::unique_ptr<OutputFile> out_;
    std::unique_ptr<Backend> inner_;
    FrameRule rule_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    MouseState run_;
    std::uint32_t run_count_ = 0;
    long long run_ms_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_live_backend(Input& in) {
    const char* path = std::getenv("GFX_RECORD");
    if (path == nullptr || *path == '\0') return make_window_backend(in);
    // Opened before the window: a recording that cannot be written ends the run here.
    return std::make_unique<Recorder>(in, OutputFile::open("recording", path, "GFX_RECORD", true));
}

}  // namespace gfx
