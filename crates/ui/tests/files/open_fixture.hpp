#pragma once
// The application with the real open worker, and a prepare step the test can hold.

#include "app/app_fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace files_test {

using namespace app_test;

// Holds the worker inside its prepare step until released; counts and records the calls.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;   // prepares wait while closed
    int entered = 0;
    std::vector<std::optional<std::string>> passwords;
    bool throw_next = false;

    // The prepare step; it keeps the gate alive, since the worker thread may outlive the test.
    static quorvant_ui::platform::open_worker::Prepare prepare(std::shared_ptr<Gate> self) {
        return [self](const quorvant_engine::open::OpenContext& c, std::string name,
                      std::optional<std::string> path, Bytes bytes,
                      std::optional<std::string> password) {
            bool fail = false;
            {
                std::unique_lock lock(self->m);
                ++self->entered;
                self->passwords.push_back(password);
                self->cv.notify_all();
                self->cv.wait(lock, [&] { return !self->closed; });
                fail = std::exchange(self->throw_next, false);
            }
            if (fail) throw std::runtime_error("boom");
            return c.prepare_open(std::move(name), std::move(path), std::move(bytes),
                                  std::move(password));
        };
    }
    void close() {
        std::lock_guard lock(m);
        closed = true;
    }
    void open() {
        {
            std::lock_guard lock(m);
            closed = false;
        }
        cv.notify_all();
    }
    bool wait_entered(int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return entered >= n; });
    }
};

// Steps frames until `done` holds (at most ~20 s).
inline bool pump(Fixture& f, const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
        if (done()) return true;
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Encrypts `in` with qpdf (AES-256); an empty user password opens without asking.
inline std::string encrypt(const quorvant_testkit::TempDir& dir, const std::string& in,
                           const std::string& out, const std::string& user,
                           const std::string& owner, bool restrict = false) {
    std::vector<std::string> argv{"qpdf", "--encrypt", user, owner, "256"};
    if (restrict) {
        argv.push_back("--print=none");
        argv.push_back("--modify=none");
        argv.push_back("--extract=n");
    }
    argv.push_back("--");
    argv.push_back(dir.file(in));
    argv.push_back(dir.file(out));
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return dir.file(out);
}

}  // namespace files_test
