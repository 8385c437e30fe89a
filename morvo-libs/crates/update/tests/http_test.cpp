// The updater's HTTP client against the test's own HTTPS server: the helpers, API calls and text
// fetches, certificate checks and redirects, and the proxy end to end.

#include "morvo_update/http.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/http_server.hpp"
#include "quorvant_testkit/tool.hpp"

#include "http_fixture.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace http_test {

namespace {

namespace http = morvo_update::http;
namespace tk = quorvant_testkit;
using http::ApiAnswer;
using testing::HasSubstr;
using testing::StartsWith;

// Turns an API answer into one string, so a table row can state any outcome as text. The result's
// type picks between the two overloads: get_api lands here, get_text in the next one.
std::string describe(const quorvant_core::Result<ApiAnswer, std::string>& r) {
    if (!r) return "error: " + r.error();
    switch (r->kind) {
    case ApiAnswer::Kind::Text:
        // A text over 64 bytes is replaced by its length, so a failed check on a body of 4 MiB
        // doesn't print it. Exactly 64 bytes are still shown whole.
        return r->text.size() > 64 ? fmt::format("text of {} bytes", r->text.size())
                                   : "text: " + r->text;
    case ApiAnswer::Kind::NotModified:
        return "not modified";
    case ApiAnswer::Kind::NotFound:
        return "not found";
    case ApiAnswer::Kind::RateLimited:
        return "rate limited";
    }
    // Reached only if `kind` holds none of the four values. With no default case, a compiler can
    // warn when a new kind isn't handled above.
    return "?";
}

// A success has two shapes here: an empty optional becomes "none", which the tests below expect
// for a path without a route. `*r` unwraps the result and `**r` the optional inside it.
std::string describe(const quorvant_core::Result<std::optional<std::string>, std::string>& r) {
    if (!r) return "error: " + r.error();
    if (!*r) return "none";
    return (*r)->size() > 64 ? fmt::format("text of {} bytes", (*r)->size()) : "text: " + **r;
}

// The body is always "{}", so rows with the same status differ only in the one header, and the
// header alone explains a different outcome.
tk::HttpReply with_header(int status, std::string name, std::string value) {
    tk::HttpReply r = tk::HttpReply::text("{}", status);
    r.headers.emplace_back(std::move(name), std::move(value));
    return r;
}

TEST(HttpHelpers, LoopbackAddressesAndHosts) {
    // The match is exact: lower-case http, one of three host spellings (the IPv6 one in brackets),
    // then a port that has to be there. The port is read as a 16-bit number, so 0, 65535 and "+80"
    // pass, while an empty port, "8a" and 65536 don't. User information before the host also makes
    // the address fail.
    const std::pair<const char*, bool> loopback[] = {
        {"http://127.0.0.1:8080/x", true},     {"http://localhost:0/x", true},
        {"http://[::1]:65535", true},          {"http://localhost:+80?q", true},
        {"http://127.0.0.1:80#f", true},       {"http://localhost/x", false},
        {"https://localhost:8443/x", false},   {"http://LOCALHOST:80/x", false},
        {"HTTP://localhost:80/x", false},      {"http://localhost:65536/x", false},
        {"http://localhost:/x", false},        {"http://localhost:8a/x", false},
        {"http://127.0.0.2:80/x", false},      {"http://::1:80/x", false},
        {"http://user@localhost:80/x", false},
    };
    for (const auto& [address, want] : loopback) {
        SCOPED_TRACE(address);
        EXPECT_EQ(http::is_loopback(address), want);
    }
    // The port and the IPv6 brackets stay, and the host ends at the first "/" or "?". Without
    // "://" there is nothing to cut, so the input comes back whole, path included.
    const std::pair<const char*, const char*> hosts[] = {
        {"https://api.example:8443/repos/x", "api.example:8443"},
        {"https://127.0.0.1:4000", "127.0.0.1:4000"},
        {"http://[::1]:80/a/b", "[::1]:80"},
        {"no-scheme/x", "no-scheme/x"},
        {"https://h.example?q=1", "h.example?q=1"},
    };
    for (const auto& [address, want] : hosts) {
        SCOPED_TRACE(address);
        EXPECT_EQ(http::host(address), want);
    }
    // 0x00 and 0x0f check that each byte gives two digits with its leading zero, and 0xa0 and 0xff
    // that the letters are lower-case.
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(http::hex(bytes), "000fa0ff");
}

// The expected digest comes from a separate program, so a mistake in the client's own hashing
// can't hide in the expectation.
TEST(HttpHelpers, Sha256FileAgreesWithSha256sum) {
    tk::TempDir dir;
    // Sizes around the 8,192-byte block.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{8191}, std::size_t{8192}, std::size_t{1'000'003}}) {
        SCOPED_TRACE(size);
        const std::string path = dir.file(fmt::format("f{}", size));
        // The size is also the seed, so each file has its own contents and they are the same in
        // every run. The last size, 1,000,003, is 122 whole blocks and 579 bytes, which covers
        // many full blocks followed by a short one.
        tk::write_file(path, random_bytes(size, size));
        const auto got = http::sha256_file(path);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, sha256sum(path));
    }
    const auto missing = http::sha256_file(dir.file("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "couldn't read " + dir.file("missing") + " (No such file or directory)");
    // Linux lets a folder be opened for reading and fails the read itself with EISDIR, a different
    // failure from the missing file above, which can't be opened at all.
    const auto folder = http::sha256_file(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_THAT(folder.error(), HasSubstr("Is a directory"));
}

// Checks which fault is reported when a body has more than one, and that the limit itself is still
// allowed. No server is needed, as the bodies are built by hand.
TEST(HttpHelpers, ReadTextCapped) {
    struct Row {
        const char* name;
        http::Body body;
        std::string want;
    };
    // The second member of a body is its read error, empty when the read went well. The fourth row
    // has two faults: it is one byte over the limit and ends in the first half of a two-byte
    // character, and the encoding is the one reported. In the read-failure row the bytes that did
    // arrive are dropped and the error comes back unchanged.
    const std::vector<Row> rows = {
        {"at the limit", {std::string(http::kTextLimit, 'a'), {}}, "ok"},
        {"one byte over",
         {std::string(http::kTextLimit + 1, 'a'), {}},
         "the answer is larger than 4194304 bytes"},
        {"not UTF-8", {"ok \xff", {}}, "stream did not contain valid UTF-8"},
        {"not UTF-8 wins over the size",
         {std::string(http::kTextLimit, 'a') + "\xc3", {}},
         "stream did not contain valid UTF-8"},
        {"a read failure", {"partial", "the connection was reset"}, "the connection was reset"},
        {"empty", {"", {}}, "ok"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = http::read_text_capped(row.body);
        EXPECT_EQ(r ? std::string("ok") : r.error(), row.want);
        // "ok" says nothing about the content, so a success is also compared byte for byte with
        // what went in.
        if (r) {
            EXPECT_EQ(*r, row.body.bytes);
        }
    }
}

TEST(HttpApi, AnswersByStatusAndHeaders) {
    Tls tls;
    auto server = tls.server();
    // The unpacked text is 100,000 + 3 = 100,003 bytes. The row expects that count, so an answer
    // left compressed would fail it.
    tk::HttpReply zipped = tk::HttpReply::text(std::string(100'000, 'z') + "end");
    zipped.gzip = true;
    struct Row {
        const char* name;
        tk::HttpReply reply;
        std::string want;
    };
    // A 403 counts as a rate limit only if a header says so: a remaining count that is 0 after
    // trimming, or a retry-after that reads as a signed 64-bit integer. So "-5" is accepted, while
    // 9223372036854775808, one above the largest such integer, and a date are not. A 429 needs no
    // header.
    const std::vector<Row> rows = {
        {"200", tk::HttpReply::text("[{\"tag_name\":\"v1\"}]"), "text: [{\"tag_name\":\"v1\"}]"},
        {"304", tk::HttpReply::text("", 304), "not modified"},
        {"404", tk::HttpReply::text("missing", 404), "not found"},
        {"403 no requests left", with_header(403, "X-RateLimit-Remaining", " 0 "), "rate limited"},
        {"403 retry-after", with_header(403, "Retry-After", "60"), "rate limited"},
        {"403 retry-after signed", with_header(403, "retry-after", "-5"), "rate limited"},
        {"403 retry-after too large", with_header(403, "retry-after", "9223372036854775808"),
         "error: GitHub refused the request (HTTP 403)"},
        {"403 retry-after a date", with_header(403, "retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"),
         "error: GitHub refused the request (HTTP 403)"},
        {"403 requests left", with_header(403, "x-ratelimit-remaining", "5"),
         "error: GitHub refused the request (HTTP 403)"},
        // Trimmed, this would read "0"; a value with a control character counts as absent.
        {"403 a value with a control character", with_header(403, "x-ratelimit-remaining", "\v0"),
         "error: GitHub refused the request (HTTP 403)"},
        {"429", tk::HttpReply::text("slow down", 429), "rate limited"},
        {"500", tk::HttpReply::text("oops", 500), "error: GitHub answered HTTP 500"},
        {"4,194,304 bytes", tk::HttpReply::text(std::string(http::kTextLimit, 'a')),
         "text of 4194304 bytes"},
        {"4,194,305 bytes", tk::HttpReply::text(std::string(http::kTextLimit + 1, 'a')),
         "error: unreadable answer from GitHub (the answer is larger than 4194304 bytes)"},
        {"gzip", zipped, "text of 100003 bytes"},
        {"not UTF-8", tk::HttpReply::text("\xc3\x28"),
         "error: unreadable answer from GitHub (stream did not contain valid UTF-8)"},
    };
    auto client = tls.client();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        // Each row has a path of its own, numbered by its index, so no row can receive another's
        // reply.
        const std::string path = fmt::format("/api/{}", i);
        server->route(path, {rows[i].reply});
        EXPECT_EQ(describe(client.get_api(server->url(path))), rows[i].want);
    }
    // Index 14 is the gzip row, counted from 0. A row added above it moves that index, and this
    // path has to move with it.
    const auto zipped_text = client.get_api(server->url("/api/14"));
    ASSERT_TRUE(zipped_text);
    EXPECT_THAT(zipped_text->text, testing::EndsWith("zzzend"));
    // A body cut short is a read failure of an answer that came.
    tk::HttpReply cut = tk::HttpReply::text(std::string(100, 'c'));
    // The status arrives before the connection drops, which is why the error speaks of an
    // unreadable answer and not of a failure to reach the server.
    cut.drop_after = 5;
    server->route("/cut", {cut});
    const auto dropped = client.get_api(server->url("/cut"));
    ASSERT_FALSE(dropped);
    EXPECT_THAT(dropped.error(), StartsWith("unreadable answer from GitHub ("));

    const auto log = server->requests();
    // One request for each row, plus the second fetch of /api/14 and the one of /cut. The exact
    // count also shows that get_api tries once only, even after a 403, 429, 500 or broken body.
    ASSERT_EQ(log.size(), rows.size() + 2);
    const tk::HttpRequest& first = log.front();
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.header("accept"), "application/vnd.github+json");
    EXPECT_EQ(first.header("x-github-api-version"), "2022-11-28");
    EXPECT_EQ(first.header("user-agent"), "Quorvant/Update");
    EXPECT_THAT(first.header("accept-encoding").value_or(""), HasSubstr("gzip"));
    // API calls are anonymous: no request may carry a token or a cookie.
    for (const auto& req : log) {
        EXPECT_FALSE(req.header("authorization"));
        EXPECT_FALSE(req.header("cookie"));
    }
}

TEST(HttpText, AnswersOverHttpsAndLoopbackHttp) {
    Tls tls;
    auto server = tls.server();
    auto plain = plain_server();
    tk::HttpReply zipped = tk::HttpReply::text("SHA256SUMS zipped");
    zipped.gzip = true;
    server->route("/sums", {tk::HttpReply::text("abc  file.dmg\n")});
    server->route("/zipped", {zipped});
    server->route("/broken", {tk::HttpReply::text("no", 500)});
    // A head of 300 KiB: too large to be held, though each line is a small one.
    tk::HttpReply padded = tk::HttpReply::text("padded");
    // The values alone are 300 × 1,000 = 300,000 bytes, above the 262,144 named in the expected
    // error, while a single line stays near 1,010 bytes. A limit on line length alone would let
    // this head through.
    for (int i = 0; i < 300; ++i)
        padded.headers.emplace_back(fmt::format("X-Pad-{}", i), std::string(1000, 'p'));
    server->route("/padded", {padded});
    plain->route("/sums", {tk::HttpReply::text("plain sums")});
    plain->route("/broken", {tk::HttpReply::text("no", 503)});
    const std::string p = std::to_string(plain->port());
    struct Row {
        std::string address;
        std::string want;
    };
    // /missing has no route on either server, and the resulting 404 is a normal "none" and not an
    // error. Other failing statuses are errors that name the host and port asked.
    const std::vector<Row> rows = {
        {server->url("/sums"), "text: abc  file.dmg\n"},
        {server->url("/zipped"), "text: SHA256SUMS zipped"},
        {server->url("/missing"), "none"},
        {server->url("/broken"), "error: " + server->authority() + " answered HTTP 500"},
        {server->url("/padded"), "error: couldn't reach " + server->authority() +
                                     " (the answer's head is larger than 262144 bytes)"},
        // Loopback over plain HTTP, never through the proxy (ALL_PROXY names a closed port).
        {"http://127.0.0.1:" + p + "/sums", "text: plain sums"},
        {"http://localhost:" + p + "/sums", "text: plain sums"},
        {"http://127.0.0.1:" + p + "/missing", "none"},
        {"http://127.0.0.1:" + p + "/broken", "error: 127.0.0.1:" + p + " answered HTTP 503"},
    };
    auto client = tls.client();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(describe(client.get_text(row.address)), row.want);
    }
    // Four rows go to the plain server and each arrives once, so get_text doesn't repeat a request
    // after a 503.
    EXPECT_EQ(plain->requests().size(), 4u);

    // Plain HTTP anywhere but the loopback names is refused before any connection.
    auto other = plain_server("127.0.0.2");
    other->route("/sums", {tk::HttpReply::text("never")});
    const auto refused = client.get_text(other->url("/sums"));
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), StartsWith("couldn't reach " + other->authority() + " ("));
    EXPECT_TRUE(other->requests().empty());
}

TEST(HttpTls, TheSystemTrustStoreRefusesTheTestServer) {
    Tls tls;
    auto server = tls.server();
    server->route("/x", {tk::HttpReply::text("secret")});
    server->route("/f", {tk::HttpReply::text("file")});
    // Built without the test's CA, so the server's certificate has no trusted issuer for this
    // client.
    http::Http system(kAgent);
    auto text = system.get_text(server->url("/x"));
    ASSERT_FALSE(text);
    EXPECT_THAT(text.error(), StartsWith("couldn't reach " + server->authority() + " ("));
    EXPECT_THAT(text.error(), HasSubstr("certificate"));
    auto api = system.get_api(server->url("/x"));
    ASSERT_FALSE(api);
    // get_api names GitHub in its errors whatever address it was given, while get_text names the
    // host.
    EXPECT_THAT(api.error(), StartsWith("couldn't reach GitHub ("));

    // A download retries, then pauses; nothing reaches the folder.
    std::vector<std::chrono::milliseconds> sleeps;
    http::Http::Testing t;
    // The waits between attempts are recorded and not slept, so the retries cost the test no time.
    t.sleep = [&](std::chrono::milliseconds s) { sleeps.push_back(s); };
    http::Http system_download(kAgent, std::move(t));
    tk::TempDir dir;
    // The capture has to exist before the download starts: the result says only "paused", and the
    // connection error behind it is found in the log alone.
    quorvant_core::log::Capture log;
    const http::Control control{http::kRun};
    // The size 4 matches the body "file", and the digest is well formed but made up. No byte gets
    // through the failed handshake, so neither is ever compared with data.
    const auto got = system_download.download(server->url("/f"), dir.file("d/file.bin"), 4,
                                              std::string(64, 'a'), control, {});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "paused");
    EXPECT_TRUE(log.contains(server->url("/f") + ": couldn't connect: "));
    // is_empty throws for a path that doesn't exist, so this line also relies on the download
    // having made the folder "d" before it failed to connect.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("d")));
    // The client gives up during the TLS handshake, before it has sent any HTTP request.
    EXPECT_TRUE(server->requests().empty());

    // With the test's CA the same server answers.
    EXPECT_EQ(describe(tls.client().get_text(server->url("/x"))), "text: secret");
}

TEST(HttpTls, ACertificateForAnotherNameIsRefused) {
    Tls tls;
    // The client trusts the issuer here, so only the name in the certificate is wrong. That
    // separates the host check from the trust check in the test above.
    auto server = tls.server("127.0.0.1", /*other=*/true);
    server->route("/x", {tk::HttpReply::text("x")});
    const auto text = tls.client().get_text(server->url("/x"));
    ASSERT_FALSE(text);
    EXPECT_THAT(text.error(), StartsWith("couldn't reach " + server->authority() + " ("));
    EXPECT_THAT(text.error(), HasSubstr("127.0.0.1"));
    EXPECT_TRUE(server->requests().empty());
}

TEST(HttpTls, RedirectsStayOnHttpsAndStopAfterTen) {
    Tls tls;
    auto server = tls.server();
    auto plain = plain_server();
    plain->route("/x", {tk::HttpReply::text("plain")});
    // /hop/0 to /hop/10 each lead to the next number, and /hop/11 answers. Starting at /hop/1
    // takes ten redirects, which is allowed; starting at /hop/0 takes eleven, which isn't. Odd
    // hops use 301 and even ones 302, so both kinds are followed.
    for (int i = 0; i < 11; ++i) {
        server->route(fmt::format("/hop/{}", i),
                      {tk::HttpReply::redirect(server->url(fmt::format("/hop/{}", i + 1)),
                                               i % 2 ? 301 : 302)});
    }
    server->route("/hop/11", {tk::HttpReply::text("arrived")});
    server->route("/down", {tk::HttpReply::redirect(plain->url("/x"))});
    auto client = tls.client();
    EXPECT_EQ(describe(client.get_text(server->url("/hop/1"))), "text: arrived");
    const auto eleven = client.get_text(server->url("/hop/0"));
    ASSERT_FALSE(eleven);
    EXPECT_THAT(eleven.error(), StartsWith("couldn't reach " + server->authority() + " ("));
    EXPECT_THAT(eleven.error(), HasSubstr("redirect"));

    const auto down = client.get_text(server->url("/down"));
    ASSERT_FALSE(down);
    EXPECT_THAT(down.error(), StartsWith("couldn't reach " + server->authority() + " ("));
    // The API and the downloads keep to https too.
    EXPECT_FALSE(client.get_api(server->url("/down")));
    EXPECT_TRUE(plain->requests().empty());
}

// The proxy variables as a user sets them, with the program's ALL_PROXY stand-in removed.
struct ProxyEnv {
    tk::ScopedEnv env;
    ProxyEnv() {
        // Both spellings of each name are removed, since HTTP libraries may read either. A
        // lower-case variable left over from the user's shell could otherwise override what a test
        // sets.
        for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy",
                                 "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"})
            env.unset(name);
    }
};

// Reduces what the proxy saw to "METHOD target", such as "CONNECT host:port", in order of arrival.
std::vector<std::string> connects(const tk::ConnectProxy& proxy) {
    std::vector<std::string> out;
    for (const auto& r : proxy.requests())
        out.push_back(r.method + " " + r.target);
    return out;
}

TEST(HttpProxy, ConnectsThroughTheChosenProxy) {
    Tls tls;
    auto far = tls.server("127.0.0.2");
    auto near = tls.server("127.0.0.1");
    far->route("/x", {tk::HttpReply::text("far")});
    near->route("/x", {tk::HttpReply::text("near")});
    far->route("/f.bin", {tk::HttpReply::text("0123456789")});
    tk::ConnectProxy proxy;
    ProxyEnv penv;
    penv.env.set("HTTPS_PROXY", proxy.url());
    {
        // Each block makes its own client after the environment is set, so the test doesn't depend
        // on an existing client noticing a change.
        auto client = tls.client();
        EXPECT_EQ(describe(client.get_text(far->url("/x"))), "text: far");
        // The loopback names bypass the proxy.
        EXPECT_EQ(describe(client.get_text(near->url("/x"))), "text: near");
        tk::TempDir dir;
        tk::write_file(dir.file("want"), "0123456789");
        const http::Control control{http::kRun};
        // The 10 is the length of the body, and the digest is taken from a local copy of it, so
        // the download passes its checks and has to succeed.
        const auto got = client.download(far->url("/f.bin"), dir.file("f.bin"), 10,
                                         http::sha256_file(dir.file("want")).value(), control, {});
        ASSERT_TRUE(got) << got.error();
    }
    const std::string connect = "CONNECT " + far->authority();
    // One tunnel for the text and one for the download. The near server is missing from the list,
    // which proves that it was reached directly.
    EXPECT_THAT(connects(proxy), testing::ElementsAre(connect, connect));

    penv.env.set("NO_PROXY", "127.0.0.2");
    {
        auto client = tls.client();
        EXPECT_EQ(describe(client.get_text(far->url("/x"))), "text: far");
        EXPECT_EQ(describe(client.get_text(near->url("/x"))), "text: near");
    }
    // Still the two from the first block, so NO_PROXY kept the second one away from the proxy. The
    // far server has had three requests by now: /x, /f.bin and /x again.
    EXPECT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(far->requests().size(), 3u);
    EXPECT_EQ(near->requests().size(), 2u);
}

std::string base64(std::string_view s) {
    // Every three bytes, or part of three, become four characters, and EVP_EncodeBlock adds a NUL
    // that needs one byte more. For 14 bytes that is 4 × 5 + 1 = 21. The returned length, 20,
    // leaves out the NUL, so the resize below removes it.
    std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(s.data()),
                                  static_cast<int>(s.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(HttpProxy, CredentialsGoToTheProxyOnly) {
    Tls tls;
    auto far = tls.server("127.0.0.2");
    far->route("/x", {tk::HttpReply::text("far")});
    tk::ConnectProxy proxy;
    ProxyEnv penv;
    const std::string address = proxy.url();
    penv.env.set("HTTPS_PROXY", "http://updater:s3cr%40t@" + address.substr(7));
    quorvant_core::log::Capture log;
    EXPECT_EQ(describe(tls.client().get_text(far->url("/x"))), "text: far");
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("proxy-authorization"), "Basic " + base64("updater:s3cr@t"));
    // Credentials belong to the CONNECT request, which ends at the proxy. What travels inside the
    // tunnel must not repeat them.
    for (const auto& req : far->requests()) {
        EXPECT_FALSE(req.header("proxy-authorization"));
        EXPECT_FALSE(req.header("authorization"));
    }
    // Without this check an empty log would let the loop below pass without looking at anything.
    ASSERT_FALSE(log.messages().empty()); // the proxy choice is logged
    for (const std::string& m : log.messages()) {
        // The part searched for comes before the escaped character, so it finds the password in
        // both its encoded and its decoded form.
        EXPECT_THAT(m, testing::Not(HasSubstr("s3cr")));
        EXPECT_THAT(m, testing::Not(HasSubstr("updater")));
    }
}

} // namespace

} // namespace http_test
