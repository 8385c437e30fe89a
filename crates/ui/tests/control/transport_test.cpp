// The listener on 127.0.0.1 with short limits. A thread stands in for the main thread: it takes
// the handed-over requests, records them and answers by method. Clients are raw sockets, so
// every response line is compared byte for byte.

#include "quorvant_ui/control/transport.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace transport_test {

namespace {

namespace control = quorvant_ui::control;
namespace transport = quorvant_ui::control::transport;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using testing::HasSubstr;
using testing::StartsWith;

// The token each Server is started with, 32 lower-case hex characters. The tests send it through
// Client::auth, and the refused variants are made from it by changing, shortening or lengthening
// it. Requests that pass go from the server through a ControlClient to FakeMain's thread, whose
// reply comes back as one line.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// The main thread's part: "echo" answers its params, "fail" an error text, "drop" lets the
// request go unanswered, "slow" answers after the answer time-out; anything else {"ok":1}.
class FakeMain {
public:
    // One thread takes requests one at a time, so a slow one holds up those behind it. The loop
    // ends when recv returns nothing, which happens after the channel is closed.
    FakeMain() {
        requests_ = std::make_shared<quorvant_core::Channel<control::ControlRequest>>();
        thread_ = std::thread([this] {
            while (auto r = requests_->recv()) {
                {
                    // Recorded before the reply is sent, so a test that has read a response finds
                    // its request in seen(). The lock ends with this block and is not held through
                    // the sleep below.
                    std::lock_guard lock(mutex_);
                    seen_.push_back({r->method, r->params});
                }
                if (r->method == "echo") {
                    r->reply.send(r->params);
                } else if (r->method == "fail") {
                    // An error text from the app reaches the client under code -32000.
                    r->reply.send(std::unexpected(std::string("ui.x: it went wrong")));
                } else if (r->method == "drop") {
                } else if (r->method == "slow") {
                    // 700 ms is past the 500 ms answer limit of short_limits, so the server has
                    // given up by the time the reply is sent.
                    std::this_thread::sleep_for(700ms);
                    // False when nobody waits for the answer any more. The flag starts as true, so
                    // a test that expects false also proves that this line ran.
                    late_taken_ = r->reply.send(nlohmann::json("late"));
                } else {
                    r->reply.send(nlohmann::json{{"ok", 1}});
                }
            }
        });
    }
    // The channel must be closed before the join; otherwise the thread would stay in recv and the
    // join would never return.
    ~FakeMain() {
        requests_->close();
        thread_.join();
    }
    control::ControlClient client() const {
        return control::ControlClient(requests_, nullptr, Steady::now);
    }
    // Returns a copy made under the lock, because the thread may still be adding to the list.
    std::vector<std::pair<std::string, nlohmann::json>> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Atomic because FakeMain's thread writes it and the test's thread reads it.
    std::atomic<bool> late_taken_{true};

private:
    std::shared_ptr<quorvant_core::Channel<control::ControlRequest>> requests_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, nlohmann::json>> seen_;
    std::thread thread_;
};

// Short enough for the time-outs to be waited out in a test. The two connection limits keep their
// defaults of 8, which the test with nine connections relies on. The 500 ms answer limit shows up
// in error texts as "1 s".
transport::Limits short_limits() {
    transport::Limits l;
    l.auth_timeout = 1s;
    l.drain_timeout = 200ms;
    l.answer_timeout = 500ms;
    l.write_timeout = 1s;
    l.max_line = 65536;
    return l;
}

// Destroying a Server ends its answering thread but not its listener, which runs until
// ShutDownAtEnd. The port is taken from the listener, so each test has its own.
struct Server {
    FakeMain main;
    std::uint16_t port = 0;
    explicit Server(transport::Limits limits = short_limits()) {
        auto listener = transport::listen_loopback();
        EXPECT_TRUE(listener);
        port = listener->port;
        EXPECT_TRUE(transport::serve_with(*listener, main.client(), std::string(kToken), limits));
    }
};

// A plain TCP client on 127.0.0.1.
class Client {
public:
    // Does not fail by itself when the connection is refused; tests ask connected() where it
    // matters.
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing
            // to a closed connection into an error return; without it SIGPIPE would end the whole
            // test program.
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // The next line with its line feed; "" when the server closed or nothing came in time.
    std::string line(std::chrono::milliseconds within = 3s) {
        // Fixed once at the start, so bytes trickling in do not extend the wait.
        const auto deadline = Steady::now() + within;
        for (;;) {
            if (auto lf = buffer_.find('\n'); lf != std::string::npos) {
                std::string out = buffer_.substr(0, lf + 1);
                // One recv can bring several lines, or half of one; what follows the line feed
                // stays for the next call.
                buffer_.erase(0, lf + 1);
                return out;
            }
            if (!fill(deadline)) return "";
        }
    }
    // Whether the server closes the connection (after any lines still unread) in time.
    bool closed(std::chrono::milliseconds within = 3s) {
        const auto deadline = Steady::now() + within;
        for (;;) {
            // Unread lines are thrown away on the way to the end. When time runs out with the
            // connection still open, eof_ is still false and so is the result.
            buffer_.clear();
            if (!fill(deadline)) return eof_;
        }
    }
    // Sends the auth request and returns the first line that comes back, whatever it says. Doubled
    // braces in the format stand for single ones.
    std::string auth(std::string_view token, int id = 1) {
        write(fmt::format(R"({{"id":{},"method":"auth","params":{{"token":"{}"}}}})", id, token) +
              "\n");
        return line();
    }

private:
    bool fill(Steady::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        // Must not reach poll with a negative number, which poll takes as "wait without limit".
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // An error such as a reset counts as closed too; a poll that times out does not.
            eof_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    std::string buffer_;
};

// `id` is raw JSON text, so "3", "null" and "[1]" go in as they are. The message goes through the
// JSON writer, which adds the quotes and escapes. The members stand in the byte order the server
// writes them in.
std::string error_line(std::string_view id, int code, std::string_view message) {
    return fmt::format(R"({{"error":{{"code":{},"message":{}}},"id":{},"jsonrpc":"2.0"}})", code,
                       nlohmann::json(std::string(message)).dump(), id) +
           "\n";
}

// The listeners of this program end with it, not at the exit wait's limit.
class ShutDownAtEnd : public testing::Environment {
public:
    // Runs once, after the last test, and not between tests.
    void TearDown() override { transport::shut_down(); }
};
// Registered while globals are initialised, before any test starts. GoogleTest owns the object and
// deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const kShutDown =
    testing::AddGlobalTestEnvironment(new ShutDownAtEnd);

const std::string kAuthFirst = "authenticate first: auth {token}";

TEST(ControlTransport, TheAuthResponseIsExactlyOneCompactLine) {
    Server s;
    Client c(s.port);
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.auth(kToken, 7), "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{\"ok\":true}}\n");
    // Members come out in byte order, whatever order the answer was built in.
    c.write(R"({"method":"echo","params":{"b":1,"a":[2.5,null],"C":"x"},"id":"k"})" "\n");
    // Upper case sorts before lower case by byte, so "C" comes first. The order inside the array
    // is data and stays.
    EXPECT_EQ(c.line(), "{\"id\":\"k\",\"jsonrpc\":\"2.0\",\"result\":{\"C\":\"x\",\"a\":[2.5,null],\"b\":1}}\n");
}

TEST(ControlTransport, BeforeAuthEverythingElseGetsAClosingReply) {
    Server s;
    struct Row {
        const char* name;
        std::string sent;
        std::string expected;  // "" = no response at all
        bool starts_with = false;
    };
    const std::string right(kToken);
    std::string one_changed = right;
    // Picks a different character in either case, so the token really changes.
    one_changed[5] = one_changed[5] == 'a' ? 'b' : 'a';
    std::string upper = right;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const auto auth_with = [](std::string token_json) {
        return R"({"id":3,"method":"auth","params":{"token":)" + token_json + "}}\n";
    };
    // Ids come back as sent, even an array, and as null when there is none or the line cannot be
    // read. The carriage return counts towards the length: 4096 spaces plus CR is 4097 bytes, one
    // too many. Invalid UTF-8 gets no reply, only the close.
    const Row rows[] = {
        {"one hex digit changed", auth_with('"' + one_changed + '"'), error_line("3", -32001, kAuthFirst)},
        {"upper case", auth_with('"' + upper + '"'), error_line("3", -32001, kAuthFirst)},
        {"31 characters", auth_with('"' + right.substr(0, 31) + '"'), error_line("3", -32001, kAuthFirst)},
        {"33 characters", auth_with('"' + right + "0\""), error_line("3", -32001, kAuthFirst)},
        {"a number", auth_with("12345"), error_line("3", -32001, kAuthFirst)},
        {"no params", "{\"method\":\"auth\"}\n", error_line("null", -32001, kAuthFirst)},
        {"another method", "{\"id\":[1],\"method\":\"ui.state\"}\n", error_line("[1]", -32001, kAuthFirst)},
        {"an HTTP request", "POST / HTTP/1.1\r\nHost: x\r\n\r\n",
         R"({"error":{"code":-32700,"message":"parse error: parse error at line 1, column )", true},
        {"4096 bytes and CR LF", std::string(4096, ' ') + "\r\n",
         error_line("null", -32600, "request line longer than 4096 bytes before auth")},
        {"1 MiB without a line feed", std::string(1 << 20, 'x'),
         error_line("null", -32600, "request line longer than 4096 bytes before auth")},
        {"deep nesting", std::string(100, '[') + "\n",
         error_line("null", -32700, "parse error: nested deeper than 64 levels")},
        {"invalid UTF-8", "{\"id\":1,\"method\":\"auth\xff\"}\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs its own connection, since each one ends in a close.
        Client c(s.port);
        ASSERT_TRUE(c.connected());
        // Written beside the reading: it fails part-way once the server has shut its side.
        std::thread writer([&] { c.write(row.sent); });
        // The writer thread touches only the socket and this thread only the read buffer, so the
        // two can share the client without a lock.
        const std::string got = c.line();
        if (row.starts_with) {
            EXPECT_THAT(got, StartsWith(row.expected));
            // The JSON library's own exception name must not leak into the message.
            EXPECT_THAT(got, testing::Not(HasSubstr("json.exception")));
        } else {
            EXPECT_EQ(got, row.expected);
        }
        // Whatever was sent, no reply may repeat the right token.
        EXPECT_THAT(got, testing::Not(HasSubstr(std::string(kToken))));
        EXPECT_TRUE(c.closed()) << "the connection stayed open";
        // The thread uses `c` and `row`, so it must end before this pass does. By now the
        // connection is closed, so a blocked send returns.
        writer.join();
    }
    EXPECT_TRUE(s.main.seen().empty()) << "an unauthenticated request reached the app";
}

TEST(ControlTransport, LinesAtTheLimitBlankLinesAndALastLineWithoutLineFeed) {
    Server s;
    Client c(s.port);
    // Exactly 4096 bytes and "\n": accepted before authentication. Blank lines get nothing.
    std::string request = fmt::format(R"({{"id":1,"method":"auth","params":{{"token":"{}"}}}})", kToken);
    // Spaces after the closing brace are still valid JSON, so the line can be brought to exactly
    // 4096 bytes without changing the request.
    request += std::string(4096 - request.size(), ' ');
    ASSERT_EQ(request.size(), 4096u);
    c.write("\n   \n\t \r\n" + request + "\n");
    EXPECT_EQ(c.line(), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"ok\":true}}\n");
    // No line feed ends this request. Shutting the writing side sends end of file, which must
    // complete the line, while the reading side stays open for the answer.
    c.write("  \n\n{\"method\":\"echo\",\"params\":5}");
    ::shutdown(c.fd(), SHUT_WR);
    EXPECT_EQ(c.line(), "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":5}\n");
    EXPECT_TRUE(c.closed());
}

TEST(ControlTransport, AfterAuthEveryRequestReachesTheAppAndErrorsKeepTheConnection) {
    Server s;
    Client c(s.port);
    ASSERT_EQ(c.auth(kToken), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"ok\":true}}\n");
    struct Row {
        const char* name;
        std::string sent;
        std::string expected;
        bool starts_with = false;
    };
    // 70 nested objects inside the request's own make 71 levels, over the limit of 64.
    std::string deep_params = "{\"id\":2,\"method\":\"echo\",\"params\":";
    for (int i = 0; i < 70; ++i) deep_params += "{\"a\":";
    deep_params += "1" + std::string(70, '}') + "}\n";
    // The rows share one connection and run in order. A line that is no object reaches the app
    // with an empty method and null params; a second auth is an ordinary request. The 64-level row
    // has 63 arrays inside the request object, exactly the limit. "drop" and "slow" give the same
    // reply although the causes differ.
    const Row rows[] = {
        {"an array", "[1,2]\n", "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{\"ok\":1}}\n"},
        {"a second auth", R"({"id":4,"method":"auth","params":{"token":"x"}})" "\n",
         "{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":{\"ok\":1}}\n"},
        {"a parse error", "{\"id\":\n", R"({"error":{"code":-32700,"message":"parse error: )", true},
        {"10,000 brackets", std::string(10000, '[') + "\n",
         error_line("null", -32700, "parse error: nested deeper than 64 levels")},
        {"70 levels of params", deep_params,
         error_line("null", -32700, "parse error: nested deeper than 64 levels")},
        {"64 levels pass", "{\"id\":5,\"method\":\"echo\",\"params\":" + std::string(63, '[') +
                               std::string(63, ']') + "}\n",
         "{\"id\":5,\"jsonrpc\":\"2.0\",\"result\":" + std::string(63, '[') + std::string(63, ']') +
             "}\n"},
        {"an app error", "{\"id\":6,\"method\":\"fail\"}\n",
         error_line("6", -32000, "ui.x: it went wrong")},
        {"dropped unanswered", "{\"id\":7,\"method\":\"drop\"}\n",
         error_line("7", -32002, "the app did not answer within 1 s")},
        {"answered too late", "{\"id\":8,\"method\":\"slow\"}\n",
         error_line("8", -32002, "the app did not answer within 1 s")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Fails at the first row after one that wrongly closed the connection.
        ASSERT_TRUE(c.write(row.sent));
        const std::string got = c.line();
        if (row.starts_with) {
            EXPECT_THAT(got, StartsWith(row.expected));
        } else {
            EXPECT_EQ(got, row.expected);
        }
    }
    // The connection is still answered, and the late answer was not kept for it.
    c.write("{\"id\":9,\"method\":\"echo\",\"params\":\"still here\"}\n");
    // FakeMain is still asleep for about 200 ms when this is sent, which leaves time within its
    // own 500 ms limit. A kept late answer would turn up here in place of this line.
    EXPECT_EQ(c.line(), "{\"id\":9,\"jsonrpc\":\"2.0\",\"result\":\"still here\"}\n");
    // The same thread answered the line above after finishing "slow", so the flag has been written
    // by now.
    EXPECT_FALSE(s.main.late_taken_);
    auto seen = s.main.seen();
    // Stops here if the list is too short to index below.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "");
    EXPECT_TRUE(seen[0].second.is_null());
    EXPECT_EQ(seen[1].first, "auth");
}

TEST(ControlTransport, AnEndlessLineAfterAuthIsCutAtTheLimit) {
    Server s;
    Client c(s.port);
    ASSERT_THAT(c.auth(kToken), HasSubstr("\"ok\":true"));
    // One byte over the limit and no line feed. With no end of line to go on from, this error
    // closes the connection, unlike the ones in the test above.
    c.write(std::string(65537, 'x'));
    EXPECT_EQ(c.line(), error_line("null", -32600, "request line longer than 65536 bytes"));
    EXPECT_TRUE(c.closed());
}

TEST(ControlTransport, TheDefaultLimits) {
    const transport::Limits l;
    EXPECT_EQ(l.max_unauthenticated, 8u);
    EXPECT_EQ(l.max_draining, 8u);
    EXPECT_EQ(l.auth_timeout, 10s);
    EXPECT_EQ(l.write_timeout, 30s);
    EXPECT_EQ(l.drain_timeout, 1s);
    EXPECT_EQ(l.answer_timeout, 30s);
    // 64 × 1024 × 1024 bytes, far above the 65536 that short_limits sets.
    EXPECT_EQ(l.max_line, 67108864u);
}

TEST(ControlTransport, SilentAndDribblingClientsAreCutAtTheDeadline) {
    Server s;
    {
        SCOPED_TRACE("silent");
        Client c(s.port);
        // The client waits up to 3 s, well past the 1 s limit, so an empty result means that the
        // server said nothing.
        EXPECT_EQ(c.line(), error_line("null", -32004, "not authenticated within 1 s"));
        EXPECT_TRUE(c.closed());
    }
    {
        SCOPED_TRACE("a byte every 150 ms");
        Client c(s.port);
        std::string got;
        // The limit counts from the start of the connection, not from the last byte. Waiting 150
        // ms for a line doubles as the pause, and 20 rounds make 3 s at most.
        for (int i = 0; i < 20 && got.empty(); ++i) {
            c.write("{");
            got = c.line(150ms);
        }
        EXPECT_EQ(got, error_line("null", -32004, "not authenticated within 1 s"));
        EXPECT_TRUE(c.closed());
    }
}

TEST(ControlTransport, TheNinthWaitingConnectionIsRefusedUntilOneAuthenticates) {
    Server s;
    std::vector<std::unique_ptr<Client>> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(std::make_unique<Client>(s.port));
        // The system can complete a connect before the server takes the connection up, so this
        // shows only that the listener is there, not that a place was given.
        ASSERT_TRUE(waiting.back()->connected());
    }
    // The server takes the eight in turn; the ninth is refused and closed without draining.
    Client ninth(s.port);
    EXPECT_EQ(ninth.line(), error_line("null", -32003,
                                       "too many connections waiting to authenticate; try again "
                                       "later"));
    // Half a second is shorter than the 1 s auth limit, so a close from that limit cannot pass for
    // the refusal.
    EXPECT_TRUE(ninth.closed(500ms));
    // Authenticating frees one waiting place. The reply is read before the tenth connects, and the
    // test relies on the place being free by then.
    ASSERT_THAT(waiting[0]->auth(kToken), HasSubstr("\"ok\":true"));
    Client tenth(s.port);
    EXPECT_THAT(tenth.auth(kToken), HasSubstr("\"ok\":true"));
}

// Another local user opens a dozen idle connections (more than the waiting places) and keeps
// them; the owner's twenty calls all succeed, and every one of the other user's connections is
// closed at once.
TEST(ControlTransport, AnotherUsersConnectionsAreClosedAndTakeNoPlace) {
    {
        Server s;
        Client mine(s.port);
        ASSERT_TRUE(mine.connected());
        // Seen from the client, the other end is the listener's side, of this same user.
        EXPECT_EQ(transport::loopback_peer_uid(mine.fd()), ::geteuid());
        // This part needs no special rights and runs for any user, so the skip below leaves it
        // checked.
        ASSERT_THAT(mine.auth(kToken), HasSubstr("\"ok\":true"));
    }
    if (::geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
    Server s;
    // `ready` tells the parent that all connections are made; `hold` keeps the child alive until
    // the parent closes its end. Each side closes the ends it does not use, because a read sees
    // end of file only when no writer is left.
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    // More than the 8 waiting places, so they would lock the owner out if they were counted.
    constexpr int kFlood = 12;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded program.
        ::close(ready[0]);
        ::close(hold[1]);
        // The group must go first: once the user is no longer root, changing the group is refused.
        // Exit codes 100 and 101 lie above any count up to 12, so a failed setup cannot look like
        // open connections.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        int fds[kFlood];
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(s.port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int& fd : fds) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(101);
        }
        (void)::write(ready[1], "r", 1);
        int still_open = 0;
        for (int fd : fds) {
            pollfd p{fd, POLLIN, 0};
            char c;
            // Closed means that poll reports the socket and recv returns 0. A time-out, data or an
            // error all count as still open.
            if (::poll(&p, 1, 3000) != 1 || ::recv(fd, &c, 1, 0) != 0) ++still_open;
        }
        char c;
        (void)::read(hold[0], &c, 1);  // the connections stay until the owner is done
        ::_exit(still_open);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char c;
    // If the child ends early, the last write end closes and read returns 0, so the test fails
    // here instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    int succeeded = 0;
    for (int i = 0; i < 20; ++i) {
        // A fresh connection for each call, so all twenty must find a place while the other user's
        // sockets still exist.
        Client mine(s.port);
        if (mine.auth(kToken).find("\"ok\":true") == std::string::npos) continue;
        mine.write("{\"id\":2,\"method\":\"echo\",\"params\":\"hi\"}\n");
        if (mine.line() == "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":\"hi\"}\n") ++succeeded;
    }
    EXPECT_EQ(succeeded, 20);
    ::close(hold[1]);
    int status = 0;
    // The child ends once the parent's end of `hold` is closed; waiting any earlier would block
    // both. Its exit code is the number of connections left open.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "connections of the other user left open";
    ::close(ready[0]);
}

TEST(ControlTransport, AClientThatNeverReadsIsDroppedWhileOthersAreAnswered) {
    Server s;
    Client flood(s.port);
    ASSERT_THAT(flood.auth(kToken), HasSubstr("\"ok\":true"));
    Client other(s.port);
    ASSERT_THAT(other.auth(kToken), HasSubstr("\"ok\":true"));
    ::fcntl(flood.fd(), F_SETFL, ::fcntl(flood.fd(), F_GETFL) | O_NONBLOCK);
    std::string burst;
    // Each answer is a kilobyte, so the answers outgrow the sockets' buffers soon.
    const std::string request =
        "{\"id\":1,\"method\":\"echo\",\"params\":\"" + std::string(1000, 'x') + "\"}\n";
    for (int i = 0; i < 1000; ++i) burst += request;
    // 100,000 requests, for as long as the socket takes them (bounded in time).
    const auto until = Steady::now() + 5s;
    std::size_t sent = 0, checked = 0;
    std::size_t offset = 0;
    // `sent` counts whole bursts of 1000 requests, so 100 of them make the 100,000.
    while (sent < 100 && Steady::now() < until) {
        ssize_t n = ::send(flood.fd(), burst.data() + offset, burst.size() - offset, MSG_NOSIGNAL);
        if (n > 0) {
            // The socket does not block and may take part of a burst; the offset makes the next
            // send go on in the middle of the request.
            offset += static_cast<std::size_t>(n);
            if (offset == burst.size()) {
                offset = 0;
                ++sent;
            }
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            std::this_thread::sleep_for(10ms);
        } else {
            break;  // the server has gone from this connection
        }
        // After every tenth burst the other client must get its answer while the flood goes on.
        // `checked` stops the same count from being tested again while sends are refused.
        if (sent != checked && sent % 10 == 0) {
            checked = sent;
            other.write("{\"id\":2,\"method\":\"echo\",\"params\":\"hi\"}\n");
            EXPECT_EQ(other.line(), "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":\"hi\"}\n");
        }
    }
    // Its send time-out has passed: the server has let go of the flooding connection.
    std::this_thread::sleep_for(1500ms);
    // Replies already on their way are read and thrown away before the end shows, hence the long
    // limit.
    EXPECT_TRUE(flood.closed(10s));
    other.write("{\"id\":3,\"method\":\"echo\",\"params\":\"after\"}\n");
    EXPECT_EQ(other.line(), "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":\"after\"}\n");
}

TEST(ControlTransport, ErrorResponsesAndSlots) {
    EXPECT_EQ(transport::response_line(transport::rpc_error(nullptr, -32003, "busy")),
              "{\"error\":{\"code\":-32003,\"message\":\"busy\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
    auto counter = std::make_shared<transport::Counter>(0);
    {
        auto a = transport::Slot::take(counter, 2);
        auto b = transport::Slot::take(counter, 2);
        ASSERT_TRUE(a && b);
        // A refused take must leave the count alone: it is 2 here, and the one release that counts
        // brings it to 1 below.
        EXPECT_FALSE(transport::Slot::take(counter, 2));
        a->release();
        a->release();  // given back once only
        EXPECT_EQ(counter->load(), 1u);
        // The place moves along with the object: the count stays at 1, and the emptied `b` must
        // not give it back a second time.
        auto moved = std::move(*b);
        EXPECT_EQ(counter->load(), 1u);
    }
    // Leaving the block destroys `moved`, which returns the last place without a call to release.
    EXPECT_EQ(counter->load(), 0u);
}

}  // namespace

}  // namespace transport_test
