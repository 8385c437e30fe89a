/*
 * Hands an address to xdg-open through a replaceable start function and keeps every non-zero
 * status until its window collects it. A start function may report back on another thread, so the
 * slot holding it and the list of statuses share one mutex. A kept status is followed by a repaint
 * request, which gives the window a frame in which to call take. Entries are told apart by the
 * address of the window's repaint link, so one list can serve several windows.
 */
#include "link_opener.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace quorvant_ui::app::link_opener {
namespace {

constexpr const char* kLinkOpenerLog = "quorvant_ui::links";
// Statuses no window takes (its window closed first) are dropped past this many.
constexpr std::size_t kMaxKept = 64;

struct Kept {
    // Compared by address and not dereferenced here, so an entry may outlast the link it names.
    const platform::open_worker::RepaintLink* link;
    int status;
};

std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::vector<Kept>& kept() {
    static std::vector<Kept> list;
    return list;
}

void start_on_thread(std::string address, std::function<void(int)> finished) {
    // finished is copied, not moved, because the catch below still calls it after run has been
    // moved away.
    auto run = [address = std::move(address), finished]() {
        finished(run_opener("xdg-open", address));
    };
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error& e) {
        QV_LOG_WARN(kLinkOpenerLog, "the link opener's thread didn't start: {}", e.what());
        finished(127);
    }
}

Start& start_slot() {
    static Start start = start_on_thread;
    return start;
}

}  // namespace

int run_opener(const char* program, const std::string& address) {
    // argv needs writable char pointers; these copies own the bytes and outlive the spawn call.
    std::string name(program);
    std::string argument(address);
    std::vector<char*> argv{name.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return 127;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 127;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

void open(const std::shared_ptr<platform::open_worker::RepaintLink>& link, std::string address) {
    Start start;
    {
        std::lock_guard guard(lock());
        // Copied so that the call below runs unlocked: start_on_thread reports 127 on this same
        // thread when no thread starts, and the callback then takes this non-recursive mutex
        // itself.
        start = start_slot();
    }
    start(std::move(address), [link](int status) {
        if (status == 0) return;
        QV_LOG_WARN(kLinkOpenerLog, "xdg-open did not open a link: exit status {}", status);
        {
            std::lock_guard guard(lock());
            auto& list = kept();
            if (list.size() >= kMaxKept) list.erase(list.begin());
            list.push_back({link.get(), status});
        }
        if (link) link->request_repaint();
    });
}

std::vector<int> take(const platform::open_worker::RepaintLink* link) {
    std::vector<int> out;
    std::lock_guard guard(lock());
    auto& list = kept();
    for (const Kept& k : list)
        if (k.link == link) out.push_back(k.status);
    std::erase_if(list, [&](const Kept& k) { return k.link == link; });
    return out;
}

Start exchange_start(Start start) {
    std::lock_guard guard(lock());
    // An empty Start puts the default back, so the slot stays callable.
    return std::exchange(start_slot(), start ? std::move(start) : Start(start_on_thread));
}

}  // namespace quorvant_ui::app::link_opener
