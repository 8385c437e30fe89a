#pragma once
// The user's stop for the field scripts of an edit applied on a worker: while a StopScripts
// lives on a thread, every script an edit runs on that thread ends once the flag is set, as one
// that ran too long (and so turns the form's scripts off).

#include <atomic>

namespace quorvant_engine::js {

class StopScripts {
public:
    // `flag` must outlive this.
    explicit StopScripts(const std::atomic<bool>* flag);
    ~StopScripts();
    StopScripts(const StopScripts&) = delete;
    StopScripts& operator=(const StopScripts&) = delete;

private:
    const std::atomic<bool>* outer_;
};

// The flag of the innermost StopScripts on the calling thread; none outside one.
const std::atomic<bool>* current_stop();

}  // namespace quorvant_engine::js
