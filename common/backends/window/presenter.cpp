#include "backends/window/presenter.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "backends/window/x11_display.hpp"
#include "raster/palette.hpp"

namespace gfx {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVsyncProbePresents = 6;  // presents timed to see whether vsync really waits

// SDL's ARGB8888: alpha, red, green, blue from the high byte down.
PixelTable argb_table() {
    return palette_pixels(16, 8, 0);
}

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

// Runs of equal values in a mapping of window pixels to page pixels: page pixel `page` shows on
// `count` window pixels from `first` on.
struct Strip {
    int page;
    int first;
    int count;
};
std::vector<Strip> strips(int size, const std::function<int(int)>& page_of) {
    std::vector<Strip> out;
    for (int i = 0; i < size; ++i) {
        const int p = page_of(i);
        if (!out.empty() && out.back().page == p) {
            ++out.back().count;
        } else {
            out.push_back({p, i, 1});
        }
    }
    return out;
}

// The GPU path: the page as a texture, scaled by the GPU. A GPU samples at pixel centres with a
// precision of its own, which the view's rule (view.hpp) cannot rely on at a size that is no
// whole multiple; so each page column is stretched alone over exactly the window columns the
// rule gives it, into a texture as wide as the view, and that texture's rows likewise over the
// window rows: every sample then falls well inside its texel, and the window shows what the
// CPU path shows, the pixel the pointer maps to.
class GlPresenter final : public Presenter {
  public:
    GlPresenter(SDL_Window* window, SDL_Renderer* renderer, const Page& page)
        : Presenter(page), window_(window), renderer_(renderer), colours_(argb_table()) {}
    ~GlPresenter() override {
        if (columns_ != nullptr) SDL_DestroyTexture(columns_);
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    bool ready() {
        if (SDL_RenderTargetSupported(renderer_) != SDL_TRUE) return false;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, kPageWidth, kPageHeight);
        if (texture_ == nullptr) return false;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        upload(kAllRows);
        resize();
        if (columns_ == nullptr) return false;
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
        const View v = view_;
        column_strips_ = strips(v.width, [&v](int i) { return page_x(v, v.x + i); });
        row_strips_ = strips(v.height, [&v](int i) { return page_y(v, v.y + i); });
        if (columns_ != nullptr) SDL_DestroyTexture(columns_);
        columns_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     v.width, kPageHeight);
        if (columns_ == nullptr) return;
        SDL_SetTextureScaleMode(columns_, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(columns_, SDL_BLENDMODE_NONE);
        stretch_columns(kAllRows);
        present();
    }

    void update(RowBand rows) override {
        upload(rows);
        stretch_columns(rows);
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

    // These page rows, each page column stretched over its window columns, into `columns_`.
    void stretch_columns(RowBand rows) {
        if (rows.empty() || columns_ == nullptr) return;
        if (SDL_SetRenderTarget(renderer_, columns_) != 0) return;
        const int height = rows.bottom - rows.top + 1;
        for (const Strip& s : column_strips_) {
            const SDL_Rect from{s.page, rows.top, 1, height};
            const SDL_Rect to{s.first, rows.top, s.count, height};
            SDL_RenderCopy(renderer_, texture_, &from, &to);
        }
        SDL_SetRenderTarget(renderer_, nullptr);
    }

    // The rows of `columns_`, each stretched over its window rows.
    void present() {
        SDL_RenderClear(renderer_);
        if (columns_ != nullptr) {
            for (const Strip& s : row_strips_) {
                const SDL_Rect from{0, s.page, view_.width, 1};
                const SDL_Rect to{view_.x, view_.y + s.first, view_.width, s.count};
                SDL_RenderCopy(renderer_, columns_, &from, &to);
            }
        }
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
    SDL_Texture* texture_ = nullptr;  // the page
    SDL_Texture* columns_ = nullptr;  // the page's columns stretched to the view's width
    std::vector<Strip> column_strips_;
    std::vector<Strip> row_strips_;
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

}  // namespace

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

namespace {

// OpenGL's presenter, or nullptr; a renderer that rasterises in software is taken only when
// `software` allows it.
std::unique_ptr<Presenter> gl_presenter(SDL_Window* window, const Page& page, bool software) {
    SDL_Renderer* renderer = nullptr;
    bool refused = false;
    {
        // A display without a usable GL driver refuses the context; that is no reason to end
        // the program, only to draw without GL.
        x11::ProbeGuard guard;
        renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        refused = guard.refused();
    }
    if (renderer == nullptr) return nullptr;
    if (refused || (!software && software_gl(renderer))) {
        SDL_DestroyRenderer(renderer);
        return nullptr;
    }
    auto gl = std::make_unique<GlPresenter>(window, renderer, page);
    if (gl->ready()) return gl;
    return nullptr;
}

}  // namespace

std::unique_ptr<Presenter> make_presenter(SDL_Window* window, const Page& page) {
    const char* env = std::getenv("GFX_PRESENT");
    const std::string_view choice = env != nullptr ? env : "";
    if (choice != "surface") {
        if (auto gl = gl_presenter(window, page, choice == "gl")) return gl;
    }
    {
        auto surface = std::make_unique<SurfacePresenter>(window, page);
        if (surface->ready()) return surface;
    }
    // The window's surface takes no pixels SDL knows (a display of 30 bits a pixel): OpenGL in
    // software draws there all the same, and is better than no window.
    if (choice != "surface") return gl_presenter(window, page, true);
    return nullptr;
}

}  // namespace gfx
