// Arbitrary bytes as a page's content streams: judging them never fails, and placing on top or
// below keeps every earlier entry, in order, with the new stream where it belongs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/place.hpp"

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace place_fuzz {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace place = quorvant_edit::place;

const std::string kPdf =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

std::vector<ObjRef> listed(const Doc& doc) {
    std::vector<ObjRef> out;
    const auto page = doc.get(3);
    const auto* d = page->as_dict();
    const Object* c = d ? d->get("Contents") : nullptr;
    if (c && c->as_array())
        for (const Object& e : *c->as_array()) out.push_back(e.as_ref().value_or(ObjRef{}));
    return out;
}

// Whether `sub` appears in `all` in order.
bool in_order(const std::vector<ObjRef>& sub, const std::vector<ObjRef>& all) {
    std::size_t at = 0;
    for (ObjRef r : all)
        if (at < sub.size() && sub[at] == r) ++at;
    return at == sub.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Doc base = [] {
        auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(kPdf.begin(), kPdf.end()),
                              {}, Doc::kMaxDecodeLimit);
        if (!d) std::abort();
        return std::move(*d);
    }();
    if (size < 2) return 0;
    // The first byte chooses how many streams (1-4) and which are tagged as wrappers or marks;
    // the second where the cuts go.
    const std::size_t count = 1 + (data[0] & 3u);
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    Doc doc = base;
    std::vector<ObjRef> entries;
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t to =
            i + 1 == count ? bytes.size()
                           : std::min(bytes.size(), from + (bytes.size() * (data[1] % 7 + 1)) / 8 / count + 1);
        Dict dict;
        const unsigned role = (data[0] >> (2 + 2 * (i % 3))) & 3u;
        if (role == 1) dict = place::tagged("Wrap");
        if (role == 2) dict = place::tagged("Background");
        if (role == 3) dict = place::tagged("Watermark");
        const auto piece = bytes.subspan(from, to - from);
        entries.push_back(
            doc.add(Object(Stream::from_raw(dict, std::vector<std::uint8_t>(piece.begin(), piece.end())))));
        from = to;
    }
    Array list;
    for (ObjRef r : entries) list.emplace_back(r);
    if (!doc.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(std::move(list))); })) std::abort();

    const auto iso = place::isolation(doc, place::contents(doc, {3, 0}));
    if (iso.split > entries.size()) std::abort();
    for (const auto& [open, close] : iso.wrappers)
        if (open >= close || close >= entries.size()) std::abort();

    const std::uint8_t square[] = {'q', ' ', 'Q'};
    Doc below = doc;
    const auto under = place::place_tagged(below, {3, 0}, "Background", square, true);
    if (!under) std::abort();  // placing below never fails on a page dictionary
    const auto after_below = listed(below);
    if (after_below.size() != entries.size() + 1 || !in_order(entries, after_below)) std::abort();

    const auto top = place::place_tagged(doc, {3, 0}, "Added", square, false);
    if (iso.kind == place::Isolation::Kind::TooDeep) {
        if (top || listed(doc) != entries) std::abort();
        return 0;
    }
    if (!top) std::abort();
    const auto after = listed(doc);
    if (after.empty() || after.back() != *top || !in_order(entries, after)) std::abort();
    const std::size_t grown = after.size() - entries.size();
    if (grown != 1 && grown != 3) std::abort();
    if (iso.kind == place::Isolation::Kind::NoWrap && grown != 1) std::abort();
    return 0;
}

}  // namespace place_fuzz
