#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Maps an animation's linear progress to eased progress along a cubic Bézier
// from (0, 0) to (1, 1) with two control points. Immutable and shared.
class TimingFunction {
public:
    static constexpr std::string_view Linear = "linear";
    static constexpr std::string_view EaseIn = "easeIn";
    static constexpr std::string_view EaseOut = "easeOut";
    static constexpr std::string_view EaseInEaseOut = "easeInEaseOut";
    static constexpr std::string_view Default = "default";

    // The named curves; an unknown name gives the linear curve.
    static std::shared_ptr<const TimingFunction> named(std::string_view name);
    // Control points outside 0…1 in x are clamped so the curve stays a function of time.
    static std::shared_ptr<const TimingFunction> create(double x1, double y1, double x2, double y2);

    // Progress in 0…1 (clamped) to eased progress; y may overshoot 0…1 for
    // control points outside that range.
    double solve(double progress) const;

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }
    const std::string& name() const { return name_; }
    bool isLinear() const { return x1_ == y1_ && x2_ == y2_; }

private:
    TimingFunction(double x1, double y1, double x2, double y2, std::string name);

    double sampleX(double t) const;
    double sampleY(double t) const;
    double sampleDerivativeX(double t) const;

    double x1_, y1_, x2_, y2_;
    std::string name_;
};

}  // namespace platform
