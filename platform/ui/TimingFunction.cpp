/*
 * Evaluates cubic Bézier easing curves. The constructor sanitises control points, named() hands
 * out five shared presets, and solve() finds the curve parameter t whose x matches the given
 * progress, first by Newton steps and then by bisection, and returns y at that t.
 */
#include "platform/ui/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

double clampUnit(double v)
{
    if (!(v >= 0))  // also catches NaN
        return 0;
    return std::min(v, 1.0);
}

}  // namespace

// A non-finite y1 becomes 0 and a non-finite y2 becomes 1; finite y values are kept even outside
// 0…1, which lets the eased value overshoot.
TimingFunction::TimingFunction(double x1, double y1, double x2, double y2, std::string name)
    : x1_(clampUnit(x1)), y1_(std::isfinite(y1) ? y1 : 0), x2_(clampUnit(x2)), y2_(std::isfinite(y2) ? y2 : 1), name_(std::move(name))
{
}

std::shared_ptr<const TimingFunction> TimingFunction::named(std::string_view name)
{
    // Process-wide immutable constants, built once and never freed.
    static const auto* curves = new std::shared_ptr<const TimingFunction>[5] {
        std::shared_ptr<const TimingFunction>(new TimingFunction(0, 0, 1, 1, std::string(Linear))),
        std::shared_ptr<const TimingFunction>(new TimingFunction(0.42, 0, 1, 1, std::string(EaseIn))),
        std::shared_ptr<const TimingFunction>(new TimingFunction(0, 0, 0.58, 1, std::string(EaseOut))),
        std::shared_ptr<const TimingFunction>(new TimingFunction(0.42, 0, 0.58, 1, std::string(EaseInEaseOut))),
        std::shared_ptr<const TimingFunction>(new TimingFunction(0.25, 0.1, 0.25, 1, std::string(Default))),
    };
    // A linear scan over the five presets; names must match exactly, case included.
    for (int i = 0; i < 5; ++i) {
        if (curves[i]->name() == name)
            return curves[i];
    }
    return curves[0];
}

std::shared_ptr<const TimingFunction> TimingFunction::create(double x1, double y1, double x2, double y2)
{
    // Each call makes a new curve, which is neither looked up by name nor shared with the presets.
    return std::shared_ptr<const TimingFunction>(new TimingFunction(x1, y1, x2, y2, {}));
}

// B(t) = 3(1-t)^2 t p1 + 3(1-t) t^2 p2 + t^3, written in Horner form.
double TimingFunction::sampleX(double t) const
{
    // Polynomial coefficients with x(1) = ax + bx + cx = 1. For ease-in (x1 0.42, x2 1): cx =
    // 1.26, bx = 3·0.58 − 1.26 = 0.48, ax = 1 − 1.26 − 0.48 = −0.74.
    double cx = 3 * x1_, bx = 3 * (x2_ - x1_) - cx, ax = 1 - cx - bx;
    return ((ax * t + bx) * t + cx) * t;
}

double TimingFunction::sampleY(double t) const
{
    double cy = 3 * y1_, by = 3 * (y2_ - y1_) - cy, ay = 1 - cy - by;
    return ((ay * t + by) * t + cy) * t;
}

double TimingFunction::sampleDerivativeX(double t) const
{
    double cx = 3 * x1_, bx = 3 * (x2_ - x1_) - cx, ax = 1 - cx - bx;
    // The derivative 3ax·t² + 2bx·t + cx, used as the slope for the Newton steps.
    return (3 * ax * t + 2 * bx) * t + cx;
}

double TimingFunction::solve(double progress) const
{
    double x = clampUnit(progress);
    // On a linear curve y equals x, and 0 and 1 map to themselves on every curve, so these cases
    // skip the search.
    if (isLinear() || x == 0 || x == 1)
        return x;

    // Newton's method converges in a few steps on these well-behaved curves;
    // bisection catches the flat-derivative cases.
    constexpr double epsilon = 1e-7;
    // Progress itself is the first guess for t; each step subtracts error over slope and stops
    // once x(t) is within 1e-7 of the target.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double error = sampleX(t) - x;
        if (std::fabs(error) < epsilon)
            return sampleY(t);
        double d = sampleDerivativeX(t);
        // A slope under 1e-6 would make the step jump wildly, so the search falls through to
        // bisection, as it also does after eight steps.
        if (std::fabs(d) < 1e-6)
            break;
        t -= error / d;
    }
    // Bisection restarts from t = x over all of 0…1, moving lo or hi toward the target; 60
    // halvings shrink the interval far below epsilon.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60 && lo < hi; ++i) {
        double value = sampleX(t);
        if (std::fabs(value - x) < epsilon)
            break;
        if (value < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    // Whichever loop ended, t is the best parameter found, and y at that t is the eased progress.
    return sampleY(t);
}

}  // namespace platform
