#pragma once
// A list that other threads fill and the frame takes whole under one short lock.

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quorvant_ui::app {

// A push that fails half-way (out of memory) leaves the list marked, and the frame then skips
// it, as it would a list whose lock holder died: its contents can no longer be trusted.
template <class T>
class Inbox {
public:
    void push(T value) {
        std::lock_guard lock(mutex_);
        try {
            items_.push_back(std::move(value));
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }
    // Every item, oldest first, leaving the list empty; none while the list is marked.
    std::optional<std::vector<T>> take() {
        std::lock_guard lock(mutex_);
        if (poisoned_) return std::nullopt;
        std::vector<T> out;
        out.swap(items_);
        return out;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }
    void mark_poisoned() {
        std::lock_guard lock(mutex_);
        poisoned_ = true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> items_;
    bool poisoned_ = false;
};

}  // namespace quorvant_ui::app
