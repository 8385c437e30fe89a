#pragma once
// What the HTTP client's tests share: TLS files made for the test, servers on loopback
// addresses, clients that trust the test's CA, and a sleep that only counts.

#include "morvo_update/http.hpp"
#include "quorvant_testkit/http_server.hpp"
#include "quorvant_testkit/tool.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace http_test {

inline constexpr std::string_view kAgent = "Quorvant/Update";

// A folder with the test's CA and server certificates.
struct Tls {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::TlsFiles files;
    Tls();

    // An HTTPS server on `address` with the certificate for the loopback names (or, with
    // `other`, the one for other.example).
    std::unique_ptr<quorvant_testkit::HttpServer> server(std::string address = "127.0.0.1",
                                                         bool other = false) const;
    // A client that trusts the test's CA, its waits going to `sleeps` when given.
    morvo_update::http::Http client(std::vector<std::chrono::milliseconds>* sleeps = nullptr) const;
};

// A plain-HTTP server on `address`.
std::unique_ptr<quorvant_testkit::HttpServer> plain_server(std::string address = "127.0.0.1");

// A loopback port that nothing listens on (bound once, then released).
std::uint16_t closed_port();

// `size` reproducible pseudo-random bytes.
std::string random_bytes(std::size_t size, std::uint64_t seed = 1);

// The SHA-256 of the file by the sha256sum tool, as 64 lower-case digits.
std::string sha256sum(const std::string& path);

} // namespace http_test
