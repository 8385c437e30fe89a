#include "quorvant_ui/control/answer.hpp"

namespace quorvant_ui::control {

bool AnswerSender::send(Answer answer) {
    if (!slot_) return false;
    bool taken = false;
    {
        std::lock_guard lock(slot_->mutex);
        if (!slot_->sender_gone) {
            slot_->sender_gone = true;
            taken = !slot_->receiver_gone;
            if (taken) slot_->answer = std::move(answer);
        }
    }
    slot_->cv.notify_all();
    slot_.reset();
    return taken;
}

bool AnswerSender::abandoned() const {
    if (!slot_) return true;
    std::lock_guard lock(slot_->mutex);
    return slot_->receiver_gone;
}

void AnswerSender::drop() noexcept {
    if (!slot_) return;
    {
        std::lock_guard lock(slot_->mutex);
        slot_->sender_gone = true;
    }
    slot_->cv.notify_all();
    slot_.reset();
}

AnswerReceiver::~AnswerReceiver() {
    if (!slot_) return;
    std::lock_guard lock(slot_->mutex);
    slot_->receiver_gone = true;
    // A late answer is not kept.
    slot_->answer.reset();
}

std::optional<Answer> AnswerReceiver::wait_until(std::chrono::steady_clock::time_point deadline) {
    if (!slot_) return std::nullopt;
    std::unique_lock lock(slot_->mutex);
    slot_->cv.wait_until(lock, deadline, [&] { return slot_->sender_gone; });
    if (!slot_->answer) return std::nullopt;
    std::optional<Answer> out = std::move(slot_->answer);
    slot_->answer.reset();
    return out;
}

std::pair<AnswerSender, AnswerReceiver> answer_channel() {
    auto slot = std::make_shared<detail::AnswerSlot>();
    return {AnswerSender(slot), AnswerReceiver(slot)};
}

}  // namespace quorvant_ui::control
