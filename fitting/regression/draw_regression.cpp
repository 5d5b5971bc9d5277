#include "draw_regression.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "gfx/gfx.hpp"
#include "gfx/values.hpp"
#include "models.hpp"

namespace regression {
namespace {

// The models' equations as the console's menu writes them, by model number.
constexpr std::array<const char*, 6> kEquations = {"",          "y=b0+b1*x", "y=b0+b1/x",
                                                   "y=b0*x^b1", "y=b0*b1^x", "y=b0+b1*x+b2*x^2"};

// Beside the picture: the model, its fitted coefficients and the pairs behind them.
void show_fit(std::int32_t model, std::int32_t n, const Sums& sums,
              const std::optional<Coefficients>& c) {
    constexpr gfx::Digits kCoefficient = gfx::significant(6);
    gfx::show_text("model", known_model(model) ? kEquations[static_cast<std::size_t>(model)]
                                               : gfx::page_text("none: the pairs alone"));
    if (c) {
        gfx::show_value("b0", c->b0, kCoefficient);
        if (model == kExponential) {
            // The fit keeps c = ln b1, the slope of ln y; the menu's equation has the base b1.
            gfx::show_value("b1", std::exp(c->b1), kCoefficient);
            gfx::show_value("ln b1", c->b1, kCoefficient);
        } else {
            gfx::show_value("b1", c->b1, kCoefficient);
        }
        if (model == kParabolic) gfx::show_value("b2", c->b2, kCoefficient);
    } else {
        gfx::show_text("b0", known_model(model) ? gfx::page_text("no single best curve")
                                                : gfx::page_text("none"));
        gfx::hide_value("b1");
        gfx::hide_value("ln b1");
        gfx::hide_value("b2");
    }
    gfx::show_value("pairs", n, gfx::decimals(0));
    gfx::show_value("used in the fit", sums.n, gfx::decimals(0));
    gfx::show_value("left out", sums.left_out, gfx::decimals(0));
}

}  // namespace

void draw_regression(std::int32_t model, std::int32_t n) {
    constexpr double kPairRadius = 2.0;
    Sums sums;
    // Counted up from 0 so that the largest count cannot overflow the counter.
    for (std::int32_t i = 0; i < n; ++i) {
        const auto x = static_cast<double>(gfx::random_int(gfx::max_x()));
        const auto y = static_cast<double>(gfx::random_int(gfx::max_y()));
        gfx::set_colour(gfx::kYellow);
        gfx::circle(x, y, kPairRadius);
        add_pair(sums, model, x, y);
    }
    gfx::set_colour(gfx::kLightRed);
    const std::optional<Coefficients> c =
        known_model(model) ? fit(model, sums, n) : std::optional<Coefficients>{};
    show_fit(model, n, sums, c);
    if (!c) return;

    // One vertex per column from 1 to the last; column 0 is never computed (1/x there).
    std::optional<double> previous;
    for (std::int32_t j = 1; j <= gfx::max_x(); ++j) {
        const std::optional<double> value = curve_value(model, *c, j);
        // A column whose value cannot be drawn leaves out the two segments that meet it.
        if (previous && value) gfx::line(j - 1, *previous, j, *value);
        previous = value;
    }
}

}  // namespace regression
