#pragma once
// A value built on first use and then kept, safe to fill from several threads. Copies share
// the value built so far; `reset` empties one cell without touching its copies. A move takes
// the value and leaves the cell empty (built again if asked); it cannot throw, so that a vector
// of what holds cells (the history's steps) moves its elements when it grows instead of
// copying them.

#include <memory>
#include <mutex>
#include <utility>

namespace quorvant_engine::doc_state {

template <class T>
class OnceCell {
public:
    OnceCell() = default;
    OnceCell(const OnceCell& other) : value_(other.peek()) {}
    OnceCell& operator=(const OnceCell& other) {
        if (this != &other) {
            auto v = other.peek();
            std::lock_guard lock(mutex_);
            value_ = std::move(v);
        }
        return *this;
    }
    OnceCell(OnceCell&& other) noexcept : value_(other.take()) {}
    OnceCell& operator=(OnceCell&& other) noexcept {
        if (this != &other) {
            auto v = other.take();
            std::lock_guard lock(mutex_);
            value_ = std::move(v);
        }
        return *this;
    }

    // The value, built by `make` (returning T) when the cell is empty. `make` runs under the
    // cell's lock, so it is built once; it must not use this cell.
    template <class F>
    std::shared_ptr<const T> get_or_init(F&& make) const {
        std::lock_guard lock(mutex_);
        if (!value_) value_ = std::make_shared<const T>(std::forward<F>(make)());
        return value_;
    }
    // The value if built, else null.
    std::shared_ptr<const T> peek() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        value_.reset();
    }

private:
    std::shared_ptr<const T> take() noexcept {
        std::lock_guard lock(mutex_);
        return std::move(value_);
    }

    mutable std::mutex mutex_;
    mutable std::shared_ptr<const T> value_;
};

}  // namespace quorvant_engine::doc_state
