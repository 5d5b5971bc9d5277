// The SDL2 window backend, program-thread side. The window, its event loop and all SDL calls live
// on a thread of their own (window_thread.cpp); the program thread shares with it only the Input
// (atomics, the key ring's mutex) and the frame exchange (frame_exchange.hpp).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "backends/backend.hpp"
#include "backends/window/frame_exchange.hpp"
#include "backends/window/window_thread.hpp"
#include "run/frame_rule.hpp"
#include "run/run_settings.hpp"

namespace gfx {
namespace {

// A loop that only polls waits this long, or until new input comes; a blocking key read looks
// again at this rate.
constexpr std::chrono::milliseconds kInputWait(10);

class WindowBackend final : public Backend {
  public:
    explicit WindowBackend(Input& in) : in_(in) {}
    ~WindowBackend() override { close(); }

    bool open(std::string_view caption) override {
        if (!exchange_.starting()) return true;
        thread_ = std::thread(run_window, std::ref(exchange_), std::ref(in_), std::string(caption));
        if (exchange_.wait_started()) return true;
        thread_.join();  // it has ended already
        return false;
    }

    void close() override {
        exchange_.request_quit();
        if (thread_.joinable()) thread_.join();
        exchange_.closed();
    }

    void show(const Page& visual, bool flip) override {
        if (flip) poll_.flipped();
        exchange_.show(visual, flip);
    }

    void before_mouse_read() override {
        if (poll_.on_mouse_read()) exchange_.wait_for_input(kInputWait);
    }

    void key_queue_empty(bool blocking) override {
        if (poll_.on_key_queue_empty(blocking)) exchange_.wait_for_input(kInputWait);
    }

    // The window's seeds are the clock's; a recording writes them down.
    std::uint32_t clock_seed() override { return gfx::clock_seed(); }

  private:
    Input& in_;
    FrameExchange exchange_;
    std::thread thread_;
    PollRule poll_;  // program thread only
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(Input& in) {
    return std::make_unique<WindowBackend>(in);
}

}  // namespace gfx
