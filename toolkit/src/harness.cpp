/*
 * Drives a user interface from code without a window: input calls queue events, and each step runs
 * one pass over them on a simulated clock. Contents come either from a plain function or from an
 * app whose hooks are called in turn. Nothing queued takes effect until the next step, after which
 * the access tree can be searched by role and label.
 */
#include "quorvant_toolkit/harness.hpp"

#include <stdexcept>

#include "quorvant_toolkit/ui.hpp"

namespace quorvant_toolkit {

Harness::Harness(std::function<void(Ui&)> contents, Vec2 size, float pixels_per_point)
    : contents_(std::move(contents)), size_(size), ppp_(pixels_per_point) {
    // The clock captures this object's address, so the harness must stay where it was built. Time
    // stands still between steps.
    ctx_.set_clock([this] { return time_; });
    ctx_.style_mut().animation_time = 0;
}

Harness::Harness(std::unique_ptr<App> app, Vec2 size, float pixels_per_point)
    : app_(std::move(app)), size_(size), ppp_(pixels_per_point) {
    ctx_.set_clock([this] { return time_; });
    ctx_.style_mut().animation_time = 0;
}

Harness::~Harness() = default;

void Harness::push(Event e) {
    // Only key events change the modifiers that later passes report; those given with a pointer or
    // wheel event travel with that event alone.
    if (auto* k = std::get_if<event::KeyChanged>(&e)) held_ = k->modifiers;
    pending_.push_back(std::move(e));
}

void Harness::move_to(Vec2 pos) { push(event::PointerMoved{pos}); }

void Harness::press(Vec2 pos, PointerButton b, Modifiers m) {
    push(event::PointerMoved{pos});
    push(event::PointerButtonChanged{pos, b, true, m});
}

void Harness::release(Vec2 pos, PointerButton b, Modifiers m) {
    push(event::PointerMoved{pos});
    push(event::PointerButtonChanged{pos, b, false, m});
}

// Queues a move, a press and a release, which all reach the same pass unless a step comes between.
void Harness::click(Vec2 pos, PointerButton b, Modifiers m) {
    press(pos, b, m);
    push(event::PointerButtonChanged{pos, b, false, m});
}

void Harness::key(Key k, Modifiers m) {
    key_down(k, m);
    key_up(k, m);
}

void Harness::key_down(Key k, Modifiers m) { push(event::KeyChanged{k, k, true, false, m}); }
void Harness::key_up(Key k, Modifiers m) { push(event::KeyChanged{k, k, false, false, m}); }
void Harness::type(std::string_view text) { push(event::Text{std::string(text)}); }

void Harness::wheel(Vec2 delta, WheelUnit unit, Modifiers m) {
    push(event::Wheel{unit, delta, m, TouchPhase::Move});
}

void Harness::act(Id target, AccessAction action, std::optional<double> number) {
    push(event::Access{target, action, number, {}});
}

const FullOutput& Harness::step() {
    time_ += step_seconds_;
    // Hands back the last pass's buffers for reuse, so primitives read through an earlier step's
    // result must be used before this call.
    ctx_.recycle(std::move(out_.primitives));
    RawInput raw;
    raw.events = std::move(pending_);
    pending_.clear();
    raw.screen_rect = Rect{{0, 0}, size_};
    raw.pixels_per_point = ppp_;
    raw.time = time_;
    raw.modifiers = held_;
    if (app_) {
        // The hook runs before the pass begins, while the input can still be changed.
        app_->raw_input_hook(ctx_, raw);
        ctx_.begin_pass(std::move(raw));
        app_->logic(ctx_);
        app_->ui(ctx_.root_ui());
        out_ = ctx_.end_pass();
    } else {
        out_ = ctx_.run(std::move(raw), contents_);
    }
    return out_;
}

void Harness::run(int passes) {
    for (int i = 0; i < passes; ++i) step();
}

const AccessNode& Harness::get(Role role, std::string_view label) const {
    const AccessNode* n = tree().find(role, label);
    if (!n) {
        throw std::runtime_error("no " + std::string(role_name(role)) + " labelled \"" +
                                 std::string(label) + "\" in the accessibility tree");
    }
    return *n;
}

void Harness::click_node(Role role, std::string_view label) { click(get(role, label).bounds.center()); }

}  // namespace quorvant_toolkit
