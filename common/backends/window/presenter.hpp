// How the page reaches the screen in the window, at any window size (see view.hpp), every window
// pixel showing the page pixel the view's rule gives it. With a GPU, OpenGL scales a texture. Where OpenGL is only a software rasteriser (a virtual X server, a
// machine without a GPU driver) or missing, the CPU scales just the rows that changed into the
// window's shared-memory surface, which costs far less than rasterising every frame in software
// GL. Used on the window thread only.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>

#include "backends/scale.hpp"
#include "backends/view.hpp"
#include "raster/page.hpp"

namespace gfx {

// Frames per second where the display offers no vertical sync: the pace is kept by the clock.
constexpr double kClockRate = 60.0;

// The refresh rate of the window's display; kClockRate when it does not say.
double display_rate(SDL_Window* window);
// The time between two refreshes at `rate` per second.
std::chrono::steady_clock::duration period_of(double rate);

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

// The presenter of this window: GFX_PRESENT=gl keeps OpenGL even in software, =surface never
// tries it; by default OpenGL where a GPU does the work, else the surface, and OpenGL in software
// where the surface cannot draw (a display of 30 bits a pixel). nullptr when nothing can draw in
// the window (SDL_GetError says why).
std::unique_ptr<Presenter> make_presenter(SDL_Window* window, const Page& page);

}  // namespace gfx
