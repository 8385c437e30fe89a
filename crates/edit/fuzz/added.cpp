// Arbitrary bytes as a document whose added items are scanned, deleted and isolated, and as the
// content of an item written onto a page: nothing crashes or hangs, a written item is found
// again as the page's last item, and a failed write leaves the page's item count as it was.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/added/store.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace added = quorvant_edit::added;
namespace store = quorvant_edit::added::store;

const std::string kPdf = "%PDF-1.7\n"
                         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                         "trailer << /Root 1 0 R >>\n%%EOF\n";

// Bounds the driver keeps so one input stays quick.
constexpr std::size_t kMaxText = 2000;
constexpr std::size_t kMaxItemsTouched = 4;

std::optional<Doc> open(const std::uint8_t* data, std::size_t size) {
    auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(data, data + size), {},
                          Doc::kMaxDecodeLimit);
    if (!d) return std::nullopt;
    return std::move(*d);
}

// A number from 8 bytes of the input (any bit pattern, NaN and infinities included).
double number(const std::uint8_t*& p, const std::uint8_t* end) {
    std::uint8_t b[8] = {};
    for (auto& x : b)
        if (p < end) x = *p++;
    double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

added::Content content_of(const std::uint8_t* p, const std::uint8_t* end, Doc& doc) {
    const std::uint8_t flags = p < end ? *p++ : 0;
    added::types::Rect rect{};
    for (double& v : rect)
        v = (flags & 0x80) ? number(p, end) : static_cast<double>(p < end ? *p++ : 0) * 3;
    if (flags & 1) {
        added::Content::Image image;
        image.rect = rect;
        for (double& v : image.crop)
            v = number(p, end);
        image.quarter_turns = static_cast<std::uint8_t>(flags >> 1);
        image.flip_h = flags & 0x10;
        image.flip_v = flags & 0x20;
        Dict d;
        d.set("Subtype", Object::name("Image"));
        d.set("Width", Object::integer(1));
        d.set("Height", Object::integer(1));
        image.image = doc.add(Object(Stream::from_raw(std::move(d), {0, 0, 0})));
        return image;
    }
    added::Content::Text text;
    text.rect = rect;
    text.size = (flags & 0x40) ? number(p, end) : 4 + (flags & 0x3E);
    text.char_spacing = (flags & 0x40) ? number(p, end) : 0;
    text.align = static_cast<std::uint8_t>((flags >> 1) & 3);
    text.family = static_cast<added::Family>((flags >> 3) % 3);
    text.bold = flags & 0x20;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - p), kMaxText);
    text.text.assign(reinterpret_cast<const char*>(p), n);
    return text;
}

std::size_t items_on_first_page(const Doc& doc) {
    std::size_t n = 0;
    for (const auto& a : store::list_added(doc))
        n += a.page == 0;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Doc base = [] {
        auto d = open(reinterpret_cast<const std::uint8_t*>(kPdf.data()), kPdf.size());
        if (!d) std::abort();
        return std::move(*d);
    }();

    // As a document: its items can be listed, and each of the first few deleted or isolated on
    // a copy without disturbing the others' count.
    if (auto doc = open(data, size)) {
        const auto scan = added::scan_markers(*doc);
        std::size_t touched = 0;
        std::vector<std::uint64_t> seen;
        for (const auto& item : scan.items) {
            if (touched++ == kMaxItemsTouched) break;
            const std::uint64_t index =
                static_cast<std::uint64_t>(std::count(seen.begin(), seen.end(), item.page));
            seen.push_back(item.page);
            (void)store::own_fonts(*doc, item.stream);
            Doc copy = *doc;
            // A stream listed twice goes from both places at once.
            if (store::delete_content(copy, item.page, index) &&
                store::list_added(copy).size() >= scan.items.size())
                std::abort();
            Doc alone = *doc;
            (void)store::isolate_content(alone, item.page, index);
        }
    }

    // As an item's content on the plain page.
    if (size == 0) return 0;
    Doc doc = base;
    const added::Content content = content_of(data, data + size, doc);
    const std::size_t before = items_on_first_page(doc);
    const auto written = store::write(doc, 0, content, std::nullopt);
    const std::size_t after = items_on_first_page(doc);
    if (written) {
        if (after != before + 1) std::abort();
        const auto last = store::find(doc, 0, after - 1);
        if (!last || last->stream != *written) std::abort();
    } else if (after != before) {
        std::abort();
    }
    return 0;
}
