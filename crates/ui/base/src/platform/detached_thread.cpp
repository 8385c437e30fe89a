/*
 * Runs work on detached threads that the program's exit can still wait for. Each thread shares a
 * done flag with wait_at_exit and sets it once the work and what it captured are gone.
 * start_detached returns the reason when no thread could be started, while run_on_thread lets the
 * std::system_error reach its caller.
 */
#include "quorvant_ui/platform/detached_thread.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_render/render_pool.hpp"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace quorvant_ui::platform {

std::optional<std::string> start_detached(std::string_view name, std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread worker([work = std::move(work), done, name = std::string(name)]() mutable {
            // Sets the flag when the thread's body ends. The work itself lives in the closure,
            // which outlives the body, so it has to be cleared by hand before this guard runs.
            struct Done {
                std::shared_ptr<std::atomic<bool>> flag;
                ~Done() { flag->store(true); }
            } guard{done};
            quorvant_core::log::set_thread_name(name);
            pthread_setname_np(pthread_self(), name.c_str());
            work();
            // What the work held goes before the thread counts as done.
            work = nullptr;
        });
        quorvant_render::raster::pool::wait_at_exit(done);
        worker.detach();
        return std::nullopt;
    } catch (const std::system_error& e) {
        return e.code().message();
    }
}

void run_on_thread(std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([work = std::move(work), done]() mutable {
        quorvant_core::log::set_thread_name(std::string(kDocJobThreadName));
        const std::string kernel = quorvant_render::raster::pool::kernel_thread_name(kDocJobThreadName);
        pthread_setname_np(pthread_self(), kernel.c_str());
        work();
        // Destroys the captures before the flag is set; otherwise exit could go on while their
        // destructors still run.
        work = nullptr;
        done->store(true);
    });
    // Jobs read documents with the rasteriser, which must not be torn down under them.
    quorvant_render::raster::pool::wait_at_exit(done);
    worker.detach();
}

}  // namespace quorvant_ui::platform
