// The readers of the form's drawing state: /NeedAppearances, a PDF/A identification in the
// catalog's metadata, and the fields marked as drawn without a character.

#include "quorvant_forms/appearances.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_forms/read.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

namespace quorvant_forms::appearances {

using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

constexpr std::string_view kPdfaId = "pdfaid:part";
// What the whole search may decode: the most any stream of this document may decode to.
constexpr std::size_t kMaxDecoded = 1'073'741'824;
// Chains other than one plain FlateDecode are decoded whole, under this much.
constexpr std::size_t kWholeDecodeLimit = 67'108'864;
constexpr std::size_t kChunk = 65'536;

const Dict* read_dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// Looks for the identification in bytes that arrive chunk by chunk, keeping only the tail of
// the last chunk that could start it.
class Search {
  public:
    // True once found.
    bool feed(std::span<const std::uint8_t> chunk) {
        if (found_) return true;
        const std::size_t keep = kPdfaId.size() - 1;
        std::string_view view(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        // The seam: what the tail kept and the start of this chunk make together.
        std::string joined = tail_;
        joined.append(view.substr(0, std::min(view.size(), keep)));
        if (joined.find(kPdfaId) != std::string_view::npos ||
            view.find(kPdfaId) != std::string_view::npos) {
            found_ = true;
            return true;
        }
        if (view.size() >= keep) {
            tail_.assign(view.substr(view.size() - keep));
        } else {
            tail_ = joined.substr(joined.size() > keep ? joined.size() - keep : 0);
        }
        return false;
    }
    bool found() const { return found_; }

  private:
    std::string tail_;
    bool found_ = false;
};

enum class Inflated : std::uint8_t { Ended, Found, Failed };

// Inflates raw DEFLATE data in chunks into `search`, stopping at the end of the data, at the
// first find, at corrupt data or once kMaxDecoded bytes came out. `produced` says whether any
// byte came out.
Inflated inflate_into(std::span<const std::uint8_t> input, Search& search, bool& produced) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return Inflated::Failed;
    std::array<std::uint8_t, kChunk> out{};
    z.next_in = const_cast<Bytef*>(input.data());
    std::size_t left = input.size();
    std::size_t total = 0;
    Inflated result = Inflated::Ended;
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            const auto step = static_cast<uInt>(std::min<std::size_t>(left, 1U << 30));
            z.avail_in = step;
            left -= step;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = out.size() - z.avail_out;
        if (got > 0) {
            produced = true;
            total += got;
            // Past the limit the packet decodes to nothing, as a whole decode would.
            if (total > kMaxDecoded) {
                result = Inflated::Failed;
                break;
            }
            if (search.feed(std::span(out.data(), got))) {
                result = Inflated::Found;
                break;
            }
        }
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result = Inflated::Failed;
            break;
        }
        // No progress possible (the data ended before the stream did) unless more input waits.
        if (rc == Z_BUF_ERROR && got == 0 && !(z.avail_in == 0 && left > 0)) break;
    }
    inflateEnd(&z);
    return result;
}

// FlateDecode data (zlib, or raw DEFLATE without a zlib header) searched as it inflates.
bool flate_contains(std::span<const std::uint8_t> input) {
    const bool has_header = input.size() >= 2 && (input[0] & 0x8F) == 8 &&
                            (static_cast<unsigned>(input[0]) * 256 + input[1]) % 31 == 0;
    Search search;
    bool produced = false;
    if (!has_header) return inflate_into(input, search, produced) == Inflated::Found;
    if (input[1] & 0x20) return false;  // a preset dictionary: not readable
    const Inflated first = inflate_into(input.subspan(2), search, produced);
    if (first == Inflated::Found) return true;
    if (first == Inflated::Failed && !produced) {
        // Raw DEFLATE data can start with two bytes that happen to look like a zlib header.
        Search again;
        bool any = false;
        return inflate_into(input, again, any) == Inflated::Found;
    }
    return false;
}

bool plain_flate(const quorvant_cos::Stream& stream) {
    const auto chain = stream.filters();
    return chain.size() == 1 && chain[0].first == quorvant_filters::Filter::FlateDecode &&
           chain[0].second.predictor <= 1;
}

} // namespace

bool need_appearances(const Doc& doc) {
    const auto resolved = read::acroform_value(doc, "NeedAppearances");
    if (!resolved) return false;
    return resolved->as_bool().value_or(false);
}

bool declares_pdfa(const Doc& doc) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return false;
    const auto catalog = doc.get(root->num);
    const Dict* dict = catalog ? read_dict_of(*catalog) : nullptr;
    if (dict == nullptr) return false;
    const Object* entry = dict->get("Metadata");
    if (entry == nullptr) return false;
    const auto metadata = doc.resolve(*entry);
    const auto* stream = metadata ? metadata->as_stream() : nullptr;
    if (stream == nullptr) return false;
    // A packet is searched as it decodes, never held whole: a small compressed stream may
    // inflate to a gigabyte.
    if (stream->filters().empty()) {
        Search search;
        return search.feed(stream->data.view());
    }
    if (plain_flate(*stream)) return flate_contains(stream->data.view());
    auto decoded = stream->decoded_within(kWholeDecodeLimit);
    if (!decoded) return false;
    Search search;
    return search.feed(*decoded);
}

std::vector<std::pair<std::string, char32_t>> undrawn_fields(const Doc& doc) {
    return undrawn_fields(doc, read::fields_with_adopted(doc).fields);
}

std::vector<std::pair<std::string, char32_t>> undrawn_fields(const Doc& doc,
                                                             const std::vector<Field>& fields) {
    std::vector<std::pair<std::string, char32_t>> out;
    for (const auto& field : fields) {
        for (const auto& widget : field.widgets) {
            auto loaded = doc.try_get(widget.reference.num);
            if (!loaded || !*loaded) continue;
            const Dict* dict = read_dict_of(**loaded);
            if (dict == nullptr) continue;
            if (auto c = quorvant_fonts::undrawn_mark(*dict)) {
                out.emplace_back(field.name, *c);
                break;
            }
        }
    }
    return out;
}

} // namespace quorvant_forms::appearances
