#pragma once
// Runs passes without SDL or GL: a fake clock, scripted events per pass, a fixed size and
// scale, the accessibility tree and the tessellated output to inspect. Tests and benchmarks.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/event.hpp"

namespace quorvant_toolkit {

class Harness {
public:
    // `contents` draws each pass (or pass an App to get its hooks called).
    explicit Harness(std::function<void(Ui&)> contents, Vec2 size = {800, 600},
                     float pixels_per_point = 1);
    explicit Harness(std::unique_ptr<App> app, Vec2 size = {800, 600},
                     float pixels_per_point = 1);
    ~Harness();

    Context& ctx() { return ctx_; }
    double time() const { return time_; }
    void advance(double seconds) { time_ += seconds; }
    void set_step_seconds(double s) { step_seconds_ = s; }

    // Events queued for the next pass.
    void push(Event e);
    void move_to(Vec2 pos);
    void press(Vec2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {});
    void release(Vec2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {});
    // Press and release in the same pass.
    void click(Vec2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {});
    void key(Key k, Modifiers m = {});  // press and release
    void key_down(Key k, Modifiers m = {});
    void key_up(Key k, Modifiers m = {});
    void type(std::string_view text);
    void wheel(Vec2 delta, WheelUnit unit = WheelUnit::Line, Modifiers m = {});
    void act(Id target, AccessAction action, std::optional<double> number = {});

    // Runs one pass (advancing the clock by the step) and returns its output.
    const FullOutput& step();
    void run(int passes);
    const FullOutput& output() const { return out_; }

    const AccessTree& tree() const { return ctx_.last_access_tree(); }
    // The node with this role and label; fails the calling test (throws) when absent.
    const AccessNode& get(Role role, std::string_view label) const;
    // Clicks the centre of the node found by role and label (press and release in one pass).
    void click_node(Role role, std::string_view label);

private:
    Context ctx_;
    std::function<void(Ui&)> contents_;
    std::unique_ptr<App> app_;
    Vec2 size_;
    float ppp_;
    double time_ = 0;
    double step_seconds_ = 1.0 / 60;
    std::vector<Event> pending_;
    Modifiers held_;
    FullOutput out_;
};

}  // namespace quorvant_toolkit
