#pragma once
// The one-shot channel that carries a control request's answer from the main thread back to
// the connection thread waiting for it. Each end is held by one side; when the sending end is
// let go of unanswered, the waiting side learns it at once instead of at its time limit.

#include "quorvant_ui/control/host.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorvant_ui::control {

namespace detail {
struct AnswerSlot {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Answer> answer;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

class AnswerSender {
public:
    AnswerSender() = default;
    explicit AnswerSender(std::shared_ptr<detail::AnswerSlot> slot) : slot_(std::move(slot)) {}
    AnswerSender(AnswerSender&&) noexcept = default;
    AnswerSender& operator=(AnswerSender&& other) noexcept {
        if (this != &other) {
            drop();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    AnswerSender(const AnswerSender&) = delete;
    AnswerSender& operator=(const AnswerSender&) = delete;
    ~AnswerSender() { drop(); }

    // Hands the answer over; false when nobody waits for it any more (it is dropped). A sender
    // answers once: later calls change nothing.
    bool send(Answer answer);
    // Whether the waiting side has given up.
    bool abandoned() const;

private:
    void drop() noexcept;
    std::shared_ptr<detail::AnswerSlot> slot_;
};

class AnswerReceiver {
public:
    AnswerReceiver() = default;
    explicit AnswerReceiver(std::shared_ptr<detail::AnswerSlot> slot) : slot_(std::move(slot)) {}
    AnswerReceiver(AnswerReceiver&&) noexcept = default;
    AnswerReceiver& operator=(AnswerReceiver&&) noexcept = default;
    AnswerReceiver(const AnswerReceiver&) = delete;
    AnswerReceiver& operator=(const AnswerReceiver&) = delete;
    ~AnswerReceiver();

    // Waits until the answer arrives, the sender is let go of unanswered, or `deadline`
    // passes; only the first case gives a value.
    std::optional<Answer> wait_until(std::chrono::steady_clock::time_point deadline);

private:
    std::shared_ptr<detail::AnswerSlot> slot_;
};

std::pair<AnswerSender, AnswerReceiver> answer_channel();

}  // namespace quorvant_ui::control
