#pragma once
// Wheel fling: the view keeps gliding after a fast trackpad swipe.

#include <cstdint>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_ui::canvas::fling {

struct Sample {
    double time = 0;
    float dx = 0;
    float dy = 0;
};

struct Fling {
    std::vector<Sample> samples;  // the last 0.1 s of point-unit wheel input
    quorvant_toolkit::Vec2 velocity;  // points per second
    double started = 0;               // time of the last fling step
    // Launching is left off: our wheel gestures end on quiet spells the shell synthesises, so a
    // launch would glide after every burst of wheel clicks.
    bool armed = false;
    std::uint8_t stuck = 0;  // frames in a row a step did not move the view

    void push(double now, float dx, float dy);
    // Takes the recorded samples at a gesture end and sets the velocity (zero for no fling).
    void launch(double now);
    void stop() {
        velocity = {};
        stuck = 0;
    }
    // One frame's displacement; stops when too slow or after a gap over 0.1 s.
    quorvant_toolkit::Vec2 step(double now);
    // After the frame applied a non-zero displacement: how far the view actually moved.
    void moved(float distance);
    bool active() const { return velocity.x != 0 || velocity.y != 0; }
};

}  // namespace quorvant_ui::canvas::fling
