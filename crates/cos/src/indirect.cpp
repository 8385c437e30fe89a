// Indirect objects and stream data (ISO 32000-1 §7.3.8, §7.3.10). Stream data is a view into
// the shared file image; a stream's end is found even when its /Length is wrong or missing.

#include "quorvant_cos/parser.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace quorvant_cos::parser {

using quorvant_core::Result;

namespace {

constexpr std::string_view kEndstream = "endstream";

// Accepts decimal digits with at most one leading plus: "+12" gives 12, while "-1", "++1", an
// empty token and a value beyond 64 bits give nothing.
std::optional<std::uint64_t> header_number(std::span<const std::uint8_t> tok) {
    std::string_view t(reinterpret_cast<const char*>(tok.data()), tok.size());
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || !std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

std::size_t find_endstream(std::span<const std::uint8_t> bytes, std::size_t from) {
    if (from > bytes.size()) return std::string_view::npos;
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return all.find(kEndstream, from);
}

// The header "N G obj" from the lexer's position; the lexer ends after "obj".
Result<ObjRef, CosError> read_header(Lexer& lx, std::size_t offset) {
    lx.skip_ws();
    auto num = header_number(lx.token());
    lx.skip_ws();
    auto gen = header_number(lx.token());
    if (!num || !gen) return std::unexpected(CosError::syntax("expected object header", offset));
    if (!lx.eat_keyword("obj")) return std::unexpected(CosError::syntax("expected 'obj'", lx.pos));
    // Oversized values saturate instead of wrapping, so generation 70000 becomes 65535 and not
    // 4464, which could match another object's reference.
    return ObjRef{static_cast<std::uint32_t>(std::min<std::uint64_t>(*num, 0xFFFFFFFFu)),
                  static_cast<std::uint16_t>(std::min<std::uint64_t>(*gen, 0xFFFFu))};
}

} // namespace

// Reads only the header, without parsing the body. An offset past the end is clamped for reading,
// but a failed number is reported at the offset the caller gave.
Result<ObjRef, CosError> indirect_header_at(std::span<const std::uint8_t> bytes,
                                            std::size_t offset) {
    Lexer lx(bytes, std::min(offset, bytes.size()));
    return read_header(lx, offset);
}

// A resolver for callers that cannot look up an indirect /Length; parse_indirect_in then finds the
// stream's end by searching for "endstream".
std::optional<std::int64_t> no_length(ObjRef) {
    return std::nullopt;
}

// Offsets come out in ascending order, which the binary search in parse_indirect_in needs.
std::vector<std::size_t> EndstreamOffsets::compute(std::span<const std::uint8_t> bytes) {
    std::vector<std::size_t> out;
    std::size_t at = find_endstream(bytes, 0);
    while (at != std::string_view::npos) {
        out.push_back(at);
        at = find_endstream(bytes, at + 1);
    }
    return out;
}

// The first call builds the table and later ones, from other threads too, share it. The check
// compares sizes only, so different bytes of equal length go unnoticed; callers must pass the same
// bytes each time.
const std::vector<std::size_t>& EndstreamOffsets::get(std::span<const std::uint8_t> bytes) const {
    std::call_once(once_, [&] {
        offsets_ = compute(bytes);
        size_ = bytes.size();
        done_.store(true, std::memory_order_release);
    });
    if (bytes.size() != size_) {
        throw std::logic_error("endstream offsets used with bytes they were not built from");
    }
    return offsets_;
}

// Parses header and body, then the stream data if there is any. When `image` is set the data is a
// view into it, otherwise a copy. Stream positions found in `bytes` index `image` directly, so
// both must start at the same byte.
Result<std::pair<ObjRef, object::Object>, CosError>
parse_indirect_in(std::span<const std::uint8_t> bytes, const bytes::SharedBuf& image,
                  std::size_t offset, const LengthResolver& resolve_length,
                  const EndstreamOffsets* endstream) {
    const std::size_t n = bytes.size();
    Lexer lx(bytes, std::min(offset, n));
    auto header = read_header(lx, offset);
    if (!header) return std::unexpected(std::move(header).error());
    const ObjRef ref = *header;

    lx.objects = 0;
    auto body = lx.object_depth(0);
    if (!body) {
        // An empty body, as in "5 0 obj endobj", is accepted as a default Object instead of
        // failing.
        if (lx.eat_keyword("endobj")) return std::pair{ref, object::Object()};
        return std::unexpected(std::move(body).error());
    }
    lx.skip_ws();
    if (body->kind() != object::ObjectKind::Dictionary || !lx.eat_keyword("stream")) {
        return std::pair{ref, std::move(*body)};
    }

    // ISO 32000-1 §7.3.8.1: "stream" ends with CR LF or LF; writers also leave spaces before
    // it, or a lone CR. Spaces not followed by a line end belong to the data.
    std::size_t after_kw = lx.pos;
    // Blanks are skipped on trial: `q` is taken only if a line end follows, otherwise the data
    // starts right after the keyword.
    std::size_t q = after_kw;
    while (q < n && (bytes[q] == ' ' || bytes[q] == '\t'))
        ++q;
    std::size_t s = (q < n && (bytes[q] == '\n' || bytes[q] == '\r')) ? q : after_kw;
    if (s + 1 < n && bytes[s] == '\r' && bytes[s + 1] == '\n') {
        s += 2;
    } else if (s < n && (bytes[s] == '\r' || bytes[s] == '\n')) {
        s += 1;
    }

    // The dictionary is moved out of `body`, which must not be used from here on.
    object::Dict dict = std::move(*body->as_dict_mut());
    std::optional<std::int64_t> declared;
    if (const object::Object* len = dict.get("Length")) {
        if (auto* i = std::get_if<std::int64_t>(&len->value)) {
            declared = *i;
        } else if (auto r = len->as_ref(); r && resolve_length) {
            declared = resolve_length(*r);
        }
    }
    // The declared length counts only if "endstream" is found where it ends. With data at 100 and
    // /Length 50, the probe starts at 150. The sum saturates, so a huge length fails the bounds
    // test instead of wrapping to a small one.
    std::optional<std::size_t> length;
    if (declared && *declared >= 0) {
        auto l = static_cast<std::uint64_t>(*declared);
        std::uint64_t end = l > std::numeric_limits<std::uint64_t>::max() - s
                                ? std::numeric_limits<std::uint64_t>::max()
                                : s + l;
        if (end <= n) {
            Lexer probe(bytes, static_cast<std::size_t>(end));
            if (probe.eat_keyword(kEndstream)) length = static_cast<std::size_t>(l);
        }
    }
    // Without a confirmed length the data runs to the first "endstream" at or after `s`. The
    // prepared table spares a scan of the bytes for each such stream.
    if (!length) {
        std::size_t e = std::string_view::npos;
        if (endstream) {
            const auto& all = endstream->get(bytes);
            auto it = std::lower_bound(all.begin(), all.end(), s);
            if (it != all.end()) e = *it;
        } else if (n >= kEndstream.size()) {
            e = find_endstream(bytes, s);
        }
        if (e == std::string_view::npos) {
            return std::unexpected(CosError::syntax("stream without endstream", s));
        }
        // Drops one line end before the keyword, LF first so that a CR LF pair goes whole. With
        // `s` at 100, the keyword at 152 and CR LF before it, the length is 50.
        if (e > s && bytes[e - 1] == '\n') --e;
        if (e > s && bytes[e - 1] == '\r') --e;
        length = e - s;
    }

    std::size_t l = *length;
    const std::size_t limit = image ? image->size() : n;
    // Testing `l` first keeps `limit - l` from wrapping, and no sum is formed that could overflow.
    if (l > limit || s > limit - l) {
        return std::unexpected(CosError::syntax("stream data past the end of the file", s));
    }
    bytes::Bytes data = image ? bytes::Bytes(image, s, s + l)
                              : bytes::Bytes::from_vec(std::vector<std::uint8_t>(
                                    bytes.begin() + static_cast<std::ptrdiff_t>(s),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(s + l)));
    // The stored /Length now matches the data actually taken, replacing a wrong value or an
    // indirect reference.
    dict.set("Length", object::Object::integer(static_cast<std::int64_t>(l)));
    return std::pair{ref, object::Object(object::Stream(std::move(dict), std::move(data)))};
}

// Finds each "obj" and walks backwards over blanks, generation, blanks and number, recording where
// the number starts: "12 0 obj" at byte 40 gives 40. Nothing is parsed, so a match inside stream
// data or a string is listed too.
std::vector<std::size_t> object_header_offsets(std::string_view b) {
    std::vector<std::size_t> out;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto space = [](char c) { return is_whitespace(static_cast<std::uint8_t>(c)); };
    auto regular = [](char c) { return is_regular(static_cast<std::uint8_t>(c)); };
    for (std::size_t at = b.find("obj"); at != std::string_view::npos; at = b.find("obj", at + 1)) {
        // Skips longer words such as "object".
        if (at + 3 < b.size() && regular(b[at + 3])) continue;
        std::size_t i = at, ws = 0;
        while (i > 0 && space(b[i - 1])) --i, ++ws;
        std::size_t g_end = i;
        while (i > 0 && digit(b[i - 1])) --i;
        // "endobj" ends here, as no blank stands before its "obj".
        if (ws == 0 || i == g_end) continue;
        ws = 0;
        while (i > 0 && space(b[i - 1])) --i, ++ws;
        std::size_t n_end = i;
        while (i > 0 && digit(b[i - 1])) --i;
        // The number must not continue an earlier token, so "x12 0 obj" is passed over.
        if (ws == 0 || i == n_end || (i > 0 && regular(b[i - 1]))) continue;
        out.push_back(i);
    }
    return out;
}

} // namespace quorvant_cos::parser
