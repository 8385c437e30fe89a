#include "loop.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <algorithm>
#include <variant>

namespace quorvant_toolkit {

Loop::Loop(Context& ctx, App& app, LoopIo& io, Store* store, std::function<double()> clock)
    : ctx_(ctx), app_(app), io_(io), store_(store), clock_(std::move(clock)) {
    last_save_ = clock_();
}

namespace {

// A Tab moves the keyboard focus once a pass: the widget it leaves and the one it reaches see
// the keys of one pass each. Keys that reached the window together across two Tabs (a busy
// machine, a fast typist) would all go to the first, and the second Tab would be lost; from a
// frame's second Tab press on, the events wait in `held` for the next pass.
void hold_after_second_tab(std::vector<Event>& events, std::vector<Event>& held) {
    int tabs = 0;
    const auto at = std::ranges::find_if(events, [&](const Event& e) {
        const auto* k = std::get_if<event::KeyChanged>(&e);
        return k && k->pressed && k->key == Key::Tab && ++tabs == 2;
    });
    if (at == events.end()) return;
    held.insert(held.end(), std::make_move_iterator(at), std::make_move_iterator(events.end()));
    events.erase(at, events.end());
}

}  // namespace

bool blank_first_pass(bool presented_before, const FullOutput& out) {
    if (presented_before || !out.primitives.batches.empty() || !out.primitives.indices.empty())
        return false;
    if (!out.repaint_after || out.repaint_after->count() != 0) return false;
    return std::ranges::none_of(out.platform.commands, [](const WindowCommand& c) {
        return c.kind == WindowCommand::Kind::Screenshot;
    });
}

void Loop::first_pass() {
    RawInput raw;
    io_.collect(raw);
    hold_after_second_tab(raw.events, held_);
    pass(std::move(raw));
}

bool Loop::iterate() {
    if (io_.should_quit()) return false;
    auto due = [&] {
        auto d = ctx_.next_repaint_deadline();
        return d && *d <= clock_();
    };
    if (held_.empty() && !io_.has_pending() && !due()) io_.wait(ctx_.next_repaint_deadline());
    RawInput raw;
    bool input = io_.collect(raw);
    if (!held_.empty()) {
        // What waited from the last pass came first.
        raw.events.insert(raw.events.begin(), std::make_move_iterator(held_.begin()),
                          std::make_move_iterator(held_.end()));
        held_.clear();
        input = true;
    }
    hold_after_second_tab(raw.events, held_);
    if (io_.should_quit()) return false;
    if (input || due()) pass(std::move(raw));
    return !io_.should_quit();
}

namespace {

// Whether the input may change state after the widgets that show it were drawn: a click, a
// key, typed text, a clipboard or access action. The pointer's motion, the wheel and the
// window's focus are drawn in the pass that takes them.
bool acts(const std::vector<Event>& events) {
    return std::ranges::any_of(events, [](const Event& e) {
        return std::holds_alternative<event::PointerButtonChanged>(e) ||
               std::holds_alternative<event::KeyChanged>(e) ||
               std::holds_alternative<event::Text>(e) || std::holds_alternative<event::Ime>(e) ||
               std::holds_alternative<event::Copy>(e) || std::holds_alternative<event::Cut>(e) ||
               std::holds_alternative<event::Paste>(e) || std::holds_alternative<event::Access>(e);
    });
}

}  // namespace

void Loop::pass(RawInput raw) {
    raw.time = clock_();
    const double start = raw.time;
    // A click or key often changes what the window shows after the pass drew it: a dialog's
    // next step, a closed menu, a tab opened. One more pass draws that at once instead of at
    // the next input, which may be seconds away.
    const bool settle = acts(raw.events) || !raw.dropped_files.empty();
    io_.before_pass(ctx_);
    app_.raw_input_hook(ctx_, raw);
    ctx_.begin_pass(std::move(raw));
    app_.logic(ctx_);
    app_.ui(ctx_.root_ui());
    FullOutput out = ctx_.end_pass();
    ++passes_;
    if (settle) ctx_.request_repaint();
    io_.present(ctx_, out);
    ctx_.recycle(std::move(out.primitives));
    // The frame-time log: each pass from its start to the picture handed to the screen
    // (textures uploaded and the buffers swapped), for measuring a window without a profiler.
    QV_LOG_DEBUG("quorvant_toolkit::frame", "pass {} took {:.1f} ms", passes_,
                 (clock_() - start) * 1000.0);
    if (store_ && clock_() - last_save_ >= static_cast<double>(app_.auto_save_interval().count())) {
        // The file is written on a worker: the frame only gathers what changed.
        save(true);
    }
}

void Loop::save(bool in_background) {
    last_save_ = clock_();
    if (!store_) return;
    if (auto w = io_.window_record()) store_->set("window", std::move(*w));
    app_.save(*store_);
    if (app_.persist_memory()) store_->set("memory", ctx_.memory().serialize_persisted());
    if (in_background) {
        store_->flush_in_background();
        return;
    }
    if (auto r = store_->flush(); !r) {
        quorvant_core::log::write(quorvant_core::log::Level::Warn, "quorvant_toolkit::shell",
                                  r.error().message());
    }
}

}  // namespace quorvant_toolkit
