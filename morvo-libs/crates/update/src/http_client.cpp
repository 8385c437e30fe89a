/*
 * Runs single GET requests through libcurl, which is loaded at run time, and streams each answer
 * to a Sink. The Client constructor loads the library, fills State with the strings and prepares
 * one easy handle per Setup; Client::get then picks a handle and drives it through the shared
 * multi handle. During the transfer libcurl calls on_header and on_body, which record progress in
 * an Exchange on get's stack and hold the head back until it belongs to the final answer. When the
 * loop ends, get turns the Exchange and libcurl's result into an Outcome. State is shared between
 * calls without a lock, so one Client must not run two requests at once.
 */
#include "http_client.hpp"

#include "text.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include "quorvant_core/loaded_library.hpp"

#include <array>
#include <mutex>
#include <new>
#include <stdexcept>

namespace morvo_update::http::detail {

namespace {

using text::lower;

constexpr long kMaxRedirects = 10;
// Buffer size for the files setups, and so the largest piece their sinks receive; the text setups
// keep libcurl's default.
constexpr long kBodyBuffer = 262'144;
// Most bytes one answer's head may take: a server that keeps sending header lines must not
// fill the memory before a time limit ends the request.
constexpr std::size_t kMaxHead = 256 * 1024;

// An empty value passes, so Head::header returns an empty view for it and not "absent".
bool readable(std::string_view value) {
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
    }
    return true;
}

// Space and tab around a header value, and the line's end.
std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The statuses libcurl follows when the answer names a Location.
bool redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Gives the prefix of the proxy address, which tells libcurl how to talk to the proxy. With socks5
// libcurl looks up the host name itself, with socks5h the proxy does. A new Protocol needs a case
// here, since falling out of the switch is undefined.
std::string_view scheme(proxy::Protocol protocol) {
    switch (protocol) {
    case proxy::Protocol::Http:
        return "http";
    case proxy::Protocol::Https:
        return "https";
    case proxy::Protocol::Socks4:
        return "socks4";
    case proxy::Protocol::Socks4a:
        return "socks4a";
    case proxy::Protocol::Socks5:
        return "socks5";
    case proxy::Protocol::Socks5h:
        return "socks5h";
    }
    std::unreachable();
}

// libcurl, loaded with the first client rather than with the program: with the TLS, name
// lookup and directory libraries it brings it would be mapped and bound at every start, though
// most runs never fetch anything.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    // Variadic, and called through a pointer without curl's type-checking macro: numeric options
    // must be passed as long, hence the L suffixes in prepare.
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;

    // Loaded once per process; null when the library or one of its calls is missing.
    static const CurlLibrary* get() {
        // Initialized once even when several threads make their first client together. A failed
        // load is remembered as null and not tried again in this process.
        static const CurlLibrary* const lib = load();
        return lib;
    }

  private:
    static const CurlLibrary* load() {
        // Both objects are static so that the library and the pointers into it stay valid after
        // load returns.
        static quorvant_core::LoadedLibrary so("libcurl.so.4");
        static CurlLibrary lib;
        so.bind(lib.global_init, "curl_global_init");
        so.bind(lib.easy_init, "curl_easy_init");
        so.bind(lib.easy_cleanup, "curl_easy_cleanup");
        so.bind(lib.easy_setopt, "curl_easy_setopt");
        so.bind(lib.easy_getinfo, "curl_easy_getinfo");
        so.bind(lib.easy_strerror, "curl_easy_strerror");
        so.bind(lib.multi_init, "curl_multi_init");
        so.bind(lib.multi_cleanup, "curl_multi_cleanup");
        so.bind(lib.multi_add_handle, "curl_multi_add_handle");
        so.bind(lib.multi_remove_handle, "curl_multi_remove_handle");
        so.bind(lib.multi_perform, "curl_multi_perform");
        so.bind(lib.multi_poll, "curl_multi_poll");
        so.bind(lib.multi_info_read, "curl_multi_info_read");
        so.bind(lib.multi_strerror, "curl_multi_strerror");
        so.bind(lib.slist_append, "curl_slist_append");
        so.bind(lib.slist_free_all, "curl_slist_free_all");
        return so.complete() ? &lib : nullptr;
    }
};

// The library, once a client has found it.
const CurlLibrary& curl() { return *CurlLibrary::get(); }

// False when the library is missing.
bool global_init() {
    // Must come first: curl() dereferences the pointer without a check.
    if (CurlLibrary::get() == nullptr) return false;
    static std::once_flag once;
    // When the initialization throws, call_once leaves the flag unset, so the next client tries
    // again.
    std::call_once(once, [] {
        if (curl().global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::bad_alloc();
    });
    return true;
}

// One request's progress through the callbacks.
struct Exchange {
    Sink& sink;
    // The head being read now; it may still turn out to be a redirect's or an interim answer's.
    Head head;
    std::size_t head_bytes = 0;
    // A reason set by on_header itself, which get prefers to libcurl's general report of an
    // aborted callback.
    std::optional<std::string> failure;
    // Set once the final head has gone to the sink; on_header then ignores further lines.
    bool delivered = false;
    bool stopped = false;

    // Marks the head as delivered before asking the sink, so an answer whose sink refuses the head
    // still counts as answered. Returns whether the transfer should go on.
    bool deliver() {
        delivered = true;
        if (!sink.head(head)) stopped = true;
        return !stopped;
    }
};

// libcurl calls this for every header line, the status line and the closing blank line included.
// Returning n continues; returning 0 makes libcurl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (x.delivered) return n; // trailers
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new answer: after a redirect or an interim 1xx.
        x.head = {};
        x.head_bytes = 0;
        const auto sp = line.find(' ');
        // Needs a space and three more characters: in "HTTP/1.1 200 OK" the space is at 8 and
        // "200" is read from 9. A line without a numeric status leaves the status at 0.
        if (sp != std::string_view::npos && sp + 4 <= line.size()) {
            long status = 0;
            for (char c : line.substr(sp + 1, 3)) {
                if (c < '0' || c > '9') return n;
                status = status * 10 + (c - '0');
            }
            x.head.status = status;
        }
        return n;
    }
    // Counted per answer, as the status line sets it back to 0, so a chain of redirects doesn't
    // add up to the limit.
    x.head_bytes += n;
    if (x.head_bytes > kMaxHead) {
        x.failure = "the answer's head is larger than " + std::to_string(kMaxHead) + " bytes";
        return 0;
    }
    const std::string_view content = strip(line);
    // The blank line ends a head. A 302 with a Location is held back because libcurl goes on to
    // the next answer, a 302 without one is final, and a 1xx is followed by the real answer.
    if (content.empty()) {
        const bool followed = redirect_status(x.head.status) && x.head.has("location");
        if (x.head.status >= 200 && !followed && !x.deliver()) return 0;
        return n;
    }
    if (line.front() == ' ' || line.front() == '\t') return n; // folded lines are not read
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) return n;
    x.head.headers.emplace_back(lower(strip(content.substr(0, colon))),
                                std::string(strip(content.substr(colon + 1))));
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (x.stopped) return 0;
    // Body bytes can arrive for an answer whose head on_header held back; the sink must get that
    // head before the first byte.
    if (!x.delivered && !x.deliver()) return 0;
    if (!x.sink.body({data, n})) {
        x.stopped = true;
        return 0;
    }
    return n;
}

// Prefers the text in the handle's error buffer, which is more specific, and falls back to
// libcurl's general text for the code.
std::string describe(CURLcode code, const char* error) {
    std::string_view e(error);
    while (!e.empty() && (e.back() == '\n' || e.back() == '\r'))
        e.remove_suffix(1);
    if (!e.empty()) return std::string(e);
    return curl().easy_strerror(code);
}

// Owns a request's header list. libcurl uses the list without copying it, so it must live until
// the transfer is over.
struct Slist {
    curl_slist* list = nullptr;
    ~Slist() { curl().slist_free_all(list); }
    void add(const std::string& line) {
        // A failed append returns null and leaves the old list as it was; assigning only after the
        // check lets the destructor free it.
        curl_slist* next = curl().slist_append(list, line.c_str());
        if (next == nullptr) throw std::bad_alloc();
        list = next;
    }
};

} // namespace

// The first match decides: if its value is unreadable, a later header of the same name is not
// looked at. The view points into this Head and is valid only as long as its headers are
// unchanged.
std::optional<std::string_view> Head::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (n == name) {
            if (!readable(v)) return std::nullopt;
            return std::string_view(v);
        }
    }
    return std::nullopt;
}

bool Head::has(std::string_view name) const {
    for (const auto& h : headers) {
        if (h.first == name) return true;
    }
    return false;
}

struct Client::State {
    CURLM* multi = nullptr;
    // Indexed by the Setup's value, as is errors, so both sizes must match the number of setups.
    std::array<CURL*, 4> easy{};
    // libcurl writes to these buffers during transfers through the pointers given in prepare, so
    // they must not move.
    std::array<std::array<char, CURL_ERROR_SIZE>, 4> errors{};
    // What libcurl's options point at must outlive the handles.
    std::string user_agent;
    std::string trust_file;
    std::chrono::milliseconds head_limit{};
    std::string proxy_url;
    std::string no_proxy;
    std::optional<std::string> proxy_user;
    std::optional<std::string> proxy_password;

    // The null checks also cover a missing library, when curl() must not be called at all. The
    // easy handles go before the multi handle they ran in.
    ~State() {
        for (CURL* e : easy) {
            if (e != nullptr) curl().easy_cleanup(e);
        }
        if (multi != nullptr) curl().multi_cleanup(multi);
    }

    // Sets the options that hold for all requests of one setup; get adds those of the single
    // request. It reads the strings above, so they must be filled in first.
    void prepare(Setup setup) {
        const auto i = static_cast<std::size_t>(setup);
        CURL* e = curl().easy_init();
        if (e == nullptr) throw std::bad_alloc();
        // Stored at once, so ~State frees the handle whatever happens next.
        easy[i] = e;
        const bool files = setup == Setup::Files || setup == Setup::LocalFiles;
        const bool local = setup == Setup::Local || setup == Setup::LocalFiles;
        curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errors[i].data());
        curl().easy_setopt(e, CURLOPT_USERAGENT, user_agent.c_str());
        // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program
        // with several threads.
        curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
        curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
        // Without this the proxy's own "200" to a CONNECT would reach on_header and be delivered
        // as the final head.
        curl().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl().easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Release files are never fetched over plain http, and no redirect leaves https: only
        // the loopback setups may start at http, for a server on this machine.
        curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, local ? "http,https" : "https");
        curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl().easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
        curl().easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
        if (!trust_file.empty()) {
            curl().easy_setopt(e, CURLOPT_CAINFO, trust_file.c_str());
            curl().easy_setopt(e, CURLOPT_PROXY_CAINFO, trust_file.c_str());
        }
        // An empty proxy keeps libcurl from reading the proxy variables itself: the choice is
        // proxy::pick's alone.
        if (local || proxy_url.empty()) {
            curl().easy_setopt(e, CURLOPT_PROXY, "");
        } else {
            curl().easy_setopt(e, CURLOPT_PROXY, proxy_url.c_str());
            // Set even when the list is empty: an empty string keeps libcurl from reading the
            // no_proxy variable.
            curl().easy_setopt(e, CURLOPT_NOPROXY, no_proxy.c_str());
            // Passed apart from the proxy's address, so characters such as '@' or ':' in them need
            // no escaping.
            if (proxy_user) curl().easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy_user->c_str());
            if (proxy_password) curl().easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy_password->c_str());
        }
        if (files) {
            // No overall limit: a long download over a slow line must not be cut, only one that
            // stalls (below a byte a second for 300 s).
            curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 20'000L);
            curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 300L);
            curl().easy_setopt(e, CURLOPT_BUFFERSIZE, kBodyBuffer);
        } else {
            curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, 20'000L);
            if (local) curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 5'000L);
            // libcurl decodes the body before on_body sees it, so a sink's size limit counts
            // decoded bytes. The files setups don't ask for this and get the bytes as sent.
            curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        }
    }
};

Client::Client(std::string_view user_agent, const std::optional<proxy::Proxy>& proxy,
               const std::string& trust_file, std::chrono::milliseconds head_limit)
    : state_(std::make_unique<State>()) {
    // Without the library every request fails with the reason (below).
    if (!global_init()) return;
    State& s = *state_;
    s.user_agent = user_agent;
    s.trust_file = trust_file;
    s.head_limit = head_limit;
    if (proxy) {
        s.proxy_url = std::string(scheme(proxy->protocol)) + "://" + proxy->host + ":" +
                      std::to_string(proxy->port);
        for (const std::string& entry : proxy->no_proxy) {
            if (!s.no_proxy.empty()) s.no_proxy += ',';
            s.no_proxy += entry;
            // libcurl compares IPv6 hosts without their brackets.
            if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
                // An entry "[::1]" is thus listed twice, as "[::1],::1".
                s.no_proxy += ',';
                s.no_proxy += entry.substr(1, entry.size() - 2);
            }
        }
        s.proxy_user = proxy->user;
        s.proxy_password = proxy->password;
    }
    // A State whose multi is still null is how get recognizes that the library is missing.
    s.multi = curl().multi_init();
    if (s.multi == nullptr) throw std::bad_alloc();
    for (Setup setup : {Setup::Api, Setup::Files, Setup::Local, Setup::LocalFiles})
        s.prepare(setup);
}

Client::~Client() = default;

// The handles are kept between calls, so a later request can reuse an open connection.
Outcome Client::get(Setup setup, const std::string& url, std::span<const std::string> headers,
                    Sink& sink) {
    State& s = *state_;
    if (s.multi == nullptr) {
        Outcome missing;
        missing.failure = "the network library (libcurl.so.4) is not installed";
        return missing;
    }
    const auto i = static_cast<std::size_t>(setup);
    CURL* e = s.easy[i];
    // Clears the text of an earlier request, which describe would otherwise report for this one.
    s.errors[i][0] = '\0';
    Slist lines;
    for (const std::string& h : headers)
        lines.add(h);
    Exchange x{sink};
    curl().easy_setopt(e, CURLOPT_URL, url.c_str());
    curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl().easy_setopt(e, CURLOPT_HTTPHEADER, lines.list);
    curl().easy_setopt(e, CURLOPT_HEADERDATA, &x);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, &x);

    Outcome out;
    const bool files = setup == Setup::Files || setup == Setup::LocalFiles;
    const auto start = std::chrono::steady_clock::now();
    CURLcode code = CURLE_OK;
    bool done = false;
    if (curl().multi_add_handle(s.multi, e) != CURLM_OK) throw std::bad_alloc();
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl().multi_perform(s.multi, &running);
        if (mc != CURLM_OK) {
            out.failure = curl().multi_strerror(mc);
            break;
        }
        if (running == 0) {
            int left = 0;
            // The result is copied out here because the message is no longer valid once the handle
            // is removed.
            while (CURLMsg* m = curl().multi_info_read(s.multi, &left)) {
                if (m->msg == CURLMSG_DONE && m->easy_handle == e) {
                    code = m->data.result;
                    done = true;
                }
            }
            break;
        }
        if (x.stopped) break;
        if (!sink.keep_going()) {
            x.stopped = true;
            break;
        }
        // The clock starts before the connection is made, and redirects don't restart it, since
        // delivered waits for the final head. Once the head is in, only the stall limit applies.
        if (files && !x.delivered && std::chrono::steady_clock::now() - start > s.head_limit) {
            const auto ms = s.head_limit.count();
            // A limit of 60000 ms reads "within 60 seconds", one of 1500 ms "within 1500 ms".
            out.failure = ms % 1000 == 0 ? fmt::format("no answer within {} seconds", ms / 1000)
                                         : fmt::format("no answer within {} ms", ms);
            break;
        }
        // Short enough that a stop asked for during a stall is seen well within 100 ms.
        curl().multi_poll(s.multi, nullptr, 0, 50, nullptr);
    }
    // Ends a transfer that is still running and frees the handle for the next request. The
    // pointers to x and lines are then cleared, as both die with this call.
    curl().multi_remove_handle(s.multi, e);
    curl().easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    curl().easy_setopt(e, CURLOPT_HEADERDATA, nullptr);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, nullptr);

    if (x.failure) {
        out.failure = x.failure;
    } else if (done && !x.stopped) {
        if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS) {
            // A count above 0 means that a redirect led to the refused address, 0 that the
            // caller's own address was refused.
            long hops = 0;
            curl().easy_getinfo(e, CURLINFO_REDIRECT_COUNT, &hops);
            out.refused = true;
            out.failure = code == CURLE_TOO_MANY_REDIRECTS
                              ? fmt::format("the server redirected more than {} times", kMaxRedirects)
                          : hops > 0
                              ? std::string("the server redirected to an address that isn't https")
                              : std::string("the address isn't https");
        } else if (code != CURLE_OK) {
            out.failure = describe(code, s.errors[i].data());
        } else if (!x.delivered) {
            // An answer without a body whose head was not taken as final above.
            if (x.head.status >= 100) {
                x.deliver();
            } else {
                out.failure = "the server sent no HTTP answer";
            }
        }
    }
    // Read only now, because the deliver call just above can still change both flags.
    out.answered = x.delivered;
    out.stopped = x.stopped;
    // Covers a loop that ended without a result for this handle and without any other reason.
    if (!done && !x.stopped && !out.failure) out.failure = "the transfer did not finish";
    return out;
}

} // namespace morvo_update::http::detail
