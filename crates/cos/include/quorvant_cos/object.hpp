#pragma once
// The values PDF syntax is made of (ISO 32000-1 §7.3). Values have value semantics: copying an
// Object copies everything except stream data, which stays shared. Parsed values handed out by
// the document store are shared and never changed in place.
//
// Included nearly everywhere: keep it lean. The decoding methods of Stream are implemented in
// stream_decode.cpp and need quorvant_filters/ headers at the call site.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/bytes.hpp"
#include "quorvant_cos/error.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_filters {
struct Filter;
struct Params;
struct FilterError;
} // namespace quorvant_filters

namespace quorvant_cos::object {

// The ten variants of Object, in the order of its alternatives.
enum class ObjectKind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    String,
    Name,
    Array,
    Dictionary,
    Stream,
    Reference,
};

class Object;
class Dict;

// A PDF string: its bytes exactly as decoded from the file, no character encoding implied.
struct PdfString {
    std::string bytes;
    // Written in hexadecimal form in the file; the writer keeps that form. Part of equality.
    bool hex = false;

    // Text for storing: its own bytes when all printable ASCII (with tab, LF, CR), else FE FF
    // and UTF-16BE. `text` is UTF-8; invalid sequences become U+FFFD.
    static PdfString text(std::string_view text);
    // The string's text as UTF-8: UTF-16BE after FE FF, UTF-8 after EF BB BF or when valid
    // UTF-8 with a non-ASCII byte, else PDFDocEncoding; leading U+FEFF removed. Never fails.
    std::string to_text() const;

    friend bool operator==(const PdfString&, const PdfString&) = default;
};

// A name's bytes without the leading "/", escapes decoded.
struct Name {
    std::string bytes;
    friend bool operator==(const Name&, const Name&) = default;
};

struct Null {
    friend bool operator==(Null, Null) { return true; }
};

using Array = std::vector<Object>;

// An insertion-ordered dictionary with unique keys (ISO 32000-1 §7.3.7). Small dictionaries are
// scanned; appending the 32nd distinct key builds a hashed key index that then stays for the
// life of the dictionary and of its copies.
class Dict {
  public:
    using Entry = std::pair<std::string, Object>;

    Dict();
    Dict(const Dict& other);
    Dict(Dict&& other) noexcept;
    Dict& operator=(const Dict& other);
    Dict& operator=(Dict&& other) noexcept;
    ~Dict();

    // (found, position); position means nothing when not found.
    std::pair<bool, std::size_t> position(std::string_view key) const;
    // Borrowed until the dictionary is next changed.
    const Object* get(std::string_view key) const;
    Object* get_mut(std::string_view key);
    // An Integer, or a finite integral Real (truncated, clamped); never resolves references.
    std::optional<std::int64_t> integer(std::string_view key) const;
    // The bytes of a Name value; borrowed like `get`.
    std::optional<std::string_view> name(std::string_view key) const;
    std::optional<ObjRef> reference(std::string_view key) const;

    // Replaces the value of an existing key in place, else appends.
    void set(std::string key, Object value);
    void set(std::string_view key, Object value);
    void set(const char* key, Object value);
    std::optional<Object> remove(std::string_view key);

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool has_index() const { return index_ != nullptr; }

    // Same entries in the same order; the index does not matter.
    friend bool operator==(const Dict& a, const Dict& b);

  private:
    struct Index;
    struct IndexDeleter {
        void operator()(Index* p) const noexcept;
    };
    std::vector<Entry> entries_;
    std::unique_ptr<Index, IndexDeleter> index_;
};

// A filter chain read from a stream dictionary: the first filter is undone first.
using FilterChain = std::vector<std::pair<quorvant_filters::Filter, quorvant_filters::Params>>;
// Decoded bytes with the count charged to a DecodeBudget, or the filter error with that count.
using CountedDecode = quorvant_core::Result<std::pair<std::vector<std::uint8_t>, std::size_t>,
                                            std::pair<quorvant_filters::FilterError, std::size_t>>;

// A PDF stream (ISO 32000-1 §7.3.8): its dictionary and its raw data, still encoded. Copying
// deep-copies the dictionary and shares the data.
class Stream {
  public:
    Dict dict;
    bytes::Bytes data;

    Stream() = default;
    Stream(Dict d, bytes::Bytes b) : dict(std::move(d)), data(std::move(b)) {}
    // The data views a new buffer holding `raw` whole; /Length is not touched.
    static Stream from_raw(Dict dict, std::vector<std::uint8_t> raw);

    // Decoding: every method caps its limit at 1 GiB and never changes the stream.
    FilterChain filters() const;
    quorvant_core::Result<FilterChain, quorvant_filters::FilterError> readable_filters() const;
    quorvant_core::Result<std::vector<std::uint8_t>, CosError> decoded_strict() const;
    quorvant_core::Result<std::vector<std::uint8_t>, CosError>
    decoded_within(std::size_t limit) const;
    quorvant_core::Result<std::vector<std::uint8_t>, CosError>
    decoded_first_filter_strict(std::size_t limit) const;
    CountedDecode decoded_within_counted(std::size_t limit) const;
    CountedDecode decoded_strict_within_counted(std::size_t limit) const;
    // A new FlateDecode stream of `data` (zlib, level 6); /DecodeParms removed.
    static Stream flate(Dict dict, std::span<const std::uint8_t> data);

    friend bool operator==(const Stream& a, const Stream& b);
};

// One PDF value. The alternatives of `value` are in the order of Kind.
class Object {
  public:
    using Kind = ObjectKind;
    using Value = std::variant<Null, bool, std::int64_t, double, PdfString, Name, Array, Dict,
                               Stream, ObjRef>;

    Value value;

    Object() = default;
    explicit Object(Value v) : value(std::move(v)) {}
    template <class T, class... A>
    explicit Object(std::in_place_type_t<T> t, A&&... a) : value(t, std::forward<A>(a)...) {}
    // The conversions used when storing into a dictionary.
    Object(PdfString s) : value(std::in_place_type<PdfString>, std::move(s)) {}
    Object(std::int64_t i) : value(std::in_place_type<std::int64_t>, i) {}
    Object(int i) : value(std::in_place_type<std::int64_t>, i) {}
    Object(Dict d) : value(std::in_place_type<Dict>, std::move(d)) {}
    Object(Stream s) : value(std::in_place_type<Stream>, std::move(s)) {}
    Object(Array a) : value(std::in_place_type<Array>, std::move(a)) {}
    Object(ObjRef r) : value(std::in_place_type<ObjRef>, r) {}
    Object(Name n) : value(std::in_place_type<Name>, std::move(n)) {}
    // Would silently become an Integer: use Object::boolean and Object::real.
    Object(bool) = delete;
    Object(double) = delete;

    static Object null() { return Object(); }
    static Object boolean(bool b) { return Object(std::in_place_type<bool>, b); }
    static Object integer(std::int64_t i) { return Object(std::in_place_type<std::int64_t>, i); }
    static Object real(double d) { return Object(std::in_place_type<double>, d); }
    static Object string(std::string bytes, bool hex = false) {
        return Object(PdfString{std::move(bytes), hex});
    }
    // A Name holding a copy of `bytes` (given without the slash).
    static Object name(std::string_view bytes) {
        return Object(std::in_place_type<Name>, Name{std::string(bytes)});
    }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool is_null() const { return kind() == Kind::Null; }

    // Integer; or a finite integral Real, saturating at the 64-bit range. Otherwise nothing.
    std::optional<std::int64_t> as_int() const;
    // Real; or an Integer converted to the nearest double.
    std::optional<double> as_f64() const;
    // Borrowed name bytes; lives as long as this value is unchanged.
    std::optional<std::string_view> as_name() const;
    std::optional<ObjRef> as_ref() const;
    std::optional<bool> as_bool() const;

    // Typed views; null when the value is of another kind. Borrowed like as_name.
    const PdfString* as_string() const { return std::get_if<PdfString>(&value); }
    const Array* as_array() const { return std::get_if<Array>(&value); }
    const Dict* as_dict() const { return std::get_if<Dict>(&value); }
    const Stream* as_stream() const { return std::get_if<Stream>(&value); }
    Array* as_array_mut() { return std::get_if<Array>(&value); }
    Dict* as_dict_mut() { return std::get_if<Dict>(&value); }
    Stream* as_stream_mut() { return std::get_if<Stream>(&value); }

    // Structural: different kinds never equal; Real compares as double (NaN != NaN).
    friend bool operator==(const Object& a, const Object& b);
};

// Array readers: the filtering form keeps what converts, the strict form gives nothing as
// soon as one element does not.
std::vector<std::int64_t> ints_of(std::span<const Object> items);
std::optional<std::vector<std::int64_t>> ints_strict(std::span<const Object> items);
std::vector<double> f64s_of(std::span<const Object> items);
std::optional<std::vector<double>> f64s_strict(std::span<const Object> items);
std::vector<std::string_view> names_of(std::span<const Object> items);
std::optional<std::vector<std::string_view>> names_strict(std::span<const Object> items);
std::vector<ObjRef> refs_of(std::span<const Object> items);
std::optional<std::vector<ObjRef>> refs_strict(std::span<const Object> items);
// Sorts by as_int: elements without an integer first, the rest ascending.
void sort_by_int(std::span<Object> items);

inline void Dict::set(std::string_view key, Object value) {
    set(std::string(key), std::move(value));
}
inline void Dict::set(const char* key, Object value) {
    set(std::string(key), std::move(value));
}

} // namespace quorvant_cos::object

namespace quorvant_cos {
using object::Array;
using object::Dict;
using object::Object;
using object::PdfString;
using object::Stream;
} // namespace quorvant_cos
