// The scripted HTTPS server and CONNECT proxy, checked with curl as an independent client.

#include "quorvant_testkit/http_server.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace http_server_test {

namespace {

namespace tk = quorvant_testkit;
using testing::HasSubstr;

// A running server with its own certificate files. The member order matters: tls is made inside
// dir, and destruction in reverse order ends the server before the folder goes.
struct Served {
    tk::TempDir dir;
    tk::TlsFiles tls = tk::make_tls_files(dir.file("pki"));
    std::unique_ptr<tk::HttpServer> server;
    Served() {
        tk::HttpServer::Options o;
        o.cert = tls.cert;
        o.key = tls.key;
        server = std::make_unique<tk::HttpServer>(std::move(o));
    }
    // curl's output with "-w" writing the status after the body.
    tk::ToolResult curl(std::vector<std::string> args) const {
        // "--noproxy *" keeps proxy settings in the environment from diverting the request, and
        // "--cacert" makes curl accept the certificate issued for this test.
        std::vector<std::string> argv = {"curl",     "-s",   "--noproxy", "*",
                                         "--cacert", tls.ca, "-w",        "|%{http_code}"};
        argv.insert(argv.end(), args.begin(), args.end());
        return tk::run_tool(argv);
    }
};

TEST(HttpServer, AnswersAsScripted) {
    Served s;
    const std::string body = "0123456789abcdefghij";
    tk::write_file(s.dir.file("f.bin"), body);
    tk::HttpReply file;
    file.file = s.dir.file("f.bin");
    tk::HttpReply zipped = tk::HttpReply::text(std::string(1000, 'z'));
    zipped.gzip = true;
    // Copied from file before drop_after is set, so "/f" still sends its whole body.
    tk::HttpReply cut = file;
    cut.drop_after = 5;
    s.server->route("/f", {file});
    s.server->route("/z", {zipped});
    s.server->route("/cut", {cut});
    s.server->route("/turns", {tk::HttpReply::text("first"), tk::HttpReply::text("then")});
    s.server->route("/moved", {tk::HttpReply::redirect(s.server->url("/f"))});

    EXPECT_EQ(s.curl({s.server->url("/f")}).out, body + "|200");
    EXPECT_EQ(s.curl({"-r", "10-", s.server->url("/f")}).out, "abcdefghij|206");
    // The headers go to standard output and the body is thrown away, so the range header can be
    // searched for.
    EXPECT_THAT(s.curl({"-r", "10-", "-D", "-", "-o", "/dev/null", s.server->url("/f")}).out,
                HasSubstr("Content-Range: bytes 10-19/20\r\n"));
    // The body has bytes 0 to 19, so a range from 20 starts just past the end and cannot be
    // satisfied.
    EXPECT_EQ(s.curl({"-r", "20-", s.server->url("/f")}).out, "|416");
    EXPECT_EQ(s.curl({"--compressed", s.server->url("/z")}).out, std::string(1000, 'z') + "|200");
    const auto dropped = s.curl({s.server->url("/cut")});
    // The status line has gone out before the cut, so curl still reports 200; its exit code is
    // what shows the broken transfer.
    EXPECT_EQ(dropped.out, "01234|200");
    EXPECT_NE(dropped.exit_code, 0);
    // The query plays no part in finding the route. Replies are handed out in turn, and the last
    // one repeats once the list is used up.
    EXPECT_EQ(s.curl({s.server->url("/turns?x=1")}).out, "first|200");
    EXPECT_EQ(s.curl({s.server->url("/turns")}).out, "then|200");
    EXPECT_EQ(s.curl({s.server->url("/turns")}).out, "then|200");
    EXPECT_EQ(s.curl({"-L", s.server->url("/moved")}).out, body + "|200");
    EXPECT_EQ(s.curl({s.server->url("/none")}).out, "not found|404");

    const auto log = s.server->requests();
    // Eleven curl runs make twelve requests, because "-L" fetches "/moved" and then "/f".
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].target, "/f");
    EXPECT_EQ(log[1].header("range"), "bytes=10-");
    // The log keeps the target as sent, query included. Index 6 is the first "/turns" request,
    // after four for "/f" and one each for "/z" and "/cut".
    EXPECT_EQ(log[6].target, "/turns?x=1");
}

TEST(ConnectProxy, TunnelsToLoopbackOnlyAndLogs) {
    Served s;
    s.server->route("/x", {tk::HttpReply::text("through")});
    tk::ConnectProxy proxy;
    // Unlike Served::curl, this leaves out "--noproxy", which would make curl bypass the proxy
    // under test.
    const std::vector<std::string> via = {"curl",      "-s", "--cacert", s.tls.ca, "-x",
                                          proxy.url(), "-U", "who:pw",   "-w",     "|%{http_code}"};
    auto argv = via;
    argv.push_back(s.server->url("/x"));
    EXPECT_EQ(tk::run_tool(argv).out, "through|200");
    // A name is never looked up or reached: only addresses on this machine are.
    argv = via;
    argv.push_back("https://other.example/x");
    EXPECT_NE(tk::run_tool(argv).exit_code, 0);
    const auto log = proxy.requests();
    ASSERT_EQ(log.size(), 2u);
    // For an https address curl first asks the proxy for a tunnel by host and port, so the path
    // "/x" never appears in this log.
    EXPECT_EQ(log[0].method + " " + log[0].target, "CONNECT " + s.server->authority());
    EXPECT_EQ(log[0].header("proxy-authorization"), "Basic d2hvOnB3");
    // The refused attempt is logged too, with the default https port filled in by curl.
    EXPECT_EQ(log[1].target, "other.example:443");
    // One request reached the server: the one sent through the tunnel.
    EXPECT_EQ(s.server->requests().size(), 1u);
}

} // namespace

} // namespace http_server_test
