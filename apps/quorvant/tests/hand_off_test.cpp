// The single running copy: the request's wire form, the meeting folder's checks, and the
// election between a running copy and a later launch over a real socket.

#include "quorvant/hand_off.hpp"
#include "quorvant_testkit/tool.hpp"

#include "env_var.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace hand_off_test {

namespace {

namespace fs = std::filesystem;
namespace ho = quorvant::hand_off;
using namespace std::chrono_literals;
using quorvant_test::EnvVar;
using quorvant_testkit::TempDir;

TEST(HandOff, RequestsSurviveTheWireAndDamageIsRefused) {
    const ho::Request requests[] = {
        {},
        {{"/a.pdf"}, {}},
        {{"/tmp/caf\xc3\xa9.pdf", std::string("/bad\xff\x00name.pdf", 14), ""},
         {{"page", "3"}, {"zoom", ""}, {"", "x"}}},
        {{std::string(70000, 'x')}, {{"layer", "A=B=off"}}},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(testing::PrintToString(r.files));
        const std::string wire = ho::encode(r);
        EXPECT_EQ(ho::decode(wire), r);
        // Every cut short of the whole request is refused, as is anything after it.
        for (std::size_t cut = 0; cut < wire.size(); cut += 1 + wire.size() / 97) {
            EXPECT_EQ(ho::decode(std::string_view(wire).substr(0, cut)), std::nullopt) << cut;
        }
        EXPECT_EQ(ho::decode(wire + "E"), std::nullopt);
    }
    const std::string header = "quorvant-open 1\n";
    struct Bad {
        const char* what;
        std::string bytes;
    };
    const Bad bad[] = {
        {"another header", "quorvant-open 2\nE"},
        {"unknown tag", header + std::string("X\0\0\0\0E", 6)},
        {"value without a name", header + std::string("V\1\0\0\0aE", 7)},
        {"name without a value", header + std::string("N\1\0\0\0aE", 7)},
        {"length past the end", header + std::string("F\xff\xff\xff\x7f", 5) + "E"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(ho::decode(b.bytes), std::nullopt);
    }
    std::string many = header;
    for (std::size_t i = 0; i <= ho::kMaxFields; ++i) many += std::string("F\0\0\0\0", 5);
    EXPECT_EQ(ho::decode(many + "E"), std::nullopt) << "more fields than the limit";
}

TEST(HandOff, TheMeetingFolderIsPrivateOrNotUsed) {
    TempDir dir;
    EnvVar runtime("XDG_RUNTIME_DIR", nullptr);
    EnvVar tmp("TMPDIR", dir.path().c_str());
    const fs::path mine = fs::path(dir.path()) / fmt::format("quorvant-{}", ::getuid());

    auto made = ho::runtime_dir();
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, mine);
    struct stat st {};
    ASSERT_EQ(::lstat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(ho::runtime_dir()) << "an existing private folder is used again";

    ::chmod(mine.c_str(), 0755);
    auto loose = ho::runtime_dir();
    ASSERT_FALSE(loose);
    EXPECT_THAT(loose.error(), testing::HasSubstr("can be entered by other users"));

    fs::remove(mine);
    fs::create_directory(fs::path(dir.path()) / "elsewhere");
    fs::create_directory_symlink(fs::path(dir.path()) / "elsewhere", mine);
    auto link = ho::runtime_dir();
    ASSERT_FALSE(link) << "a link in the temporary folder could lead anywhere";
    EXPECT_THAT(link.error(), testing::HasSubstr("is not a folder"));

    // The session's runtime folder is taken when it is private, and passed over otherwise.
    fs::remove(mine);
    const fs::path session = fs::path(dir.path()) / "run";
    fs::create_directory(session);
    ::chmod(session.c_str(), 0700);
    {
        EnvVar xdg("XDG_RUNTIME_DIR", session.c_str());
        EXPECT_EQ(ho::runtime_dir().value_or(""), session);
        ::chmod(session.c_str(), 0777);
        EXPECT_EQ(ho::runtime_dir().value_or(""), mine);
    }
    {
        EnvVar xdg("XDG_RUNTIME_DIR", "relative/run");
        EXPECT_EQ(ho::runtime_dir().value_or(""), mine);
    }
}

TEST(HandOff, TheSocketNameFollowsTheSettingsFolder) {
    const auto a = ho::socket_path("/run/user/1000", "/home/a/.local/share/Quorvant");
    const auto b = ho::socket_path("/run/user/1000", "/home/b/.local/share/Quorvant");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a, ho::socket_path("/run/user/1000", "/home/a/.local/share/Quorvant"));
    EXPECT_THAT(a->filename().string(), testing::MatchesRegex("quorvant-[0-9a-f]{16}\\.sock"));
    // However long the settings folder, the name stays short; a runtime folder too long for a
    // socket address gives none.
    EXPECT_TRUE(ho::socket_path("/tmp/quorvant-0", "/" + std::string(4000, 'd')));
    EXPECT_FALSE(ho::socket_path("/" + std::string(90, 'r'), "/s"));
}

// A running copy's end of the election, recording what it was handed.
struct RunningCopy {
    std::mutex m;
    std::vector<ho::Request> got;
    std::atomic<bool> take{true};
    ho::Listener::Deliver deliver() {
        return [this](ho::Request r) {
            if (!take) return false;
            std::lock_guard lock(m);
            got.push_back(std::move(r));
            return true;
        };
    }
};

TEST(HandOff, TheFirstLaunchListensAndLaterOnesHandOver) {
    TempDir dir;
    const fs::path sock = fs::path(dir.path()) / "quorvant-0123456789abcdef.sock";
    RunningCopy first;
    auto e1 = ho::elect(sock, {{"/one.pdf"}, {}}, first.deliver());
    ASSERT_FALSE(e1.handed_off);
    ASSERT_TRUE(e1.listener) << e1.problem.value_or("");
    struct stat st {};
    ASSERT_EQ(::lstat(sock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u) << "only this user may connect";

    const ho::Request second{{"/two.pdf", "/three.pdf"}, {{"page", "2"}, {"zoom", "150"}}};
    RunningCopy unused;
    auto e2 = ho::elect(sock, second, unused.deliver());
    EXPECT_TRUE(e2.handed_off);
    EXPECT_FALSE(e2.listener);
    ASSERT_EQ(first.got.size(), 1u);
    EXPECT_EQ(first.got[0], second);

    // A copy on its way out takes nothing; the later launch becomes the running copy.
    first.take = false;
    auto e3 = ho::elect(sock, {{"/four.pdf"}, {}}, unused.deliver());
    EXPECT_FALSE(e3.handed_off);
    ASSERT_TRUE(e3.listener) << e3.problem.value_or("");
    EXPECT_EQ(first.got.size(), 1u);
    auto e4 = ho::elect(sock, {{"/five.pdf"}, {}}, first.deliver());
    EXPECT_TRUE(e4.handed_off) << "the new copy answers at the same place";
    ASSERT_EQ(unused.got.size(), 1u);
    EXPECT_EQ(unused.got[0].files, std::vector<std::string>{"/five.pdf"});

    // The old copy's stop leaves the new copy's socket alone; the new copy's stop removes it.
    e1.listener->stop();
    EXPECT_TRUE(fs::exists(sock));
    e3.listener->stop();
    EXPECT_FALSE(fs::exists(sock));
}

TEST(HandOff, AStaleSocketOrASilentPeerIsTakenOver) {
    TempDir dir;
    const fs::path sock = fs::path(dir.path()) / "s.sock";
    // A copy that ended without removing its socket file.
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, sock.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    RunningCopy copy;
    auto stale = ho::elect(sock, {}, copy.deliver());
    EXPECT_FALSE(stale.handed_off);
    ASSERT_TRUE(stale.listener) << stale.problem.value_or("");
    stale.listener.reset();

    // A listener that never answers: the launch gives up after its wait and takes over.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    auto silent = ho::elect(sock, {{"/a.pdf"}, {}}, copy.deliver(), 200ms);
    EXPECT_FALSE(silent.handed_off);
    EXPECT_TRUE(silent.listener) << silent.problem.value_or("");
    ::close(fd);

    // Garbage from a local program is ignored and the listener goes on.
    int raw = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(raw, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
    ::shutdown(raw, SHUT_WR);
    char c;
    EXPECT_EQ(::recv(raw, &c, 1, 0), 0) << "no acknowledgement for what is not a request";
    ::close(raw);
    EXPECT_TRUE(ho::send(sock, {{"/b.pdf"}, {}}));
    EXPECT_EQ(copy.got.size(), 1u);
}

}  // namespace

}  // namespace hand_off_test
