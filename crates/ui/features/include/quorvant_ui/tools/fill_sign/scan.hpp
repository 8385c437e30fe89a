#pragma once
// A photo of a signed sheet being scanned for the signature pad: the photo, its frame and ink
// sensitivity, and the one worker thread that scans the framed part so that the frame never
// waits. Requests made while a scan runs collapse into one pending request, started as soon as
// the running scan answers. Only the GUI thread touches a draft.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quorvant_core/channel.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/signature_scan.hpp"

namespace quorvant_ui::tools::fill_sign::scan {

using quorvant_engine::signature_scan::Frame;
using quorvant_engine::signature_scan::ScanError;
using quorvant_engine::signature_scan::SignaturePhoto;
using SignatureImage = quorvant_engine::signature_image::SignatureImage;

inline constexpr std::uint32_t kQuickLongest = 900;
inline constexpr std::uint32_t kFinalLongest = 2400;
inline constexpr std::uint8_t kNewSensitivity = 50;
// Within Linux's 15 bytes for a thread name.
inline constexpr std::string_view kThreadName = "signature-scan";
inline constexpr std::string_view kWorkerDied = "the scan stopped unexpectedly";

struct Request {
    Frame frame;
    std::uint8_t sensitivity = kNewSensitivity;  // above 100 acts as 100
    bool final = false;                          // a full scan rather than a quick one
    friend bool operator==(const Request&, const Request&) = default;
};

// What one scan answers: a picture, the scan's error, or the text of a worker that ended
// without answering.
using Outcome = std::variant<SignatureImage, ScanError, std::string>;

// The pad's drag of the frame, in photo pixels.
struct Gesture {
    enum class Mode : std::uint8_t { Resize, Move, New };
    Mode mode = Mode::New;
    std::array<double, 2> anchor{};  // Resize, New: the fixed corner; Move: the grab offset
};

// The number of a new or turned photo; 1 first, then one more each time, across the process.
std::uint64_t next_photo_version();

// The default frame of a photo in which nothing was found: 5/7 of its width and 3/10 of its
// height, centred.
Frame default_frame(std::uint32_t width, std::uint32_t height);

// The one-message channel between a worker and its draft. The worker's end closes it when the
// worker is done, whether or not it sent; the draft's end closes it when the draft goes away,
// so that a late answer is dropped.
struct Port {
    quorvant_core::Channel<Outcome> channel;
};
class Receiver {
public:
    explicit Receiver(std::shared_ptr<Port> port) : port_(std::move(port)) {}
    ~Receiver() { port_->channel.close(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    // The outcome once it is there; the died text when the worker ended without one.
    std::optional<Outcome> try_take();

private:
    std::shared_ptr<Port> port_;
};

// How scans run: what computes one (the engine's scan unless a test gives another), and what
// starts a thread for a job (false when none could start). Copies share nothing mutable.
struct Runner {
    std::function<quorvant_core::Result<SignatureImage, ScanError>(const SignaturePhoto&, Request)> scan;
    std::function<bool(std::function<void()>)> spawn;
    // The translated nothing-found text.
    std::function<std::string(std::string_view)> translate;
    static Runner standard();
};

struct ScanDraft {
    Request in_flight;
    // Present exactly while a worker runs. Shared so that a pad draft can be copied; the copy
    // that polls first takes the answer.
    std::shared_ptr<Receiver> receiver;
    std::optional<Request> pending;
    std::optional<std::string> message;
    SignaturePhoto photo;
    Frame frame;
    std::uint64_t version = 0;
    std::optional<Gesture> gesture;
    bool settled = false;
    std::uint8_t sensitivity = kNewSensitivity;
    bool slider_dragging = false;  // the pad's sensitivity slider is held
    Runner runner = Runner::standard();

    // A fresh draft: no worker, not settled, sensitivity 50 and a new photo number.
    static ScanDraft make(SignaturePhoto photo, Frame frame, Runner runner = Runner::standard());

    // Asks for a scan of the current frame and sensitivity: started at once when no worker
    // runs (on this thread when no thread starts), else kept as the one pending request.
    // `repaint` is what the worker calls when its answer is there.
    void rescan_in_background(std::optional<SignatureImage>& image, bool final, const std::function<void()>& repaint);
    // Every frame on the GUI thread: never waits. Takes a worker's answer, shows it and starts
    // the pending request.
    void poll(std::optional<SignatureImage>& image, const std::function<void()>& repaint);
    // Starts a worker for `request`; false when its thread could not start.
    bool start(Request request, const std::function<void()>& repaint);
    // The scan of `request` on this thread.
    Outcome run(Request request) const;
    // Shows `outcome` of `request` in the pad draft's image or the message.
    void apply(Request request, Outcome outcome, std::optional<SignatureImage>& image);

    // Turns the photo and frame a quarter, with a fresh photo number, and scans in full.
    void turn(bool counterclockwise, std::optional<SignatureImage>& image, const std::function<void()>& repaint);

    bool running() const { return receiver != nullptr; }
    // Nothing running or queued, no drag, and the picture shown is the full scan of the
    // current frame and sensitivity.
    bool idle() const { return !running() && !pending && !gesture && settled; }
};

}  // namespace quorvant_ui::tools::fill_sign::scan
