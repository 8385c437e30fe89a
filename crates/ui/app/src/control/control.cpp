#include "quorvant_ui/control/control.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace quorvant_ui::control {
namespace {

constexpr const char* kTarget = "quorvant_ui::control";

std::string with_seconds(std::string_view pattern) {
    return fmt::format(fmt::runtime(pattern), kAgeLimit.count());
}

std::string not_drawn() {
    return fmt::format(fmt::runtime(kNotDrawn), "handling the input", kAgeLimit.count());
}

bool holds_any(const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& set) {
    for (auto id : ids) {
        if (std::find(set.begin(), set.end(), id) != set.end()) return true;
    }
    return false;
}

}  // namespace

// ---- the client half ----

ControlClient::ControlClient(std::shared_ptr<quorvant_core::Channel<ControlRequest>> requests,
                             std::shared_ptr<platform::open_worker::RepaintLink> repaint, Now now)
    : requests_(std::move(requests)), repaint_(std::move(repaint)), now_(std::move(now)) {}

AnswerReceiver ControlClient::send(std::string_view method, nlohmann::json params) const {
    auto [reply, answer] = answer_channel();
    if (requests_->closed()) {
        reply.send(std::unexpected(std::string(kAppClosed)));
        return std::move(answer);
    }
    // Should the application go between the look and the hand-over, the request is dropped
    // with its sender, and the waiting side hears at once that nobody will answer.
    requests_->send(ControlRequest{std::move(reply), std::string(method), now_(),
                                   std::move(params)});
    if (repaint_) repaint_->request_repaint();
    return std::move(answer);
}

// ---- the frame half ----

Control::Control(std::shared_ptr<quorvant_core::Channel<ControlRequest>> requests,
                 std::shared_ptr<SharedCell> shared,
                 std::shared_ptr<platform::open_worker::RepaintLink> repaint, Now now)
    : requests_(std::move(requests)),
      shared_(std::move(shared)),
      repaint_(std::move(repaint)),
      now_(std::move(now)) {
    discarded_.reserve(8);
    expired_.reserve(8);
}

Control::~Control() { release(); }

void Control::release() noexcept {
    if (requests_) {
        // Later requests hear "the app has closed"; those already handed over are let go of,
        // so their connections hear at once that no answer comes.
        requests_->close();
        while (requests_->try_recv()) {
        }
    }
    if (repaint_) repaint_->set(nullptr);
    // An image delivered after this is dropped; the waiting connections hear that no answer
    // comes.
    for (auto& c : captures_) morvo_ui::capture::close(c.slot.shared());
    captures_.clear();
    requests_.reset();
    repaint_.reset();
}

Control& Control::operator=(Control&& other) noexcept {
    if (this != &other) {
        release();
        requests_ = std::move(other.requests_);
        pending_ = std::move(other.pending_);
        captures_ = std::move(other.captures_);
        deferred_ = std::move(other.deferred_);
        shared_ = std::move(other.shared_);
        repaint_ = std::move(other.repaint_);
        now_ = std::move(other.now_);
        handler_ = std::move(other.handler_);
        ready_ = other.ready_;
        discarded_ = std::move(other.discarded_);
        expired_ = std::move(other.expired_);
    }
    return *this;
}

std::uint64_t Control::passes() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->data.passes;
}

void Control::set_epoch(std::uint64_t epoch) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->poisoned) shared_->data.epoch = epoch;
}

void Control::tick(quorvant_toolkit::Context& ctx, Host& host) {
    // 1, 2.
    set_epoch(host.input_epoch());
    const Clock::time_point now = now_();
    // 3. What the plugin left for this frame.
    discarded_.clear();
    expired_.clear();
    bool in_pass = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->poisoned) {
            try {
                Shared& s = shared_->data;
                if (!s.in_pass) plugin::expire_input(s, now);
                if (s.cancel_gestures) {
                    s.cancel_gestures = false;
                    host.cancel_pointer_gestures();
                }
                discarded_.swap(s.discarded);
                expired_.swap(s.expired);
                in_pass = s.in_pass;
            } catch (const std::exception& e) {
                shared_->poisoned = true;
                QV_LOG_ERROR(kTarget, "control state poisoned: {}", e.what());
            } catch (...) {
                shared_->poisoned = true;
                QV_LOG_ERROR(kTarget, "control state poisoned");
            }
        }
    }
    if (!expired_.empty()) ctx.request_repaint();
    // 4, 5. Pending answers, in order; those that still wait keep their order.
    const std::uint64_t done = passes();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        auto& entry = std::get<pending::Reply>(pending_[i]);
        std::optional<Answer> answer;
        if (!entry.ids.empty()) {
            if (holds_any(entry.ids, expired_)) {
                answer = std::unexpected(not_drawn());
            } else if (holds_any(entry.ids, discarded_)) {
                answer = std::unexpected(std::string(kInputChanged));
            }
        }
        if (!answer) {
            if (done < entry.due) {
                if (!in_pass && now - entry.received > kAgeLimit) {
                    answer = std::unexpected(not_drawn());
                }
            } else {
                answer = std::move(entry.value);
            }
        }
        if (answer) {
            entry.reply.send(std::move(*answer));
        } else {
            if (kept != i) pending_[kept] = std::move(pending_[i]);
            ++kept;
        }
    }
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(kept), pending_.end());
    finish_captures(ctx, host, now);
    // 6. Requests held while the window was not drawn yet.
    if (ready_) {
        while (!deferred_.empty()) {
            DeferredRequest held = std::move(deferred_.front());
            deferred_.pop_front();
            if (now - held.received <= kAgeLimit) {
                dispatch(ctx, host, std::move(held.request), held.received);
            } else {
                held.request.reply.send(std::unexpected(with_seconds(kFinishedStarting)));
            }
        }
    } else {
        while (!deferred_.empty() && now - deferred_.front().received > kAgeLimit) {
            deferred_.front().request.reply.send(std::unexpected(with_seconds(kStillStarting)));
            deferred_.pop_front();
        }
    }
    // 7. What the connections handed over since the last frame.
    while (auto request = requests_->try_recv()) {
        const Clock::time_point received = request->received;
        if (now - received > kAgeLimit) {
            refuse_late(*request);
        } else if (ready_) {
            dispatch(ctx, host, std::move(*request), received);
        } else if (deferred_.size() >= kHeldLimit) {
            request->reply.send(std::unexpected(std::string(kTooManyHeld)));
        } else {
            deferred_.push_back(DeferredRequest{std::move(*request), received});
        }
    }
    // 8. Work in hand keeps the frames coming without user input.
    if (!deferred_.empty() || !pending_.empty() || !captures_.empty()) ctx.request_repaint();
}

void Control::refuse_late(ControlRequest& request) {
    request.reply.send(
        std::unexpected(with_seconds(ready_ ? kFinishedStarting : kStillStarting)));
}

void Control::dispatch(quorvant_toolkit::Context& ctx, Host& host, ControlRequest request,
                       Clock::time_point received) {
    // Only the method: params may hold a typed password.
    QV_LOG_DEBUG(kTarget, "control request {}", nlohmann::json(request.method).dump(
                                                    -1, ' ', true,
                                                    nlohmann::json::error_handler_t::replace));
    std::expected<Action, std::string> result;
    try {
        result = handler_(request.method, request.params, ctx, host, *this, received);
    } catch (const std::exception& e) {
        // The request's sender goes with it: its connection hears at once that no answer
        // comes.
        QV_LOG_ERROR(kTarget, "control request failed: {}", e.what());
        return;
    }
    if (!result) {
        request.reply.send(std::unexpected(std::move(result.error())));
        return;
    }
    std::visit(
        [&](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::Reply>) {
                request.reply.send(std::move(a.value));
            } else if constexpr (std::is_same_v<A, action::ReplyAfter>) {
                pending_.push_back(pending::Reply{std::move(request.reply), {}, received,
                                                  std::move(a.value), passes() + a.passes});
            } else if constexpr (std::is_same_v<A, action::Input>) {
                pending_.push_back(pending::Reply{std::move(request.reply), std::move(a.ids),
                                                  received, std::move(a.value),
                                                  passes() + a.batches + 1});
            } else {
                prepare_capture(ctx, host, std::move(request.reply), received, a);
            }
        },
        *result);
}

// ---- screenshots ----

namespace {

namespace shot = screenshot;

std::string shot_text(std::string_view pattern, auto... args) {
    return fmt::format(fmt::runtime(pattern), args...);
}

std::string shot_not_drawn() {
    return fmt::format(fmt::runtime(kNotDrawn), "the screenshot", kAgeLimit.count());
}

std::uint64_t reserved_bytes(const std::vector<pending::PendingCapture>& captures) {
    std::uint64_t sum = 0;
    for (const auto& c : captures) {
        if (__builtin_add_overflow(sum, c.bytes, &sum)) return UINT64_MAX;
    }
    return sum;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

void answer_capture(pending::PendingCapture& entry, Answer answer) {
    morvo_ui::capture::close(entry.slot.shared());
    entry.reply.send(std::move(answer));
}

}  // namespace

void Control::prepare_capture(quorvant_toolkit::Context& ctx, Host& host, AnswerSender reply,
                              Clock::time_point received, const action::Screenshot& a) {
    auto refuse = [&](std::string text) { reply.send(std::unexpected(std::move(text))); };
    if (captures_.size() >= shot::kCaptureLimit) {
        return refuse(shot_text(shot::kTooMany, shot::kCaptureLimit));
    }
    const auto geometry = shot::Geometry::current(ctx, host.capture_epoch());
    const auto bytes = shot::image_bytes(geometry);
    if (!bytes) return refuse(std::string(shot::kNoSize));
    std::optional<shot::Region> region;
    if (a.has_region) region = a.region;
    if (region && !shot::lies_inside(*region, geometry.width, geometry.height)) {
        return refuse(std::string(shot::kRegionOutside));
    }
    if (*bytes > shot::kImageLimit) {
        return refuse(shot_text(shot::kOverImage, *bytes, shot::kImageLimit));
    }
    std::uint64_t total = 0;
    if (__builtin_add_overflow(reserved_bytes(captures_), *bytes, &total) ||
        total > shot::kTotalLimit) {
        return refuse(shot_text(shot::kOverTotal, shot::kTotalLimit));
    }
    auto [slot, sink] = morvo_ui::capture::CaptureSlot::create(ctx, shot::kImageLimit);
    captures_.push_back(pending::PendingCapture{std::move(reply), received, std::move(slot),
                                                std::move(sink), geometry, *bytes, region, 0});
}

std::optional<std::string> Control::reprepare(quorvant_toolkit::Context& ctx,
                                              pending::PendingCapture& entry,
                                              const shot::Geometry& now, std::uint64_t reserved) {
    if (entry.region && !shot::lies_inside(*entry.region, now.width, now.height)) {
        return std::string(shot::kRegionOutside);
    }
    const auto bytes = shot::image_bytes(now);
    if (!bytes) return std::string(shot::kNoSize);
    std::uint64_t total = 0;
    if (*bytes > shot::kImageLimit ||
        __builtin_add_overflow(saturating_sub(reserved, entry.bytes), *bytes, &total) ||
        total > shot::kTotalLimit) {
        return std::string(shot::kNoLongerFits);
    }
    morvo_ui::capture::close(entry.slot.shared());
    auto [slot, sink] = morvo_ui::capture::CaptureSlot::create(ctx, shot::kImageLimit);
    entry.slot = std::move(slot);
    entry.sink = std::move(sink);
    entry.geometry = now;
    entry.bytes = *bytes;
    ++entry.reprepared;
    return std::nullopt;
}

void Control::finish_frame(quorvant_toolkit::Context& ctx, Host& host) {
    // Every pass of the toolkit is final, so a drawn window's pass is always the one captured.
    if (!ready_ || captures_.empty()) return;
    const auto geometry = shot::Geometry::current(ctx, host.capture_epoch());
    std::uint64_t reserved = reserved_bytes(captures_);
    const Clock::time_point now = now_();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < captures_.size(); ++i) {
        auto& entry = captures_[i];
        std::optional<std::string> error;
        if (entry.sink) {
            if (now - entry.received > kAgeLimit) {
                error = shot_not_drawn();
            } else if (geometry.epoch != entry.geometry.epoch) {
                error = std::string(shot::kChangedBeforeIssue);
            } else if (!geometry.same_size(entry.geometry)) {
                if (entry.reprepared != 0) {
                    error = std::string(shot::kResizedBeforeIssue);
                } else {
                    const std::uint64_t old = entry.bytes;
                    error = reprepare(ctx, entry, geometry, reserved);
                    if (!error) reserved = saturating_sub(reserved, old) + entry.bytes;
                }
            }
            if (!error) {
                ctx.send_command(quorvant_toolkit::WindowCommand::screenshot(std::move(*entry.sink)));
                entry.sink.reset();
            }
        }
        if (error) {
            reserved = saturating_sub(reserved, entry.bytes);
            answer_capture(entry, std::unexpected(std::move(*error)));
        } else {
            if (kept != i) captures_[kept] = std::move(captures_[i]);
            ++kept;
        }
    }
    captures_.erase(captures_.begin() + static_cast<std::ptrdiff_t>(kept), captures_.end());
}

void Control::finish_captures(quorvant_toolkit::Context& ctx, Host& host, Clock::time_point now) {
    if (captures_.empty()) return;
    const auto geometry = shot::Geometry::current(ctx, host.capture_epoch());
    std::uint64_t reserved = reserved_bytes(captures_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < captures_.size(); ++i) {
        auto& entry = captures_[i];
        std::optional<Answer> answer;
        if (now - entry.received > kAgeLimit) {
            answer = std::unexpected(shot_not_drawn());
        } else if (auto state = entry.slot.take()) {
            if (const auto* e = std::get_if<morvo_ui::capture::CaptureError>(&*state)) {
                answer = std::unexpected(shot_text(shot::kCaptureFailed, e->message()));
            } else {
                const auto& image = std::get<std::shared_ptr<const morvo_ui::capture::RgbaImage>>(*state);
                if (geometry.epoch != entry.geometry.epoch) {
                    answer = std::unexpected(std::string(shot::kChangedWhileCapturing));
                } else if (!geometry.same_size(entry.geometry)) {
                    if (entry.reprepared != 0) {
                        answer = std::unexpected(std::string(shot::kResizedWhileCapturing));
                    } else {
                        const std::uint64_t old = entry.bytes;
                        if (auto error = reprepare(ctx, entry, geometry, reserved)) {
                            answer = std::unexpected(std::move(*error));
                        } else {
                            reserved = saturating_sub(reserved, old) + entry.bytes;
                        }
                    }
                } else {
                    auto png = shot::screenshot_png(*image, entry.geometry, entry.region);
                    if (png) {
                        answer = std::move(*png);
                    } else {
                        answer = std::unexpected(std::move(png.error()));
                    }
                }
            }
        }
        if (answer) {
            reserved = saturating_sub(reserved, entry.bytes);
            answer_capture(entry, std::move(*answer));
        } else {
            if (kept != i) captures_[kept] = std::move(captures_[i]);
            ++kept;
        }
    }
    captures_.erase(captures_.begin() + static_cast<std::ptrdiff_t>(kept), captures_.end());
}

// ---- attach ----

Attached attach(quorvant_toolkit::Context& ctx, Now now) {
    auto shared = std::make_shared<SharedCell>();
    auto requests = std::make_shared<quorvant_core::Channel<ControlRequest>>();
    auto repaint = std::make_shared<platform::open_worker::RepaintLink>();
    repaint->set(&ctx);
    ctx.add_plugin(std::make_shared<plugin::ControlPlugin>(shared, now));
    return Attached{Control(requests, std::move(shared), repaint, now),
                    ControlClient(requests, repaint, std::move(now))};
}

// ---- input expiry ----

namespace plugin {

void expire_input(Shared& shared, Clock::time_point now) {
    auto stale = [&](const RequestBatches& r) {
        return now >= r.queued_at && now - r.queued_at > kAgeLimit;
    };
    if (std::none_of(shared.queue.begin(), shared.queue.end(), stale)) return;
    std::deque<RequestBatches> kept;
    for (auto& r : shared.queue) {
        if (!stale(r)) {
            kept.push_back(std::move(r));
            continue;
        }
        shared.expired.push_back(r.id);
        for (auto& e : r.held) {
            // A held button is never let go at a stale position: the pointer state is reset
            // and the gesture it was running cancelled instead.
            if (const auto* b = std::get_if<quorvant_toolkit::event::PointerButtonChanged>(&e);
                b && !b->pressed) {
                shared.reset_pointer = true;
                shared.cancel_gestures = true;
            } else {
                shared.flush.push_back(std::move(e));
            }
        }
    }
    shared.queue = std::move(kept);
}

namespace {

namespace tk = quorvant_toolkit;

template <class E>
bool holds(const std::vector<tk::Event>& held, auto&& match) {
    return std::any_of(held.begin(), held.end(), [&](const tk::Event& e) {
        const E* x = std::get_if<E>(&e);
        return x && match(*x);
    });
}

template <class E>
void drop(std::vector<tk::Event>& held, auto&& match) {
    std::erase_if(held, [&](const tk::Event& e) {
        const E* x = std::get_if<E>(&e);
        return x && match(*x);
    });
}

// What must be let go of should the request end before its own releases arrive.
void track(std::vector<tk::Event>& held, const tk::Event& e) {
    using tk::event::KeyChanged;
    using tk::event::PointerButtonChanged;
    if (const auto* k = std::get_if<KeyChanged>(&e)) {
        const auto same = [&](const KeyChanged& h) { return h.key == k->key; };
        if (k->pressed) {
            if (!holds<KeyChanged>(held, [&](const KeyChanged& h) { return same(h) && !h.pressed; })) {
                held.push_back(KeyChanged{k->key, std::nullopt, false, false, {}});
            }
        } else {
            drop<KeyChanged>(held, same);
        }
    } else if (const auto* b = std::get_if<PointerButtonChanged>(&e)) {
        const auto same = [&](const PointerButtonChanged& h) { return h.button == b->button; };
        if (b->pressed) {
            if (!holds<PointerButtonChanged>(
                    held, [&](const PointerButtonChanged& h) { return same(h) && !h.pressed; })) {
                held.push_back(PointerButtonChanged{b->pos, b->button, false, {}});
            }
        } else {
            drop<PointerButtonChanged>(held, same);
        }
    } else if (const auto* m = std::get_if<tk::event::Modifiers>(&e)) {
        const auto cleared = [](const tk::event::Modifiers& h) { return !h.held.any(); };
        if (m->held.any()) {
            if (!holds<tk::event::Modifiers>(held, cleared)) {
                held.push_back(tk::event::Modifiers{tk::Modifiers::none()});
            }
        } else {
            drop<tk::event::Modifiers>(held, [](const tk::event::Modifiers&) { return true; });
        }
    }
}

// The channel's points are those of the accessibility tree; the pass divides the shell's
// positions by the interface scale, so they go in multiplied by it.
tk::Event scaled(tk::Event e, float zoom) {
    if (zoom == 1) return e;
    if (auto* m = std::get_if<tk::event::PointerMoved>(&e)) m->pos = m->pos * zoom;
    if (auto* b = std::get_if<tk::event::PointerButtonChanged>(&e)) b->pos = b->pos * zoom;
    return e;
}

}  // namespace

void ControlPlugin::input_hook(tk::Context& ctx, tk::RawInput& input) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->poisoned) return;
    try {
        Shared& s = shared_->data;
        expire_input(s, now_());
        if (s.reset_pointer) {
            s.reset_pointer = false;
            ctx.reset_pointer();
        }
        for (auto& e : s.flush) input.events.push_back(std::move(e));
        s.flush.clear();
        s.in_pass = true;
        if (s.queue.empty()) return;
        RequestBatches& r = s.queue.front();
        if (!r.started && r.epoch != s.epoch) {
            // Aimed at a window that has changed since: nothing of it lands.
            s.discarded.push_back(r.id);
            s.queue.pop_front();
            if (!s.queue.empty()) ctx.request_repaint();
            return;
        }
        r.started = true;
        Batch batch;
        if (!r.batches.empty()) {
            batch = std::move(r.batches.front());
            r.batches.pop_front();
            for (const auto& e : batch) track(r.held, e);
        }
        if (r.batches.empty()) s.queue.pop_front();
        const float zoom = ctx.zoom_factor();
        for (auto& e : batch) input.events.push_back(scaled(std::move(e), zoom));
        if (!s.queue.empty()) ctx.request_repaint();
    } catch (const std::exception& e) {
        shared_->poisoned = true;
        QV_LOG_ERROR(kTarget, "control state poisoned: {}", e.what());
    }
}

void ControlPlugin::output_hook(tk::Context&, const tk::FullOutput&, const tk::AccessTree& tree) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->poisoned) return;
    try {
        Shared& s = shared_->data;
        s.in_pass = false;
        // Every pass of the toolkit is final.
        ++s.passes;
        // Nodes kept from the last pass are assigned over, so their texts keep their buffers.
        std::erase_if(s.nodes, [&](const auto& kv) { return !tree.get(tk::Id::from_value(kv.first)); });
        s.focus.reset();
        for (const tk::AccessNode& n : tree.nodes()) {
            s.nodes[n.id.value()] = n;
            if (n.focused) s.focus = n.id.value();
        }
        const tk::AccessNode* root = tree.root();
        s.root = root ? std::optional<std::uint64_t>(root->id.value()) : std::nullopt;
    } catch (const std::exception& e) {
        shared_->poisoned = true;
        QV_LOG_ERROR(kTarget, "control state poisoned: {}", e.what());
    }
}

}  // namespace plugin

}  // namespace quorvant_ui::control
