#pragma once
// Reading PDF object syntax (ISO 32000-1 §7.2, §7.3): the Lexer, a cursor over bytes that reads
// tokens, keywords and whole objects, and parse_indirect_in, which reads one indirect object
// of a file (§7.3.10) with its stream data (§7.3.8).
//
// Built for damaged input: it never reads outside its bytes, bounds nesting at 128 levels and
// one top-level object at 4,194,304 objects, and fails only with CosError::Syntax.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/bytes.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_cos::parser {

using object::Object;

inline constexpr unsigned kMaxDepth = 128;
inline constexpr std::size_t kMaxObjects = 0x400000;

// ISO 32000-1 §7.2.2: NUL, HT, LF, FF, CR, SP. Vertical tab is not white space.
constexpr bool is_whitespace(std::uint8_t b) {
    return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}
constexpr bool is_delimiter(std::uint8_t b) {
    return b == '(' || b == ')' || b == '<' || b == '>' || b == '[' || b == ']' || b == '{' ||
           b == '}' || b == '/' || b == '%';
}
constexpr bool is_regular(std::uint8_t b) {
    return !is_whitespace(b) && !is_delimiter(b);
}

// One thread's cursor over borrowed bytes; any number of lexers may read the same bytes.
class Lexer {
  public:
    Lexer(std::span<const std::uint8_t> bytes, std::size_t start) : data(bytes), pos(start) {}
    Lexer(std::string_view bytes, std::size_t start)
        : data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), pos(start) {}

    std::span<const std::uint8_t> data;
    // Offset of the next byte; every error offset is an offset into `data`.
    std::size_t pos = 0;
    // Objects begun since last set to 0; callers reset it before each top-level object.
    std::size_t objects = 0;

    // Steps over white space and comments.
    void skip_ws();
    // The run of regular bytes at pos (possibly empty); does not skip white space first.
    std::span<const std::uint8_t> token();
    // Skips white space, then consumes `keyword` when it is followed by white space, a
    // delimiter or the end; otherwise leaves pos after the skipped white space.
    bool eat_keyword(std::string_view keyword);
    // One object at nesting depth `depth` (callers pass 0).
    quorvant_core::Result<Object, CosError> object_depth(unsigned depth);
    quorvant_core::Result<Object, CosError> object() { return object_depth(0); }

    // Bodies of the bracketed forms, called with pos just after "(", "<", "/" or "<<".
    quorvant_core::Result<object::PdfString, CosError> literal_string();
    quorvant_core::Result<object::PdfString, CosError> hex_string();
    std::string name_body();
    quorvant_core::Result<object::Dict, CosError> dict_body(unsigned depth);

  private:
    quorvant_core::Result<Object, CosError> number();
    quorvant_core::Result<Object, CosError> array_body(unsigned depth);
    bool at_end() const { return pos >= data.size(); }
};

// The ascending offsets of every "endstream" in one file's bytes, computed once on first need
// and then read without locks by any thread. It belongs to the bytes it was first used with:
// the document store keeps one per opened file and shares it with every copy.
class EndstreamOffsets {
  public:
    // Computes the list on the first call (other callers wait), then returns it. `bytes` must
    // be the same bytes on every call: bytes of another length throw std::logic_error rather
    // than send a parse outside them. The list lives as long as this object.
    const std::vector<std::size_t>& get(std::span<const std::uint8_t> bytes) const;
    bool computed() const { return done_.load(std::memory_order_acquire); }

    static std::vector<std::size_t> compute(std::span<const std::uint8_t> bytes);

  private:
    mutable std::once_flag once_;
    mutable std::vector<std::size_t> offsets_;
    mutable std::size_t size_ = 0;
    mutable std::atomic<bool> done_{false};
};

// Answers an indirect /Length; the document store's loads the object, others return nothing.
using LengthResolver = std::function<std::optional<std::int64_t>(ObjRef)>;

// Reads the indirect object at `offset` in `bytes` (white space and comments before it are
// skipped). With `image` (the shared buffer holding exactly `bytes`) stream data views it;
// without, the data is copied. `endstream` may be null (then a stream's end is found by a
// forward scan). Fails only with CosError::Syntax.
quorvant_core::Result<std::pair<ObjRef, Object>, CosError>
parse_indirect_in(std::span<const std::uint8_t> bytes, const bytes::SharedBuf& image,
                  std::size_t offset, const LengthResolver& resolve_length,
                  const EndstreamOffsets* endstream);

// Reads only the header "N G obj" of the indirect object at `offset`, as parse_indirect_in
// does before the object itself: a caller that wants one number can refuse another at this
// cost instead of parsing a whole object that may be large. Fails with the same errors that
// parse_indirect_in gives for the header.
quorvant_core::Result<ObjRef, CosError> indirect_header_at(std::span<const std::uint8_t> bytes,
                                                           std::size_t offset);

// A length resolver that knows nothing.
std::optional<std::int64_t> no_length(ObjRef);

// Offsets of every "N G obj" header in raw bytes, in file order: two runs of digits separated
// by white space before "obj", with no regular character around them. For tools and tests that
// walk a file without its cross-reference index.
std::vector<std::size_t> object_header_offsets(std::string_view bytes);

} // namespace quorvant_cos::parser
