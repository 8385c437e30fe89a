#include "quorvant_cos/object.hpp"
#include "quorvant_cos/pdfdoc.hpp"

#include "utf8.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quorvant_cos::object {

namespace {

// Integer reading of a Real: finite and integral, truncated and clamped to the 64-bit range.
std::optional<std::int64_t> real_as_int(double d) {
    if (!std::isfinite(d) || d - std::trunc(d) != 0.0) return std::nullopt;
    constexpr double kTwo63 = 9223372036854775808.0;
    if (d >= kTwo63) return std::numeric_limits<std::int64_t>::max();
    if (d < -kTwo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

} // namespace

// ---- Dict ----

struct Dict::Index {
    // Looked up by string_view without making a string.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> map;
};

void Dict::IndexDeleter::operator()(Index* p) const noexcept {
    delete p;
}

Dict::Dict() = default;
Dict::Dict(Dict&& other) noexcept = default;
Dict& Dict::operator=(Dict&& other) noexcept = default;
Dict::~Dict() = default;

Dict::Dict(const Dict& other) : entries_(other.entries_) {
    if (other.index_) index_.reset(new Index(*other.index_));
}

Dict& Dict::operator=(const Dict& other) {
    if (this != &other) {
        Dict copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::pair<bool, std::size_t> Dict::position(std::string_view key) const {
    if (!index_) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const auto& k = entries_[i].first;
            if (k.size() == key.size() && std::equal(k.begin(), k.end(), key.begin())) {
                return {true, i};
            }
        }
        return {false, entries_.size()};
    }
    if (index_->map.empty()) return {false, 0};
    auto it = index_->map.find(key);
    if (it == index_->map.end()) return {false, 0};
    return {true, it->second};
}

const Object* Dict::get(std::string_view key) const {
    auto [found, at] = position(key);
    if (!found || at >= entries_.size()) return nullptr;
    return &entries_[at].second;
}

Object* Dict::get_mut(std::string_view key) {
    auto [found, at] = position(key);
    if (!found || at >= entries_.size()) return nullptr;
    return &entries_[at].second;
}

std::optional<std::int64_t> Dict::integer(std::string_view key) const {
    const Object* v = get(key);
    return v ? v->as_int() : std::nullopt;
}

std::optional<std::string_view> Dict::name(std::string_view key) const {
    const Object* v = get(key);
    return v ? v->as_name() : std::nullopt;
}

std::optional<ObjRef> Dict::reference(std::string_view key) const {
    const Object* v = get(key);
    return v ? v->as_ref() : std::nullopt;
}

void Dict::set(std::string key, Object value) {
    auto [found, at] = position(key);
    if (found && at < entries_.size()) {
        entries_[at].second = std::move(value);
        return;
    }
    std::size_t n = entries_.size();
    if (index_) {
        index_->map.emplace(key, n);
    } else if (n > 30) {
        auto idx = std::unique_ptr<Index, IndexDeleter>(new Index);
        idx->map.reserve(n + 1);
        for (std::size_t i = 0; i < n; ++i)
            idx->map.emplace(entries_[i].first, i);
        idx->map.emplace(key, n);
        index_ = std::move(idx);
    }
    // Room for a few entries at once: a dictionary read from a file rarely has one, and growing
    // one entry at a time costs an allocation and a move of every entry per doubling.
    if (entries_.capacity() == 0) entries_.reserve(4);
    entries_.emplace_back(std::move(key), std::move(value));
}

std::optional<Object> Dict::remove(std::string_view key) {
    auto [found, at] = position(key);
    if (!found || at >= entries_.size()) return std::nullopt;
    if (index_) {
        auto it = index_->map.find(key);
        if (it != index_->map.end()) index_->map.erase(it);
        for (auto& [k, pos] : index_->map) {
            if (pos > at) --pos;
        }
    }
    Object value = std::move(entries_[at].second);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    return value;
}

bool operator==(const Dict& a, const Dict& b) {
    return a.entries_ == b.entries_;
}

// ---- Object ----

std::optional<std::int64_t> Object::as_int() const {
    if (auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (auto* d = std::get_if<double>(&value)) return real_as_int(*d);
    return std::nullopt;
}

std::optional<double> Object::as_f64() const {
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::string_view> Object::as_name() const {
    if (auto* n = std::get_if<Name>(&value)) return std::string_view(n->bytes);
    return std::nullopt;
}

std::optional<ObjRef> Object::as_ref() const {
    if (auto* r = std::get_if<ObjRef>(&value)) return *r;
    return std::nullopt;
}

std::optional<bool> Object::as_bool() const {
    if (auto* b = std::get_if<bool>(&value)) return *b;
    return std::nullopt;
}

bool operator==(const Object& a, const Object& b) {
    return a.value == b.value;
}

// ---- Stream ----

Stream Stream::from_raw(Dict dict, std::vector<std::uint8_t> raw) {
    return Stream(std::move(dict), bytes::Bytes::from_vec(std::move(raw)));
}

bool operator==(const Stream& a, const Stream& b) {
    return a.dict == b.dict && a.data == b.data;
}

// ---- PdfString ----

namespace {

// PDFDocEncoding (ISO 32000-1 Annex D.2) where it differs from Latin-1: 0x18..0x1F, 0x80..0xA0.
constexpr char16_t kDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t kDoc80[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

bool is_text_byte(std::uint8_t b) {
    return (b >= 0x20 && b <= 0x7E) || b == 0x09 || b == 0x0A || b == 0x0D;
}

} // namespace

char32_t pdfdoc(std::uint8_t b) {
    if (b >= 0x18 && b <= 0x1F) return kDoc18[b - 0x18];
    if (b >= 0x80 && b <= 0xA0) return kDoc80[b - 0x80];
    return b;
}

PdfString PdfString::text(std::string_view text) {
    if (std::ranges::all_of(text,
                            [](char c) { return is_text_byte(static_cast<std::uint8_t>(c)); })) {
        return PdfString{std::string(text), false};
    }
    std::string out = "\xFE\xFF";
    out.reserve(2 + text.size() * 2);
    auto unit = [&](char32_t u) {
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
        out.push_back(static_cast<char>(u & 0xFF));
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = utf8::next(text, i);
        if (cp >= 0x10000) {
            char32_t v = cp - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return PdfString{std::move(out), false};
}

std::string PdfString::to_text() const {
    std::string_view b = bytes;
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(b[k]); };
    std::string out;
    out.reserve(b.size());
    if (b.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        std::size_t units = (b.size() - 2) / 2;
        auto unit = [&](std::size_t k) -> char32_t {
            return static_cast<char32_t>((byte(2 + 2 * k) << 8) | byte(3 + 2 * k));
        };
        for (std::size_t k = 0; k < units; ++k) {
            char32_t u = unit(k);
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
                    utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
                    ++k;
                } else {
                    utf8::append(out, utf8::kReplacement);
                }
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                utf8::append(out, utf8::kReplacement);
            } else {
                utf8::append(out, u);
            }
        }
    } else if (b.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        std::string_view rest = b.substr(3);
        std::size_t i = 0;
        while (i < rest.size())
            utf8::append(out, utf8::next(rest, i));
    } else if (std::ranges::any_of(b,
                                   [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; }) &&
               utf8::valid(b)) {
        out.assign(b);
    } else {
        for (char c : b)
            utf8::append(out, pdfdoc(static_cast<std::uint8_t>(c)));
    }
    // U+FEFF is EF BB BF in UTF-8.
    std::size_t skip = 0;
    while (out.size() - skip >= 3 && out.compare(skip, 3, "\xEF\xBB\xBF") == 0)
        skip += 3;
    out.erase(0, skip);
    return out;
}

// ---- array readers ----

namespace {

template <class T, class F> std::vector<T> filtered(std::span<const Object> items, F conv) {
    std::vector<T> out;
    out.reserve(items.size());
    for (const auto& o : items) {
        if (auto v = conv(o)) out.push_back(*v);
    }
    return out;
}

template <class T, class F>
std::optional<std::vector<T>> strict(std::span<const Object> items, F conv) {
    std::vector<T> out;
    out.reserve(items.size());
    for (const auto& o : items) {
        auto v = conv(o);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

auto kInt = [](const Object& o) { return o.as_int(); };
auto kF64 = [](const Object& o) { return o.as_f64(); };
auto kName = [](const Object& o) { return o.as_name(); };
auto kRef = [](const Object& o) { return o.as_ref(); };

} // namespace

std::vector<std::int64_t> ints_of(std::span<const Object> items) {
    return filtered<std::int64_t>(items, kInt);
}
std::optional<std::vector<std::int64_t>> ints_strict(std::span<const Object> items) {
    return strict<std::int64_t>(items, kInt);
}
std::vector<double> f64s_of(std::span<const Object> items) {
    return filtered<double>(items, kF64);
}
std::optional<std::vector<double>> f64s_strict(std::span<const Object> items) {
    return strict<double>(items, kF64);
}
std::vector<std::string_view> names_of(std::span<const Object> items) {
    return filtered<std::string_view>(items, kName);
}
std::optional<std::vector<std::string_view>> names_strict(std::span<const Object> items) {
    return strict<std::string_view>(items, kName);
}
std::vector<ObjRef> refs_of(std::span<const Object> items) {
    return filtered<ObjRef>(items, kRef);
}
std::optional<std::vector<ObjRef>> refs_strict(std::span<const Object> items) {
    return strict<ObjRef>(items, kRef);
}

void sort_by_int(std::span<Object> items) {
    std::sort(items.begin(), items.end(),
              [](const Object& a, const Object& b) { return a.as_int() < b.as_int(); });
}

} // namespace quorvant_cos::object
