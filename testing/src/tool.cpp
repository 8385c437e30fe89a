/*
 * Runs external programs for the tests and handles their scratch folders and files. A run spawns
 * the child with both output streams on pipes, drains them until each ends, then waits for the
 * exit status. A run that cannot start returns early and leaves the exit code as ToolResult
 * initialises it. A scratch folder lives as long as its TempDir object.
 */
#include "quorvant_testkit/tool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace quorvant_testkit {

ToolResult run_tool(const std::vector<std::string>& argv) {
    ToolResult result;
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these ends out of the child; the dup2 copies at 1 and 2 lose the flag
    // and survive.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, its reads would never see end of file and the loop below
    // would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = "could not start " + argv[0];
        return result;
    }
    // Both pipes are watched at once: draining one first could hang if the child filled the other
    // and blocked.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* bufs[2] = {&result.out, &result.err};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            auto n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips a negative descriptor, so the slot can stay and i still picks the
                // matching buffer.
                fds[i].fd = -1;
                --open_fds;
            } else {
                bufs[i]->append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that exits with 3 gives 3; one killed by a signal gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool tool_exists(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

TempDir::TempDir() {
    auto base = std::filesystem::temp_directory_path() / "qv-test-XXXXXX";
    std::string tmpl = base.string();
    // mkdtemp writes the chosen name over the X's in place, so path_ is taken from tmpl
    // afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened and an empty file both give an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string out;
    if (!in) return out;
    // Whole blocks at a time: a character iterator costs a call a byte, which under the
    // sanitizers makes reading a render or a long file take seconds. The size is only a
    // first guess: whatever follows it (a file still growing, a size the system cannot
    // tell) is read on to the end.
    std::error_code size_unknown;
    const auto size = std::filesystem::file_size(path, size_unknown);
    if (!size_unknown && size > 0) {
        out.resize(static_cast<std::size_t>(size));
        in.read(out.data(), static_cast<std::streamsize>(out.size()));
        out.resize(static_cast<std::size_t>(in.gcount()));
    }
    char block[65536];
    // The last, partial block fails the read yet has a count: 70000 bytes left arrive as 65536 and
    // then 4464.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        out.append(block, static_cast<std::size_t>(in.gcount()));
    return out;
}

}  // namespace quorvant_testkit
