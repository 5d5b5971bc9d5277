// circle_fit: the algebraic least-squares circle through 4 to 29 random points.
//
// Each pass scatters a new cloud of points, each marked by a light blue ring. A key press
// fits the circle and draws it, with a ring at its centre, in light red. The next key press
// ends the program when it is Esc and starts a new pass with a new cloud otherwise.
// Beside the picture: the number of points, then the circle's centre and radius.
#include <array>
#include <cstdint>
#include <span>

#include "circle_fit_math.hpp"
#include "gfx/gfx.hpp"
#include "gfx/values.hpp"

namespace {

constexpr std::string_view kCaption = gfx::romanian("APROXIMARE CERC PRIN N PUNCTE");
constexpr std::int32_t kMinPoints = 4;
constexpr std::int32_t kPointChoices = 26;  // 4 ... 29 points
constexpr double kRingRadius = 2;

std::array<gfx::Point, 30> points;
std::int32_t n = 0;
gfx::Key key = 0;

}  // namespace

int main() {
    gfx::open_window(gfx::Driver::kPalette256, gfx::Mode::k800x600, kCaption);

    for (;;) {
        // A new seed for every cloud, so passes differ.
        gfx::seed_random();
        gfx::clear_page();
        n = kMinPoints + gfx::random_int(kPointChoices);
        const auto cloud = std::span(points).first(static_cast<std::size_t>(n));
        // Beside the picture: the cloud's size now, the circle once it is fitted.
        gfx::show_value("points", n, gfx::decimals(0));
        gfx::hide_value("centre");
        gfx::hide_value("radius");
        for (gfx::Point& p : cloud) {
            p.x = gfx::random_int(gfx::max_x());
            p.y = gfx::random_int(gfx::max_y());
            gfx::set_colour(gfx::kLightBlue);
            gfx::circle(p.x, p.y, kRingRadius);
        }

        // Any key shows the circle, Esc included.
        key = gfx::read_key();

        const fit::Circle c = fit::fit_circle(cloud);
        gfx::set_colour(gfx::kLightRed);
        gfx::circle(c.centre.x, c.centre.y, c.radius);
        gfx::circle(c.centre.x, c.centre.y, kRingRadius);
        if (c.solved) {
            gfx::show_point("centre", c.centre, gfx::decimals(1));
            gfx::show_value("radius", c.radius, gfx::decimals(1));
        } else {
            gfx::show_text("centre", gfx::page_text("no circle: the points are collinear"));
        }

        key = gfx::read_key();
        if (key == gfx::kEsc) break;
    }

    gfx::close_window();
    return 0;
}
