/*
 * Builds what the HTTP tests share: servers, clients, certificates and test data. Tls gives both
 * sides files from one set, so the client trusts the CA made along with the server's certificate.
 * That set is made on first use and kept for the whole process.
 */
#include "http_fixture.hpp"

#include <unistd.h>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>
#include <stdexcept>

namespace http_test {

namespace tk = quorvant_testkit;

namespace {

// The CA and server certificates, made once a process: making them runs openssl for three new
// keys, which cost more than most of these tests, and no test changes them or needs them new.
const tk::TlsFiles& shared_tls_files() {
    // The folder is static as well and is declared first, so it is destroyed last and outlives the
    // files made in it.
    static const tk::TempDir folder;
    static const tk::TlsFiles files = tk::make_tls_files(folder.file("pki"));
    return files;
}

}  // namespace

Tls::Tls() : files(shared_tls_files()) {}

std::unique_ptr<tk::HttpServer> Tls::server(std::string address, bool other) const {
    tk::HttpServer::Options o;
    o.address = std::move(address);
    o.cert = other ? files.other_cert : files.cert;
    o.key = other ? files.other_key : files.key;
    return std::make_unique<tk::HttpServer>(std::move(o));
}

// The client keeps the pointer, so the vector must outlive it. With null the sleep hook stays
// unset.
morvo_update::http::Http Tls::client(std::vector<std::chrono::milliseconds>* sleeps) const {
    morvo_update::http::Http::Testing t;
    t.trust_file = files.ca;
    if (sleeps != nullptr)
        t.sleep = [sleeps](std::chrono::milliseconds step) { sleeps->push_back(step); };
    return morvo_update::http::Http(kAgent, std::move(t));
}

std::unique_ptr<tk::HttpServer> plain_server(std::string address) {
    tk::HttpServer::Options o;
    o.address = std::move(address);
    return std::make_unique<tk::HttpServer>(std::move(o));
}

// The system picks a free port, which is closed again without ever listening, so connections to it
// are refused.
std::uint16_t closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        throw std::runtime_error("no loopback port");
    }
    ::close(fd);
    return ntohs(sa.sin_port);
}

// The same seed gives the same bytes on every machine. The last draw may be used in part: 10 bytes
// take two draws and 2 bytes of the second.
std::string random_bytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t v = gen();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k)
            out[i + k] = static_cast<char>((v >> (8 * k)) & 0xff);
    }
    return out;
}

std::string sha256sum(const std::string& path) {
    const auto r = tk::run_tool({"sha256sum", path});
    if (r.exit_code != 0 || r.out.size() < 64) {
        // The test is marked as failed but goes on, with an empty digest.
        ADD_FAILURE() << "sha256sum failed: " << r.err;
        return {};
    }
    return r.out.substr(0, 64);
}

} // namespace http_test
