// The SDL2 window backend. The window, its event loop and all SDL calls live on a thread of
// their own; the program thread shares with it only the Input (atomics, the key ring's mutex)
// and the newest frame below, under its mutex.
//
// A presenter shows the page in the window at any window size (see view.hpp). With a GPU,
// OpenGL scales a texture. Where OpenGL is only a software rasteriser (a virtual X server, a
// machine without a GPU driver) or missing, the CPU scales just the rows that changed into the
// window's shared-memory surface, which costs far less than rasterising every frame in
// software GL.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "backends/backend.hpp"
#include "backends/program_name.hpp"
#include "backends/scale.hpp"
#include "backends/window/sdl_keys.hpp"
#include "backends/window/x11_display.hpp"

namespace gfx {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kFlipTimeout = 100ms;  // a flip never waits longer, whatever the window does
// A polling loop that showed nothing new waits this long, or until new input comes.
constexpr auto kPollIdle = 10ms;
constexpr auto kBlockingIdle = 10ms;  // the blocking key read polls at this rate
// The window thread's longest sleep with no frame waiting: a new frame or the end wakes it.
constexpr int kIdleWaitMs = 500;
constexpr double kClockRate = 60.0;     // frames per second without vertical sync
constexpr double kVsyncGuard = 0.75;    // with vsync, presents at most this close together
constexpr int kVsyncProbePresents = 6;  // presents timed to see whether vsync really waits
constexpr int kMinWidth = 160;          // the smallest window the user can make
constexpr int kMinHeight = 120;

enum class Status { closed, starting, running, failed };

// What the two threads share; every field is read and written under `mutex`.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;  // a status change, a frame taken or new input
    Status status = Status::closed;
    bool quit = false;
    Page frame{};                    // the newest published visual page
    RowBand dirty;                   // rows of `frame` the window thread has not taken yet
    std::uint64_t published = 0;     // counts flips and publications of `frame`
    std::uint64_t taken = 0;         // the newest count the window thread has taken
    std::uint64_t input_events = 0;  // counts events that changed the Input
    std::uint32_t wake_type = 0;     // the SDL event that wakes the window thread; 0: none yet
    // The display's pace: the next flip is due at next_flip, the one after it a period later.
    Clock::time_point next_flip{};
    Clock::duration period{};

    // A flip happened at `now`: the next is due a period after the last due time, or a period
    // after now when the program fell behind (a stall is not caught up).
    void advance(Clock::time_point now) {
        next_flip += period;
        if (next_flip < now) next_flip = now + period;
    }
};

// Wakes the window thread from its event wait. Called with the mutex held, so SDL is not shut
// down meanwhile (the window thread clears wake_type under the mutex first).
void wake(const Shared& sh) {
    if (sh.wake_type == 0) return;
    SDL_Event e{};
    e.type = sh.wake_type;
    SDL_PushEvent(&e);
}

// One line on stderr naming the cause and the fix.
void report_no_window() {
    std::fprintf(stderr,
                 "gfx: cannot open the window: %s; no display? run it under Xvfb: xvfb-run -a %s\n",
                 SDL_GetError(), program_name().c_str());
}

void report_no_drawing() {
    std::fprintf(stderr,
                 "gfx: cannot draw in the window: %s; check the display's graphics driver, or run "
                 "it under Xvfb: xvfb-run -a %s\n",
                 SDL_GetError(), program_name().c_str());
}

Clock::duration period_of(double rate) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

double display_rate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return kClockRate;
}

// SDL's ARGB8888: alpha, red, green, blue from the high byte down.
PixelTable argb_table() {
    return palette_pixels(16, 8, 0);
}

// Shows `page` (the window thread's copy of the visual page) in the window.
class Presenter {
  public:
    explicit Presenter(const Page& page) : page_(page) {}
    virtual ~Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The window was made or its size changed: the whole page is shown at the new view.
    virtual void resize() = 0;
    // These rows of the page changed.
    virtual void update(RowBand rows) = 0;
    // The window lost its picture (exposed) and shows it again.
    virtual void repaint() = 0;
    // The flip waits for the display's refresh inside update.
    virtual bool vsync() const { return false; }
    const View& view() const { return view_; }

  protected:
    const Page& page_;
    View view_;
};

// The CPU path: the window's surface, which SDL keeps in X shared memory.
class SurfacePresenter final : public Presenter {
  public:
    SurfacePresenter(SDL_Window* window, const Page& page) : Presenter(page), window_(window) {}
    ~SurfacePresenter() override {
        if (staging_ != nullptr) SDL_FreeSurface(staging_);
    }

    bool ready() {
        resize();
        return surface_ != nullptr;
    }

    void resize() override {
        surface_ = SDL_GetWindowSurface(window_);  // a new size needs a new surface
        if (surface_ == nullptr) return;
        if (staging_ != nullptr) SDL_FreeSurface(staging_);
        staging_ = nullptr;
        if (surface_->format->BytesPerPixel == 4) {
            const Palette& p = default_palette();
            for (std::size_t i = 0; i < colours_.size(); ++i) {
                colours_[i] = SDL_MapRGB(surface_->format, p[i].r, p[i].g, p[i].b);
            }
        } else {
            // A display of another depth: convert in 32 bits, let SDL blit into its format.
            staging_ = SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
            colours_ = argb_table();
        }
        scaler_.set_view(fit_view(surface_->w, surface_->h));
        view_ = scaler_.view();
        SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
        if (staging_ != nullptr) SDL_FillRect(staging_, nullptr, 0xFF000000u);
        draw(kAllRows);
        SDL_UpdateWindowSurface(window_);
    }

    void update(RowBand rows) override {
        if (surface_ == nullptr) return;
        const RowBand written = draw(rows);
        if (written.empty()) return;
        SDL_Rect r{view_.x, written.top, view_.width, written.bottom - written.top + 1};
        SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    }

    void repaint() override {
        if (surface_ != nullptr) SDL_UpdateWindowSurface(window_);
    }

  private:
    RowBand draw(RowBand rows) {
        SDL_Surface* target = staging_ != nullptr ? staging_ : surface_;
        if (target == nullptr) return {};
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return {};
        const RowBand written = scaler_.convert(
            page_, colours_, rows, static_cast<std::uint32_t*>(target->pixels), target->pitch / 4);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        if (staging_ != nullptr && !written.empty()) {
            SDL_Rect r{view_.x, written.top, view_.width, written.bottom - written.top + 1};
            SDL_BlitSurface(staging_, &r, surface_, &r);
        }
        return written;
    }

    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;  // owned by the window
    SDL_Surface* staging_ = nullptr;
    PixelTable colours_{};
    Scaler scaler_;
};

// The GPU path: the page as a texture, scaled by OpenGL with nearest-neighbour sampling.
class GlPresenter final : public Presenter {
  public:
    GlPresenter(SDL_Window* window, SDL_Renderer* renderer, const Page& page)
        : Presenter(page), window_(window), renderer_(renderer), colours_(argb_table()) {}
    ~GlPresenter() override {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    bool ready() {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, kPageWidth, kPageHeight);
        if (texture_ == nullptr) return false;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        upload(kAllRows);
        resize();
        SDL_RendererInfo info{};
        const bool asked_vsync = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                                 (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        vsync_ = asked_vsync && vsync_really_waits(period_of(display_rate(window_)));
        if (asked_vsync && !vsync_) SDL_RenderSetVSync(renderer_, 0);
        return true;
    }

    void resize() override {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSize(window_, &w, &h);
        view_ = fit_view(w, h);
        present();
    }

    void update(RowBand rows) override {
        upload(rows);
        present();
    }

    void repaint() override { present(); }
    bool vsync() const override { return vsync_; }

  private:
    void upload(RowBand rows) {
        if (rows.empty()) return;
        SDL_Rect r{0, rows.top, kPageWidth, rows.bottom - rows.top + 1};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &r, &pixels, &pitch) != 0) return;
        for (int y = rows.top; y <= rows.bottom; ++y) {
            auto* out =
                reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) +
                                                 static_cast<std::ptrdiff_t>(y - rows.top) * pitch);
            const std::uint8_t* in = page_.data() + static_cast<std::size_t>(y) * kPageWidth;
            for (int x = 0; x < kPageWidth; ++x) out[x] = colours_[in[x]];
        }
        SDL_UnlockTexture(texture_);
    }

    void present() {
        SDL_RenderClear(renderer_);
        const SDL_Rect dst{view_.x, view_.y, view_.width, view_.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    // A renderer may report vsync and still return from a present at once: time a few
    // presents before trusting it.
    bool vsync_really_waits(Clock::duration refresh) {
        present();
        const auto start = Clock::now();
        for (int i = 1; i < kVsyncProbePresents; ++i) present();
        return Clock::now() - start >= (kVsyncProbePresents - 1) * refresh / 2;
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    PixelTable colours_;
    bool vsync_ = false;
};

// OpenGL that rasterises on the CPU: presenting through it costs more than the CPU path.
bool software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::string_view(info.name).substr(0, 6) != "opengl") {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
    if (name == nullptr) return true;  // no answer: do not trust it with every frame
    const std::string_view n(reinterpret_cast<const char*>(name));
    for (const std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (n.find(soft) != std::string_view::npos) return true;
    }
    return false;
}

// GFX_PRESENT=gl keeps OpenGL even in software, =surface never tries it; the default chooses.
std::unique_ptr<Presenter> make_presenter(SDL_Window* window, const Page& page) {
    const char* env = std::getenv("GFX_PRESENT");
    const std::string_view choice = env != nullptr ? env : "";
    if (choice != "surface") {
        SDL_Renderer* renderer = nullptr;
        bool refused = false;
        {
            // A display without a usable GL driver refuses the context; that is no reason to
            // end the program, only to draw without GL.
            x11::ProbeGuard guard;
            renderer = SDL_CreateRenderer(window, -1,
                                          SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            refused = guard.refused();
        }
        if (renderer != nullptr && (refused || (choice != "gl" && software_gl(renderer)))) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
        if (renderer != nullptr) {
            auto gl = std::make_unique<GlPresenter>(window, renderer, page);
            if (gl->ready()) return gl;
        }
    }
    auto surface = std::make_unique<SurfacePresenter>(window, page);
    if (surface->ready()) return surface;
    return nullptr;
}

void set_status(Shared& sh, Status s) {
    {
        std::lock_guard lock(sh.mutex);
        sh.status = s;
    }
    sh.changed.notify_all();
}

// Ends SDL on the window thread; the program thread wakes it no more from now on.
void shut_down_sdl(Shared& sh, SDL_Window* window, std::unique_ptr<Presenter> presenter) {
    x11::closing();
    presenter.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
    {
        std::lock_guard lock(sh.mutex);
        sh.wake_type = 0;
    }
    SDL_Quit();
}

void run_window(Shared& sh, Input& in, const std::string& caption) {
    // Ctrl+C in the console ends the program, and a drag past the window's edge keeps reporting
    // the pointer: both are part of how the window behaves, so the environment cannot change them.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, "1", SDL_HINT_OVERRIDE);
    // The window surface is drawn by the CPU into X shared memory, not through a GL texture.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    // Only drivers that make a window someone can see: without a display SDL would fall back
    // to an offscreen one and the program would run unseen. SDL_VIDEODRIVER still decides.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                wayland != nullptr && *wayland != '\0' ? "x11,wayland" : "x11");
    x11::install_handlers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        report_no_window();
        SDL_Quit();  // a failed start still holds what it set up
        set_status(sh, Status::failed);
        return;
    }
    x11::watch_events();
    const std::uint32_t wake_type = SDL_RegisterEvents(1);
    // Hidden until the presenter is chosen: trying OpenGL makes the window anew, and a window
    // that shows and vanishes again would flicker (and mislead anyone looking for it).
    SDL_Window* window =
        SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kPageWidth, kPageHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        report_no_window();
        shut_down_sdl(sh, nullptr, nullptr);
        set_status(sh, Status::failed);
        return;
    }
    SDL_SetWindowMinimumSize(window, kMinWidth, kMinHeight);
    auto local = std::make_unique<Page>();  // what the window shows, owned by this thread
    std::unique_ptr<Presenter> presenter = make_presenter(window, *local);
    if (presenter == nullptr) {
        report_no_drawing();
        shut_down_sdl(sh, window, nullptr);
        set_status(sh, Status::failed);
        return;
    }
    x11::watch(window);  // a GL renderer may have made the window anew
    SDL_ShowWindow(window);
    presenter->repaint();
    SDL_StartTextInput();
    {
        std::lock_guard lock(sh.mutex);
        sh.wake_type = wake_type != static_cast<std::uint32_t>(-1) ? wake_type : 0;
        sh.status = Status::running;
    }
    sh.changed.notify_all();

    EventState events;
    events.view = presenter->view();
    const bool vsync = presenter->vsync();
    const Clock::duration refresh = period_of(vsync ? display_rate(window) : kClockRate);
    {
        std::lock_guard lock(sh.mutex);
        sh.period = refresh;
        sh.next_flip = Clock::now();
    }
    for (;;) {
        int wait_ms = kIdleWaitMs;
        {
            std::lock_guard lock(sh.mutex);
            if (sh.published != sh.taken) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(sh.next_flip - Clock::now());
                wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kIdleWaitMs));
            }
        }
        bool expose = false;
        bool input_changed = false;
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, wait_ms) != 0) {
            bool modifiers_read = false;  // once for the mouse events of one batch
            do {
                x11::check_destroyed(e);
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    // At once: the pointer events after it are in the new size's pixels.
                    presenter->resize();
                    events.view = presenter->view();
                }
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    expose = true;
                }
                if (!modifiers_read && is_mouse_event(e)) {
                    if (const auto bits = x11::pointer_modifiers_now()) events.modifiers = *bits;
                    modifiers_read = true;
                }
                input_changed = handle_event(e, in, events) || input_changed;
            } while (SDL_PollEvent(&e) != 0);
        }

        // The flip: at its time the newest frame's changed rows are taken, and the program may
        // draw on while they are converted and presented.
        bool flip = false;
        RowBand rows;
        {
            std::lock_guard lock(sh.mutex);
            if (input_changed) ++sh.input_events;
            if (sh.quit) break;
            const auto now = Clock::now();
            if (sh.published != sh.taken && now >= sh.next_flip) {
                rows = sh.dirty;
                copy_rows(*local, sh.frame, rows);
                sh.dirty = {};
                sh.taken = sh.published;
                sh.advance(now);
                flip = true;
            }
        }
        if (input_changed || flip) sh.changed.notify_all();

        if (flip && !rows.empty()) {
            presenter->update(rows);
            if (vsync) {
                // The present has waited for the display; the guard keeps a vsync that stops
                // waiting from running the program faster than the display.
                std::lock_guard lock(sh.mutex);
                sh.next_flip = Clock::now() +
                               std::chrono::duration_cast<Clock::duration>(refresh * kVsyncGuard);
            }
        } else if (expose) {
            presenter->repaint();
        }
    }
    shut_down_sdl(sh, window, std::move(presenter));
}

class WindowBackend final : public Backend {
  public:
    explicit WindowBackend(Input& in) : in_(in) {}
    ~WindowBackend() override { close(); }

    bool open(std::string_view caption) override {
        {
            std::lock_guard lock(sh_.mutex);
            if (sh_.status == Status::running) return true;
            sh_.status = Status::starting;
            sh_.quit = false;
        }
        thread_ = std::thread(run_window, std::ref(sh_), std::ref(in_), std::string(caption));
        std::unique_lock lock(sh_.mutex);
        sh_.changed.wait(lock, [&] { return sh_.status != Status::starting; });
        if (sh_.status == Status::running) return true;
        lock.unlock();
        thread_.join();  // it has ended already
        return false;
    }

    void close() override {
        {
            std::lock_guard lock(sh_.mutex);
            sh_.quit = true;
            wake(sh_);
        }
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(sh_.mutex);
        sh_.status = Status::closed;
    }

    // Publishes the rows of the visual page that differ from the newest frame; a flip then
    // waits until the window has taken it at the display's pace. A flip of a page equal to
    // the newest frame, which is what an idle frame loop sends, costs a comparison and a wait
    // for the display's pace here, without waking the window at all.
    void show(const Page& visual, bool flip) override {
        std::unique_lock lock(sh_.mutex);
        if (sh_.status != Status::running) return;
        const RowBand rows = changed_rows(sh_.frame, visual);
        copy_rows(sh_.frame, visual, rows);
        sh_.dirty.add(rows);
        const bool waiting = sh_.published != sh_.taken;  // the window has a frame to take
        if (!flip) {
            if (rows.empty()) return;
            ++sh_.published;
            if (!waiting) wake(sh_);
            return;
        }
        ++flips_;
        if (rows.empty() && !waiting) {
            sh_.changed.wait_until(lock, sh_.next_flip,
                                   [&] { return sh_.status != Status::running; });
            sh_.advance(Clock::now());
            return;
        }
        const std::uint64_t seq = ++sh_.published;
        if (!waiting) wake(sh_);
        sh_.changed.wait_for(lock, kFlipTimeout,
                             [&] { return sh_.taken >= seq || sh_.status != Status::running; });
    }

    void before_mouse_read() override {
        if (flips_ == flips_at_mouse_read_) wait_for_input(kPollIdle);
        flips_at_mouse_read_ = flips_;
    }

    void key_queue_empty(bool blocking) override {
        if (blocking) {
            wait_for_input(kBlockingIdle);
            return;
        }
        if (flips_ == flips_at_key_poll_) wait_for_input(kPollIdle);
        flips_at_key_poll_ = flips_;
    }

    std::uint32_t clock_seed() override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
    }

  private:
    // Sleeps up to `limit`, less when the window thread records new input meanwhile.
    void wait_for_input(std::chrono::milliseconds limit) {
        std::unique_lock lock(sh_.mutex);
        const std::uint64_t seen = sh_.input_events;
        sh_.changed.wait_for(lock, limit, [&] { return sh_.input_events != seen; });
    }

    Input& in_;
    Shared sh_;
    std::thread thread_;
    // Program thread only: flips counted to tell a polling loop from a frame loop.
    std::uint64_t flips_ = 0;
    std::uint64_t flips_at_mouse_read_ = 0;
    std::uint64_t flips_at_key_poll_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(Input& in) {
    return std::make_unique<WindowBackend>(in);
}

}  // namespace gfx
