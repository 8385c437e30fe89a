#pragma once
// A scripted HTTP and HTTPS server on a loopback address and an ephemeral port, and a CONNECT
// proxy beside it, for tests of HTTP clients that must never reach the network. Each serves on
// a bounded number of threads, logs every request's head, and stops with the object.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_testkit {

// One scripted answer.
struct HttpReply {
    int status = 200;
    // Sent as given after the status line; a Content-Length among them replaces the server's.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set, the body is this file's bytes, read as they are sent.
    std::string file;
    // A request "Range: bytes=N-" of a 200 answer gets 206 with the rest (416 past the end).
    bool ranges = true;
    // Sent as the Content-Range header; the whole body follows, whatever was asked.
    std::optional<std::string> content_range;
    // Without a Content-Length the body ends when the server closes the connection.
    bool length = true;
    // The body gzip-compressed, sent with "Content-Encoding: gzip".
    bool gzip = false;
    // The connection is cut (no TLS close) after this many body bytes.
    std::optional<std::uint64_t> drop_after;
    // Nothing more is sent after this many body bytes, until the client goes away or the
    // server stops.
    std::optional<std::uint64_t> stall_after;
    // Runs on the server's thread before anything is sent: a test holds the answer back until
    // it is ready for it.
    std::function<void()> before;

    static HttpReply text(std::string body, int status = 200);
    static HttpReply redirect(std::string location, int status = 302);
};

// One request's head as the server read it.
struct HttpRequest {
    std::string method;
    std::string target; // the path as sent, or host:port for CONNECT
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    // The first header of that name (lower case).
    std::optional<std::string> header(std::string_view name) const;
};

class HttpServer {
  public:
    struct Options {
        std::string address = "127.0.0.1";
        // PEM certificate chain and key; both empty: plain HTTP.
        std::string cert;
        std::string key;
        int threads = 8;
    };
    explicit HttpServer(Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const;
    // "127.0.0.1:P"
    std::string authority() const;
    // "https://127.0.0.1:P" (or http) followed by `path`.
    std::string url(std::string_view path) const;

    // Requests for `path` (the query left out) get `replies` in turn, the last one from then on.
    // Paths without a route get 404.
    void route(std::string path, std::vector<HttpReply> replies);
    std::vector<HttpRequest> requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Tunnels CONNECT requests to loopback addresses (and refuses every other request and target),
// logging the head of each request.
class ConnectProxy {
  public:
    explicit ConnectProxy(std::string address = "127.0.0.1", int threads = 8);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:P"
    std::string url() const;
    std::vector<HttpRequest> requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The TLS files testing/pki/make_pki.sh makes in its "tls" mode, under `dir`.
struct TlsFiles {
    std::string ca;                    // the root CA that issued both certificates
    std::string cert, key;             // for 127.0.0.1, 127.0.0.2 and localhost
    std::string other_cert, other_key; // for other.example only
};
// Makes them with the openssl tool; throws std::runtime_error when the script fails.
TlsFiles make_tls_files(const std::string& dir);

} // namespace quorvant_testkit
