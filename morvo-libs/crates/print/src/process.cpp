/*
 * Runs a command and collects its standard output under a time limit. A detached thread reads the
 * pipe and sends one result through a shared channel, while the caller polls for the child's exit
 * and then waits for that result. Reading has to go on while the child runs, since a child blocked
 * on a full pipe would never exit. The thread owns the pipe's descriptor and shares only the
 * channel with the caller, so it can outlive the call.
 */
#include "morvo_print/process.hpp"

#include <pthread.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fmt/format.h>
#include <memory>
#include <system_error>
#include <thread>

#include "child.hpp"
#include "quorvant_core/channel.hpp"

namespace morvo_print {

namespace {

using Output = quorvant_core::Result<std::string, std::string>;

// The reader keeps the first 4 MiB and drains the rest, so that a command writing without end
// neither fills the memory nor blocks on a full pipe.
Output read_output(int fd) {
    std::string kept;
    char buf[8192];
    for (;;) {
        const std::size_t room = kOutputLimit - kept.size();
        // Never reads more than still fits, so `kept` cannot pass the limit and `room` cannot wrap
        // around. Once it is full, whole buffers are read and thrown away.
        const std::size_t want = room > 0 ? std::min(room, sizeof buf) : sizeof buf;
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(child::os_text(errno));
        // The end comes only when every process holding the writing end has closed it, which can
        // be later than the command's own exit.
        if (n == 0) return kept;
        if (room > 0) kept.append(buf, static_cast<std::size_t>(n));
    }
}

void sleep_10ms() {
    timespec left{0, 10'000'000};
    // nanosleep stores the time remaining in `left`, so a signal neither shortens the pause nor
    // starts it again.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

std::string duration_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms < 1000) return fmt::format("{}ms", ms);
    if (ms % 1000 == 0) return fmt::format("{}s", ms / 1000);
    // 1500 gives "1.500" and then "1.5s"; 1050 gives "1.05s". Whole seconds have returned above,
    // so a nonzero digit always stops the trimming before the point.
    std::string s = fmt::format("{}.{:03}", ms / 1000, ms % 1000);
    while (s.back() == '0') s.pop_back();
    return s + "s";
}

// The limit covers the command's run and the arrival of its output together. Leaving early is
// possible because the reader holds its own reference to the channel.
Output output_within(const Command& command, std::chrono::milliseconds limit) {
    auto started =
        child::spawn(command, child::Stdio::Null, child::Stdio::Pipe, child::Stdio::Null);
    if (!started) return std::unexpected(started.error());
    child::Child c = *started;
    if (c.out < 0) {
        child::kill_and_wait(c.pid);
        return std::unexpected(std::string("the command's output could not be read"));
    }

    // The channel outlives this call when the reader is still draining a killed command's
    // children; the reader sends into it whether or not anyone still listens.
    auto channel = std::make_shared<quorvant_core::Channel<Output>>();
    try {
        // Captures copies only; a reference to a local would dangle once the caller has returned.
        std::thread reader([channel, fd = c.out] {
            ::pthread_setname_np(::pthread_self(), "command output");
            try {
                channel->send(read_output(fd));
            } catch (...) {
                // Ends without a message: the caller reports the output as lost.
            }
            ::close(fd);
            channel->close();
        });
        reader.detach();
    } catch (const std::system_error& e) {
        child::close_fd(c.out);
        child::kill_and_wait(c.pid);
        return std::unexpected(child::os_text(e.code().value()));
    }

    const std::string timeout = "the command did not answer within " + duration_text(limit);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // waitpid has no timeout of its own, so it is asked without blocking about every 10 ms
        // until the deadline.
        const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) break;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            const int e = errno;
            child::kill_and_wait(c.pid);
            return std::unexpected(child::os_text(e));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            child::kill_and_wait(c.pid);
            return std::unexpected(timeout);
        }
        sleep_10ms();
    }

    // A command that exits just before its deadline still gets 100 ms for its last output to
    // arrive; otherwise the rest of the limit applies.
    const auto until = std::max(deadline, std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(100));
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return std::unexpected(timeout);
        // The cast rounds down, so the added millisecond keeps a remainder such as 0.4 ms from
        // becoming a wait of zero and a busy loop.
        auto got = channel->recv_for(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
            std::chrono::milliseconds(1));
        if (got) return std::move(*got);
        if (channel->closed()) return std::unexpected(std::string("the command's output was lost"));
    }
}

}  // namespace morvo_print
