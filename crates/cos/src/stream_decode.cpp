// Decoding a stream's data through the filter chain its dictionary names (ISO 32000-1 §7.3.8.2,
// §7.4), and making new FlateDecode streams.

#include "quorvant_cos/stream_decode.hpp"

#include "quorvant_filters/filters.hpp"
#include "quorvant_filters/flate.hpp"

#include <algorithm>
#include <optional>

namespace quorvant_cos::object {
namespace {

using quorvant_filters::Filter;
using quorvant_filters::FilterError;
using quorvant_filters::Params;
using quorvant_filters::RunMode;

// No single stream may decode to more than this, whatever its caller allows.
constexpr std::size_t kStreamCeiling = 1'073'741'824; // 1 GiB

Params params_of(const Dict* d) {
    Params p;
    if (d == nullptr) return p;
    const auto read = [&](std::string_view key, std::int64_t& field) {
        if (const Object* v = d->get(key)) {
            if (auto i = v->as_int()) field = *i;
        }
    };
    read("Predictor", p.predictor);
    read("Colors", p.colors);
    read("BitsPerComponent", p.bits_per_component);
    read("Columns", p.columns);
    read("EarlyChange", p.early_change);
    return p;
}

struct Outcome {
    quorvant_core::Result<quorvant_filters::Decoded, FilterError> value;
    std::size_t produced = 0;
};

Outcome run_stream(const Stream& s, std::size_t limit, bool first_only, RunMode mode) {
    auto chain = s.readable_filters();
    if (!chain) return {std::unexpected(std::move(chain).error()), 0};
    limit = std::min(limit, kStreamCeiling);
    const auto raw = s.data.view();
    if (chain->empty()) {
        if (raw.size() > limit) return {std::unexpected(FilterError::over_limit(limit)), 0};
        return {quorvant_filters::Decoded{std::vector<std::uint8_t>(raw.begin(), raw.end()), false},
                raw.size()};
    }
    if (first_only) chain->resize(1);
    quorvant_filters::RunResult r = quorvant_filters::run(*chain, raw, limit, mode);
    return {std::move(r.value), r.produced};
}

quorvant_core::Result<std::vector<std::uint8_t>, CosError> plain(Outcome o) {
    if (!o.value) return std::unexpected(CosError::decode(o.value.error().message()));
    return std::move(o.value->bytes);
}

CountedDecode counted(Outcome o) {
    if (!o.value) return std::unexpected(std::pair{std::move(o.value).error(), o.produced});
    return std::pair{std::move(o.value->bytes), o.produced};
}

constexpr RunMode kStrict{.strict = true, .counted = false};
constexpr RunMode kTolerant{.strict = false, .counted = false};

} // namespace

FilterChain Stream::filters() const {
    std::vector<std::string_view> names;
    if (const Object* f = dict.get("Filter")) {
        if (auto n = f->as_name()) {
            names.push_back(*n);
        } else if (const Array* a = f->as_array()) {
            for (const Object& e : *a) {
                if (auto element = e.as_name()) names.push_back(*element);
            }
        }
    }
    // One entry per position; nullopt stands for an element that is no dictionary.
    std::vector<std::optional<const Dict*>> parms;
    if (const Object* p = dict.get("DecodeParms")) {
        if (const Dict* d = p->as_dict()) {
            parms.emplace_back(d);
        } else if (const Array* a = p->as_array()) {
            for (const Object& e : *a) {
                if (const Dict* element = e.as_dict()) {
                    parms.emplace_back(element);
                } else if (const Stream* st = e.as_stream()) {
                    parms.emplace_back(&st->dict);
                } else {
                    parms.emplace_back(std::nullopt);
                }
            }
        }
    }
    FilterChain chain;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Crypt (ISO 32000-1 §7.4.10) is undone by decryption, not here.
        if (names[i] == "Crypt") continue;
        const Dict* d = i < parms.size() && parms[i] ? *parms[i] : nullptr;
        chain.emplace_back(Filter::from_name(names[i]), params_of(d));
    }
    return chain;
}

quorvant_core::Result<FilterChain, FilterError> Stream::readable_filters() const {
    if (const Object* f = dict.get("Filter")) {
        bool readable = f->is_null() || f->as_name().has_value();
        if (const Array* a = f->as_array()) {
            readable = std::all_of(a->begin(), a->end(),
                                   [](const Object& e) { return e.as_name().has_value(); });
        }
        if (!readable) {
            return std::unexpected(
                FilterError::unsupported("/Filter is not a name or an array of names"));
        }
    }
    return filters();
}

quorvant_core::Result<std::vector<std::uint8_t>, CosError> Stream::decoded_strict() const {
    return plain(run_stream(*this, kStreamCeiling, false, kStrict));
}

quorvant_core::Result<std::vector<std::uint8_t>, CosError>
Stream::decoded_within(std::size_t limit) const {
    return plain(run_stream(*this, limit, false, kTolerant));
}

quorvant_core::Result<std::vector<std::uint8_t>, CosError>
Stream::decoded_first_filter_strict(std::size_t limit) const {
    return plain(run_stream(*this, limit, true, kStrict));
}

CountedDecode Stream::decoded_within_counted(std::size_t limit) const {
    return counted(run_stream(*this, limit, false, {.strict = false, .counted = true}));
}

CountedDecode Stream::decoded_strict_within_counted(std::size_t limit) const {
    return counted(run_stream(*this, limit, false, {.strict = true, .counted = true}));
}

Stream Stream::flate(Dict dict, std::span<const std::uint8_t> data) {
    dict.set("Filter", Object::name("FlateDecode"));
    dict.remove("DecodeParms");
    return Stream(std::move(dict), bytes::Bytes::from_vec(quorvant_filters::flate::encode(data)));
}

quorvant_core::Result<DecodedData, CosError> decoded_within_marked(const Stream& stream,
                                                                   std::size_t limit) {
    Outcome o = run_stream(stream, limit, false, kTolerant);
    if (!o.value) return std::unexpected(CosError::decode(o.value.error().message()));
    return DecodedData{std::move(o.value->bytes), o.value->damaged};
}

CountedMarkedDecode decoded_within_counted_marked(const Stream& stream, std::size_t limit) {
    Outcome o = run_stream(stream, limit, false, {.strict = false, .counted = true});
    if (!o.value) return std::unexpected(std::pair{std::move(o.value).error(), o.produced});
    return std::pair{DecodedData{std::move(o.value->bytes), o.value->damaged}, o.produced};
}

} // namespace quorvant_cos::object
