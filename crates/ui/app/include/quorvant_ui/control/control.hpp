#pragma once
// The bridge between the control channel's connection threads and the main thread. A
// connection hands each authenticated request over with ControlClient::send and waits for its
// one answer; once per frame the main thread takes the waiting requests (Control::tick), runs
// them (Control::dispatch) and keeps those whose answer must wait for later passes.
//
// Requests that arrive before the window has been drawn are held for up to 5 s, at most 32.

#include "morvo_ui/capture.hpp"
#include "quorvant_core/channel.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/plugin.hpp"
#include "quorvant_ui/control/answer.hpp"
#include "quorvant_ui/control/host.hpp"
#include "quorvant_ui/control/screenshot.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::platform::open_worker {
class RepaintLink;
}

namespace quorvant_ui::control {

using Clock = std::chrono::steady_clock;
// The driver's clock; tests put a manual one in its place.
using Now = std::function<Clock::time_point()>;

inline constexpr std::chrono::seconds kAgeLimit{5};
inline constexpr std::size_t kHeldLimit = 32;

inline constexpr std::string_view kAppClosed = "the app has closed";
inline constexpr std::string_view kStillStarting =
    "the app was still starting after {} s; the control request was not applied, retry when "
    "the window is drawn";
inline constexpr std::string_view kTooManyHeld =
    "the app is still starting; too many control requests queued";
inline constexpr std::string_view kFinishedStarting =
    "the app finished starting after this control request's {} s deadline; the request was "
    "not applied, retry now that the window is drawn";
inline constexpr std::string_view kNotDrawn =
    "{} did not happen within {} s: the window is not being drawn (it may be hidden, minimized "
    "or covered); bring it to the front and retry";
inline constexpr std::string_view kInputChanged =
    "the document, dialog or focus changed before the input could be applied; nothing was done";

struct ControlRequest {
    AnswerSender reply;
    std::string method;
    Clock::time_point received;
    nlohmann::json params;
};

struct DeferredRequest {
    ControlRequest request;
    Clock::time_point received;
};

// One request's synthetic input, waiting for the input hook.
struct RequestBatches {
    std::uint64_t id = 0;
    std::uint64_t epoch = 0;
    Clock::time_point queued_at;
    bool started = false;
    std::deque<std::vector<quorvant_toolkit::Event>> batches;
    std::vector<quorvant_toolkit::Event> held;
};

// What the driver and the input plugin share, on the main thread, behind one lock.
struct Shared {
    std::optional<std::uint64_t> root;
    std::optional<std::uint64_t> focus;
    std::deque<RequestBatches> queue;
    std::vector<std::uint64_t> discarded;
    std::vector<std::uint64_t> expired;
    std::vector<quorvant_toolkit::Event> flush;
    std::unordered_map<std::uint64_t, quorvant_toolkit::AccessNode> nodes;
    std::uint64_t passes = 0;
    std::uint64_t epoch = 0;
    std::uint64_t next_id = 0;
    bool in_pass = false;
    bool reset_pointer = false;
    bool cancel_gestures = false;
};

// The record under its lock. std::mutex does not remember a holder that failed, so whoever
// catches a failure while holding the lock marks the record poisoned, and later users leave it
// alone.
struct SharedCell {
    std::mutex mutex;
    Shared data;
    bool poisoned = false;
};

// What a method does once handled without an error text.
namespace action {
// Answer at once.
struct Reply {
    nlohmann::json value;
};
// Answer with the value after `passes` more toolkit passes.
struct ReplyAfter {
    nlohmann::json value;
    std::uint64_t passes = 0;
};
// Answer with the value once the queued input requests' `batches` batches have been applied.
struct Input {
    std::vector<std::uint64_t> ids;
    nlohmann::json value;
    std::uint64_t batches = 0;
};
// Capture the window, or the region of it (x0, y0, x1, y1 in points) when one was given.
struct Screenshot {
    bool has_region = false;
    std::array<float, 4> region{};
};
}  // namespace action
using Action = std::variant<action::Reply, action::ReplyAfter, action::Input, action::Screenshot>;

inline constexpr std::string_view kPoisoned = "control state poisoned";
inline constexpr std::string_view kQueueFull =
    "too many synthetic input batches are already queued (limit 512)";
inline constexpr std::uint64_t kBatchLimit = 512;

using Batch = std::vector<quorvant_toolkit::Event>;

namespace pending {
// An answer that waits for later passes.
struct Reply {
    AnswerSender reply;
    std::vector<std::uint64_t> ids;  // the input requests it waits for; none for ReplyAfter
    Clock::time_point received;
    nlohmann::json value;
    std::uint64_t due = 0;  // the pass number at or after which the value is sent
};
// A screenshot on its way: prepared in dispatch, issued by finish_frame once the window has
// been drawn, finished by tick when the image has arrived in its slot.
struct PendingCapture {
    AnswerSender reply;
    Clock::time_point received;
    morvo_ui::capture::CaptureSlot slot;
    std::optional<morvo_ui::capture::Deliver> sink;  // until handed to the toolkit
    screenshot::Geometry geometry;
    std::uint64_t bytes = 0;  // reserved for the window image
    std::optional<screenshot::Region> region;
    std::uint8_t reprepared = 0;
};
}  // namespace pending
using Pending = std::variant<pending::Reply>;

// The client half, copied into the accept thread and every connection thread.
class ControlClient {
public:
    ControlClient(std::shared_ptr<quorvant_core::Channel<ControlRequest>> requests,
                  std::shared_ptr<platform::open_worker::RepaintLink> repaint, Now now);

    // Hands a request to the main thread; the answer arrives on the returned receiver. When
    // the application has gone, the answer is "the app has closed" at once.
    AnswerReceiver send(std::string_view method, nlohmann::json params) const;

private:
    std::shared_ptr<quorvant_core::Channel<ControlRequest>> requests_;
    std::shared_ptr<platform::open_worker::RepaintLink> repaint_;
    Now now_;
};

class Control;
// The methods: an action, or the error text to answer with.
std::expected<Action, std::string> handle(std::string_view method, const nlohmann::json& params,
                                          quorvant_toolkit::Context& ctx, Host& host,
                                          Control& control, Clock::time_point received);

// What runs a request's method; `handle` in the program, tests put their own actions here.
using Handler = std::function<std::expected<Action, std::string>(
    std::string_view method, const nlohmann::json& params, quorvant_toolkit::Context& ctx,
    Host& host, Control& control, Clock::time_point received)>;

namespace plugin {
// Drops queued input older than the age limit (the record is locked by the caller).
void expire_input(Shared& shared, Clock::time_point now);

inline constexpr std::string_view kDebugName = "quorvant-control";

// Injects the queued input, one batch a pass, and keeps a copy of each finished
// accessibility tree for the widget lookups.
class ControlPlugin final : public quorvant_toolkit::Plugin {
public:
    ControlPlugin(std::shared_ptr<SharedCell> shared, Now now)
        : shared_(std::move(shared)), now_(std::move(now)) {}
    std::string_view debug_name() const override { return kDebugName; }
    void input_hook(quorvant_toolkit::Context& ctx, quorvant_toolkit::RawInput& input) override;
    void output_hook(quorvant_toolkit::Context& ctx, const quorvant_toolkit::FullOutput& output,
                     const quorvant_toolkit::AccessTree& tree) override;

private:
    std::shared_ptr<SharedCell> shared_;
    Now now_;
};
}  // namespace plugin

// The frame half, held by the application while the channel is on.
class Control {
public:
    Control(std::shared_ptr<quorvant_core::Channel<ControlRequest>> requests,
            std::shared_ptr<SharedCell> shared,
            std::shared_ptr<platform::open_worker::RepaintLink> repaint, Now now);
    ~Control();
    Control(Control&& other) noexcept = default;
    Control& operator=(Control&& other) noexcept;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Once per frame from the shell's logic step.
    void tick(quorvant_toolkit::Context& ctx, Host& host);
    // Runs one request that tick took.
    void dispatch(quorvant_toolkit::Context& ctx, Host& host, ControlRequest request,
                  Clock::time_point received);
    // Once per frame from the shell's ui step, after the frame's content is laid out.
    void finish_frame(quorvant_toolkit::Context& ctx, Host& host);

    // Completed toolkit passes.
    std::uint64_t passes() const;
    // The input epoch the coming pass starts from.
    void set_epoch(std::uint64_t epoch);

    // The window has been drawn; held requests may run. Goes from false to true once.
    void set_ready() { ready_ = true; }
    bool ready() const { return ready_; }

    // Queues a request's batches behind those waiting; the action answers once they are
    // applied. Fails, queueing nothing, past the batch limit.
    std::expected<Action, std::string> after_input(std::vector<Batch> batches,
                                                   nlohmann::json value,
                                                   Clock::time_point received);
    // The input methods that look widgets up or build many batches.
    std::expected<Action, std::string> click(const nlohmann::json& params,
                                             Clock::time_point received);
    std::expected<Action, std::string> focus(const nlohmann::json& params,
                                             Clock::time_point received);
    std::expected<Action, std::string> drag(const nlohmann::json& params,
                                            Clock::time_point received);

    // Puts another method table in place of `handle`.
    void set_handler(Handler handler) { handler_ = std::move(handler); }

    const std::shared_ptr<SharedCell>& shared() const { return shared_; }
    std::size_t pending_count() const { return pending_.size(); }
    std::size_t deferred_count() const { return deferred_.size(); }
    std::size_t capture_count() const { return captures_.size(); }

private:
    void refuse_late(ControlRequest& request);
    void release() noexcept;
    void prepare_capture(quorvant_toolkit::Context& ctx, Host& host, AnswerSender reply,
                         Clock::time_point received, const action::Screenshot& shot);
    // A new slot for the entry at the new geometry, or the error to answer with. `reserved`
    // is what all entries hold, this one's old bytes included.
    std::optional<std::string> reprepare(quorvant_toolkit::Context& ctx,
                                         pending::PendingCapture& entry,
                                         const screenshot::Geometry& now, std::uint64_t reserved);
    void finish_captures(quorvant_toolkit::Context& ctx, Host& host, Clock::time_point now);

    std::shared_ptr<quorvant_core::Channel<ControlRequest>> requests_;
    std::vector<Pending> pending_;
    std::vector<pending::PendingCapture> captures_;
    std::deque<DeferredRequest> deferred_;
    std::shared_ptr<SharedCell> shared_;
    std::shared_ptr<platform::open_worker::RepaintLink> repaint_;
    Now now_;
    Handler handler_ = handle;
    bool ready_ = false;
    // Reused every frame, so an idle tick allocates nothing.
    std::vector<std::uint64_t> discarded_;
    std::vector<std::uint64_t> expired_;
};

struct Attached {
    Control control;
    ControlClient client;
};
// Creates the shared record and the request channel for the window of `ctx`.
Attached attach(quorvant_toolkit::Context& ctx, Now now = Clock::now);

}  // namespace quorvant_ui::control
