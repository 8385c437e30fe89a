/*
 * Fetches text answers over HTTP, sorts them by status into values and error texts, and hashes
 * files. Http::get_api and Http::get_text both run one GET through fetch_text, which collects the
 * answer in a TextSink, and both pass the body of a 200 through read_text_capped before returning
 * it. Without a head the caller gets a "couldn't reach" error, while a failure after the head
 * travels in the Body and matters only for a 200. The client and its proxy choice live in Impl and
 * serve every request of one Http.
 */
#include "morvo_update/http.hpp"

#include "morvo_update/proxy.hpp"
#include "quorvant_core/utf8.hpp"

#include "http_client.hpp"
#include "http_impl.hpp"
#include "text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <new>
#include <system_error>
#include <thread>

namespace morvo_update::http {

namespace {

using detail::Head;
using detail::Setup;
using text::trim;

constexpr std::string_view kService = "GitHub";

// A decimal integer within the signed 64-bit range, with an optional sign.
bool integer(std::string_view s) {
    // std::from_chars takes a minus but no plus, so the sign is cut off here and only a minus is
    // put back.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    // With the minus back in place the lowest value fits too: "-9223372036854775808" is accepted,
    // while the same digits without the sign are out of range and refused.
    const std::string digits = negative ? "-" + std::string(s) : std::string(s);
    std::int64_t value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

// get_api asks this for a 403 or a 429, so the two header tests decide the 403 case. A Retry-After
// that holds a date instead of a number does not count.
bool rate_limited(const Head& head) {
    if (head.status == 429) return true;
    if (auto v = head.header("x-ratelimit-remaining"); v && trim(*v) == "0") return true;
    if (auto v = head.header("retry-after"); v && integer(trim(*v))) return true;
    return false;
}

// Keeps the head and at most kTextLimit + 1 bytes of the body, then stops the transfer.
class TextSink final : public detail::Sink {
  public:
    Head head_seen;
    std::string bytes;
    bool full = false;

    bool head(const Head& head) override {
        head_seen = head;
        return true;
    }
    bool body(std::span<const char> data) override {
        // At least 1, because the call that uses up the room also stops the transfer. The byte
        // past kTextLimit lets read_text_capped tell an answer of exactly kTextLimit bytes, which
        // passes, from a longer one.
        const std::size_t room = kTextLimit + 1 - bytes.size();
        if (data.size() >= room) {
            bytes.append(data.data(), room);
            full = true;
            return false;
        }
        bytes.append(data.data(), data.size());
        return true;
    }
};

struct TextAnswer {
    Head head;
    Body body;
};

// A GET of a text answer; the error is the client's description when no answer came.
quorvant_core::Result<TextAnswer, std::string> fetch_text(detail::Client& client, Setup setup,
                                                          std::string_view address,
                                                          std::span<const std::string> headers) {
    TextSink sink;
    const detail::Outcome out = client.get(setup, std::string(address), headers, sink);
    if (!out.answered) return std::unexpected(out.failure.value_or("no answer"));
    TextAnswer answer{std::move(sink.head_seen), {std::move(sink.bytes), std::nullopt}};
    // A transfer that broke off after the head is still an answer, with the reason kept beside the
    // bytes. One that the sink cut at the limit is left to the size check.
    if (!sink.full) answer.body.failure = out.failure;
    return answer;
}

} // namespace

// Decides whether get_text may use plain http without a proxy. The port must be written out:
// localhost with port 8080 passes, localhost alone does not, nor does another spelling such as
// 127.0.0.2.
bool is_loopback(std::string_view address) {
    constexpr std::string_view kScheme = "http://";
    if (!address.starts_with(kScheme)) return false;
    address.remove_prefix(kScheme.size());
    const std::string_view authority = address.substr(0, address.find_first_of("/?#"));
    // The last colon, since "[::1]:8080" has colons inside its name. A user part with '@' ends up
    // in the name or the port and fails the tests below.
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = authority.substr(0, colon);
    if (name != "localhost" && name != "127.0.0.1" && name != "[::1]") return false;
    std::string_view port = authority.substr(colon + 1);
    if (port.starts_with('+')) port.remove_prefix(1);
    // Five digits at most keep the sum at or below 99999, so it can't overflow before the range
    // check.
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

// Serves the error texts: a port stays in the result, and an address without "://" comes back
// whole.
std::string host(std::string_view address) {
    const auto sep = address.find("://");
    if (sep == std::string_view::npos) return std::string(address);
    const std::string_view rest = address.substr(sep + 3);
    return std::string(rest.substr(0, rest.find('/')));
}

// Two digits for each byte, high half first, so 0x0a becomes "0a" and the length is twice the
// input's.
std::string hex(std::span<const std::uint8_t> bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Hashes block by block, so memory use doesn't grow with the file. Failing to open or read is
// returned as an error; failing to set up the digest throws std::bad_alloc.
quorvant_core::Result<std::string, Error> sha256_file(const std::filesystem::path& path) {
    auto failed = [&](int errnum) {
        return std::unexpected(fmt::format("couldn't read {} ({})",
                                           quorvant_core::utf8::lossy(path.native()),
                                           std::generic_category().message(errnum)));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // Closes the descriptor on every way out, the throw below included. By then failed() has
    // already turned errno into its message.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    std::array<unsigned char, 8192> block{};
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            // A signal that interrupts the read is no failure, so the read is tried again.
            if (errno == EINTR) continue;
            return failed(errno);
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n));
    }
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    EVP_DigestFinal_ex(ctx.get(), digest.data(), &size);
    return hex(std::span(digest.data(), size));
}

// Reports a broken transfer first, then bad encoding, then excess size. The body is taken by value
// so that its bytes can be moved into the result.
quorvant_core::Result<std::string, Error> read_text_capped(Body body) {
    if (body.failure) return std::unexpected(std::move(*body.failure));
    if (!quorvant_core::utf8::is_valid(body.bytes)) {
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    if (body.bytes.size() > kTextLimit) {
        return std::unexpected(fmt::format("the answer is larger than {} bytes", kTextLimit));
    }
    return std::move(body.bytes);
}

Http::Http(std::string_view user_agent) : Http(user_agent, Testing{}) {}

// The proxy is picked once, here, and stays the same for the life of this Http.
Http::Http(std::string_view user_agent, Testing testing)
    : impl_(std::make_unique<Impl>(user_agent, proxy::pick(), std::move(testing))) {}

// Defined where Impl is complete, which std::unique_ptr needs to destroy it. A moved-from Http
// holds no Impl, so it can't make requests.
Http::~Http() = default;
Http::Http(Http&&) noexcept = default;
Http& Http::operator=(Http&&) noexcept = default;

Http::Impl::Impl(std::string_view user_agent, const std::optional<proxy::Proxy>& proxy,
                 Testing testing)
    : client(user_agent, proxy, testing.trust_file,
             testing.head_limit.value_or(detail::Client::kHeadLimit)),
      sleep(std::move(testing.sleep)) {
    // Fills in the real sleep, so that sleep can be called without a check for an empty function.
    if (!sleep) sleep = [](std::chrono::milliseconds step) { std::this_thread::sleep_for(step); };
}

// 200, 304, 404 and a rate limit come back as kinds of ApiAnswer for the caller to act on; every
// other status is an error.
quorvant_core::Result<ApiAnswer, Error> Http::get_api(std::string_view address) {
    const std::string headers[] = {"Accept: application/vnd.github+json",
                                   "X-GitHub-Api-Version: 2022-11-28"};
    auto answer = fetch_text(impl_->client, Setup::Api, address, headers);
    if (!answer)
        return std::unexpected(fmt::format("couldn't reach {} ({})", kService, answer.error()));
    const long status = answer->head.status;
    if (status == 200) {
        auto text = read_text_capped(std::move(answer->body));
        if (!text) {
            return std::unexpected(
                fmt::format("unreadable answer from {} ({})", kService, text.error()));
        }
        return ApiAnswer{ApiAnswer::Kind::Text, std::move(*text)};
    }
    if (status == 304) return ApiAnswer{ApiAnswer::Kind::NotModified, {}};
    if (status == 404) return ApiAnswer{ApiAnswer::Kind::NotFound, {}};
    // A 403 may mean a rate limit or a plain refusal, and the headers tell which. A 429 passes
    // rate_limited by its status, so the error below is reached by a 403.
    if (status == 403 || status == 429) {
        if (rate_limited(answer->head)) return ApiAnswer{ApiAnswer::Kind::RateLimited, {}};
        return std::unexpected(fmt::format("{} refused the request (HTTP {})", kService, status));
    }
    return std::unexpected(fmt::format("{} answered HTTP {}", kService, status));
}

// A 404 gives an empty optional, which differs from a 200 with an empty body: that gives an empty
// string. The setup matters because Api refuses plain http, while Local allows it and skips the
// proxy.
quorvant_core::Result<std::optional<std::string>, Error> Http::get_text(std::string_view address) {
    const Setup setup = is_loopback(address) ? Setup::Local : Setup::Api;
    auto answer = fetch_text(impl_->client, setup, address, {});
    if (!answer) {
        return std::unexpected(
            fmt::format("couldn't reach {} ({})", host(address), answer.error()));
    }
    const long status = answer->head.status;
    if (status == 200) {
        auto text = read_text_capped(std::move(answer->body));
        if (!text) return std::unexpected(fmt::format("unreadable answer ({})", text.error()));
        return std::optional<std::string>(std::move(*text));
    }
    if (status == 404) return std::optional<std::string>();
    return std::unexpected(fmt::format("{} answered HTTP {}", host(address), status));
}

} // namespace morvo_update::http
