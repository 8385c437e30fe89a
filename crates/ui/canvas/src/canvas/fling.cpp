/*
 * Lets a drag run on after release. push collects recent movements, launch turns them into a
 * velocity, and step, called once a frame, returns the distance to scroll while the velocity
 * decays. The caller reports the distance really scrolled to moved, which ends the fling at an
 * edge.
 */
#include "quorvant_ui/canvas/fling.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::canvas::fling {

namespace {

constexpr double kWindow = 0.1;     // samples older than this are dropped
constexpr double kFresh = 0.05;     // the newest sample must be this recent to launch
constexpr float kMinSpeed = 150;    // points per second
constexpr float kMaxSpeed = 8000;
constexpr float kStopSpeed = 10;
constexpr double kDecay = 0.35;     // seconds

}  // namespace

void Fling::push(double now, float dx, float dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // Movements with the same time are merged, as they would add no time to divide by.
    if (!samples.empty() && samples.back().time == now) {
        samples.back().dx += dx;
        samples.back().dy += dy;
    } else {
        samples.push_back({now, dx, dy});
    }
    std::erase_if(samples, [&](const Sample& s) { return now - s.time > kWindow; });
}

void Fling::launch(double now) {
    velocity = {};
    started = now;
    std::vector<Sample> taken;
    for (const Sample& s : samples)
        if (now - s.time <= kWindow) taken.push_back(s);
    if (taken.size() < 2 || now - taken.back().time > kFresh) return;
    const double span = taken.back().time - taken.front().time;
    if (!(span > 0)) return;
    double sx = 0, sy = 0;
    // The first sample's movement happened before the span began. Three samples of 10 points at 0,
    // 0.02 and 0.04 s give 20 / 0.04 = 500 points per second.
    for (std::size_t i = 1; i < taken.size(); ++i) {
        sx += static_cast<double>(taken[i].dx);
        sy += static_cast<double>(taken[i].dy);
    }
    quorvant_toolkit::Vec2 v{static_cast<float>(sx / span), static_cast<float>(sy / span)};
    const float len = v.length();
    if (!(len >= kMinSpeed)) return;
    if (len > kMaxSpeed) v = v * (kMaxSpeed / len);
    velocity = v;
}

quorvant_toolkit::Vec2 Fling::step(double now) {
    if (!active()) return {};
    const double dt = now - started;
    // A clock running backwards or a long pause ends the fling instead of causing a jump.
    if (!(dt >= 0 && dt <= kWindow)) {
        stop();
        return {};
    }
    started = now;
    const double k = std::exp(-dt / kDecay);
    // The exact integral of the decaying speed, so the path does not depend on the frame rate.
    // From 1000 points per second it nears 350 points in all.
    const auto shift = static_cast<float>(kDecay * (1 - k));
    const quorvant_toolkit::Vec2 d = velocity * shift;
    velocity = velocity * static_cast<float>(k);
    if (velocity.length() < kStopSpeed) velocity = {};
    return d;
}

void Fling::moved(float distance) {
    // Two blocked frames in a row stop the fling; one alone is forgiven.
    if (std::fabs(distance) <= 0.01f) {
        if (stuck < 255) ++stuck;
        if (stuck >= 2) stop();
    } else {
        stuck = 0;
    }
}

}  // namespace quorvant_ui::canvas::fling
