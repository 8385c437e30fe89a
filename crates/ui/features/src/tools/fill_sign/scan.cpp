// The scan draft's worker protocol: at most one worker per draft, requests made meanwhile
// collapsed into one pending request, and the GUI thread only ever trying to receive.

#include "quorvant_ui/tools/fill_sign/scan.hpp"

#include <atomic>

#include "quorvant_core/log.hpp"
#include "quorvant_ui/platform/detached_thread.hpp"

namespace quorvant_ui::tools::fill_sign::scan {

namespace {

constexpr const char* kTarget = "signature-scan";

// Closes the channel when the worker's job ends however it ends, so that a job that never
// sent reads as a worker that died.
struct SendEnd {
    explicit SendEnd(std::shared_ptr<Port> p) : port(std::move(p)) {}
    SendEnd(const SendEnd&) = delete;
    SendEnd& operator=(const SendEnd&) = delete;
    ~SendEnd() { port->channel.close(); }
    std::shared_ptr<Port> port;
};

bool spawn_thread(std::function<void()> job) {
    // Quitting waits, a bounded time, for a scan still running.
    if (auto error = platform::start_detached(kThreadName, std::move(job))) {
        QV_LOG_WARN(kTarget, "couldn't start the scan thread: {}", *error);
        return false;
    }
    return true;
}

}  // namespace

std::uint64_t next_photo_version() {
    static std::atomic<std::uint64_t> NEXT{1};
    return NEXT.fetch_add(1);
}

Frame default_frame(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t w = width, h = height;
    const std::uint32_t fw = 5 * w < 7 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(w, 1), 5 * w / 7));
    const std::uint32_t fh = 3 * h < 10 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(h, 1), 3 * h / 10));
    const std::uint32_t x = static_cast<std::uint32_t>(std::min<std::uint64_t>(w > fw ? w - fw : 0, w / 7));
    const std::uint32_t y = static_cast<std::uint32_t>(std::min<std::uint64_t>(h > fh ? h - fh : 0, 7 * h / 20));
    return {x, y, fw, fh};
}

std::optional<Outcome> Receiver::try_take() {
    if (auto got = port_->channel.try_recv()) return got;
    if (port_->channel.closed()) return Outcome{std::string(kWorkerDied)};
    return std::nullopt;
}

Runner Runner::standard() {
    Runner r;
    r.scan = [](const SignaturePhoto& photo, Request q) {
        return photo.scan(q.frame, q.sensitivity, q.final ? kFinalLongest : kQuickLongest);
    };
    r.spawn = &spawn_thread;
    r.translate = [](std::string_view s) { return std::string(s); };
    return r;
}

ScanDraft ScanDraft::make(SignaturePhoto photo, Frame frame, Runner runner) {
    ScanDraft d{Request{}, nullptr, std::nullopt, std::nullopt, std::move(photo), frame, next_photo_version(),
                std::nullopt, false, kNewSensitivity, false, std::move(runner)};
    d.frame = d.photo.clamp(frame);
    return d;
}

void ScanDraft::rescan_in_background(std::optional<SignatureImage>& image, bool final,
                                     const std::function<void()>& repaint) {
    settled = false;
    const Request request{frame, sensitivity, final};
    if (running()) {
        pending = request;
        return;
    }
    if (!start(request, repaint)) {
        receiver.reset();
        pending.reset();
        apply(request, run(request), image);
    }
}

bool ScanDraft::start(Request request, const std::function<void()>& repaint) {
    auto port = std::make_shared<Port>();
    // The worker holds the photo it was given, its own copy of the request and the scan
    // function, and the sending end; nothing of the draft.
    auto job = [photo = photo, request, scan = runner.scan, send = std::make_shared<SendEnd>(port), repaint]() {
        Outcome outcome = std::string(kWorkerDied);
        try {
            auto r = scan(photo, request);
            outcome = r ? Outcome{std::move(*r)} : Outcome{std::move(r.error())};
        } catch (const std::exception& e) {
            QV_LOG_WARN(kTarget, "the scan failed: {}", e.what());
            return;  // the closed channel tells the draft
        } catch (...) {
            return;
        }
        // Ignored when the draft is gone and closed its end.
        (void)send->port->channel.send(std::move(outcome));
        send->port->channel.close();
        if (repaint) repaint();
    };
    if (!runner.spawn || !runner.spawn(std::move(job))) return false;
    in_flight = request;
    receiver = std::make_shared<Receiver>(std::move(port));
    return true;
}

Outcome ScanDraft::run(Request request) const {
    auto r = runner.scan(photo, Request{frame, sensitivity, request.final});
    if (r) return std::move(*r);
    return std::move(r.error());
}

void ScanDraft::apply(Request request, Outcome outcome, std::optional<SignatureImage>& image) {
    settled = request.final && request.frame == frame && request.sensitivity == sensitivity;
    if (auto* picture = std::get_if<SignatureImage>(&outcome)) {
        image = std::move(*picture);
        message.reset();
        return;
    }
    image.reset();
    if (auto* e = std::get_if<ScanError>(&outcome)) {
        message = e->kind == ScanError::Kind::NothingFound ? runner.translate(e->message()) : e->message();
    } else {
        message = std::get<std::string>(outcome);
    }
}

void ScanDraft::poll(std::optional<SignatureImage>& image, const std::function<void()>& repaint) {
    if (!receiver) return;
    auto outcome = receiver->try_take();
    if (!outcome) return;
    receiver.reset();
    const auto next = std::exchange(pending, std::nullopt);
    if (!next) {
        apply(in_flight, std::move(*outcome), image);
        return;
    }
    // A newer request waits: this answer is only a preview.
    Request shown = in_flight;
    shown.final = false;
    apply(shown, std::move(*outcome), image);
    if (!start(*next, repaint)) {
        const Request now{frame, sensitivity, next->final};
        apply(now, run(now), image);
    }
}

void ScanDraft::turn(bool counterclockwise, std::optional<SignatureImage>& image, const std::function<void()>& repaint) {
    frame = photo.turn(counterclockwise, frame);
    version = next_photo_version();
    rescan_in_background(image, true, repaint);
}

}  // namespace quorvant_ui::tools::fill_sign::scan
