// The optimizer run's stream steps over generated stream dictionaries and data: the first bytes
// pick /Filter (a name, or an array of names and stray values, LZW and the ASCII filters with
// their abbreviations among them), /DecodeParms (absent, null, a dictionary, an array of
// dictionaries, nulls, numbers and references) with integer and real predictor values, and
// /Type, /Subtype and /F; the rest is the data, taken as it is or first packed through the
// filters the dictionary names so that decoding reaches the predictors. Whatever a step gives
// back must decode to what the input decoded to. Nothing may crash, hang or take memory without
// bound.

#include "quorvant_cos/object.hpp"
#include "quorvant_filters/filters.hpp"
#include "fuzz_input.hpp"
#include "quorvant_optimize/run.hpp"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using quorvant_cos::ObjRef;
using quorvant_cos::object::Array;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
namespace streams = quorvant_optimize::streams;

using optimize_fuzz::Bytes;

const char* const kFilters[] = {"LZWDecode",      "LZW",       "ASCII85Decode", "A85",
                                "ASCIIHexDecode", "AHx",       "FlateDecode",   "Fl",
                                "RunLengthDecode", "Crypt",    "DCTDecode",     "Unknown"};
const char* const kParams[] = {"Predictor", "Colors", "BitsPerComponent", "Columns", "EarlyChange"};
const std::int64_t kValues[] = {0, 1, 2, 8, 10, 11, 12, 13, 14, 15, 16, 3, 4, -1, 100000};

Object parms(Bytes& in) {
    Dict d;
    for (int n = in.next() % 4; n > 0; --n) {
        const char* key = kParams[in.next() % std::size(kParams)];
        const std::uint8_t pick = in.next();
        if (pick % 11 == 0)
            d.set(key, Object::real(pick / 3.0));
        else
            d.set(key, Object::integer(kValues[pick % std::size(kValues)]));
    }
    return Object(std::move(d));
}

Object parms_value(Bytes& in, std::size_t filters) {
    switch (in.next() % 5) {
    case 0:
        return Object::null();
    case 1:
        return parms(in);
    case 2:
        return Object(ObjRef{1, 0});
    default: {
        Array a;
        std::size_t n = filters + (in.next() % 4 == 0 ? 1 : 0);
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t pick = in.next() % 6;
            if (pick == 0)
                a.push_back(Object(ObjRef{2, 0}));
            else if (pick == 1)
                a.push_back(Object::integer(3));
            else if (pick < 4)
                a.push_back(Object::null());
            else
                a.push_back(parms(in));
        }
        return Object(std::move(a));
    }
    }
}

// The chain the dictionary names, when every filter in it can be encoded; last undone first.
std::optional<std::vector<std::uint8_t>> packed(const Stream& s, std::vector<std::uint8_t> data) {
    auto chain = s.readable_filters();
    if (!chain) return std::nullopt;
    for (auto it = chain->rbegin(); it != chain->rend(); ++it) {
        if (!it->first.decodable()) return std::nullopt;
        auto e = quorvant_filters::encode(it->first, it->second, data);
        if (!e) return std::nullopt;
        data = std::move(*e);
    }
    return data;
}

// The bytes a stream decodes to, within a bound that keeps a run small.
std::optional<std::vector<std::uint8_t>> decoded(const Stream& s) {
    auto d = s.decoded_within(1u << 24);
    if (!d) return std::nullopt;
    return std::move(*d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    Dict dict;
    const std::uint8_t shape = in.next();
    std::size_t filters = 0;
    if (shape % 4 == 0) {
        dict.set("Filter", Object::name(kFilters[in.next() % std::size(kFilters)]));
        filters = 1;
    } else if (shape % 4 != 1) {
        Array a;
        for (int n = 1 + in.next() % 4; n > 0; --n) {
            if (in.next() % 17 == 0)
                a.push_back(Object::integer(5));
            else
                a.push_back(Object::name(kFilters[in.next() % std::size(kFilters)]));
        }
        filters = a.size();
        dict.set("Filter", Object(std::move(a)));
    }
    if (shape & 0x10) dict.set("DecodeParms", parms_value(in, filters));
    const std::uint8_t extra = in.next();
    if (extra & 1) dict.set("Type", Object::name((extra & 2) ? "ObjStm" : "Metadata"));
    if (extra & 4) dict.set("Subtype", Object::name("Image"));
    if (extra & 8) dict.set("F", Object::string("data.bin"));
    if (extra & 16) dict.set("Length", Object::integer(7));

    Stream s = Stream::from_raw(std::move(dict), in.rest());
    if (shape & 0x20) {
        if (auto p = packed(s, in.rest())) s = Stream::from_raw(s.dict, std::move(*p));
    }
    const Object input(s);
    const auto before = decoded(s);

    const auto check = [&](const std::optional<Stream>& out) {
        if (!out) return;
        (void)streams::stored_len(*out);
        // A replacement holds the same content whenever the original could be read.
        if (before) {
            const auto after = decoded(*out);
            if (!after || *after != *before) std::abort();
        }
    };
    check(streams::lzw_to_flate(input));
    check(streams::flate_unencoded(input));
    check(streams::recompress_flate(input));
    check(streams::strip_ascii_wrapper(s));
    (void)streams::stored_len(s);
    return 0;
}
