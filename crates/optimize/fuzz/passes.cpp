// The clean-up passes and the fragment merge over generated object graphs: the input's bytes
// pick, object by object, small dictionaries, arrays, references (forward, backward, to missing
// objects and to themselves), names, strings and content streams, wired into a catalog with a
// page tree, outlines, a destination name tree and page resources. Cycles everywhere are the
// point. Inputs that open as PDF files run the passes on their own pages. Nothing may crash,
// hang or take memory without bound.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "fuzz_input.hpp"
#include "quorvant_optimize/fragments.hpp"
#include "quorvant_optimize/links.hpp"
#include "quorvant_optimize/unused.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace passes_fuzz {

// Starts from one of two sources and ends in the same pass sequence. Input beginning with %PDF is
// opened as a file; other input feeds graph(), where one Bytes cursor is shared by the recursive
// value() calls that fill the numbered objects, after which objects 1 and 3 are partly overwritten
// to give a catalog and a page. Either way a list of page references is gathered first and handed
// to run_passes() with the document. The passes' results are discarded, so a pass that reports
// failure is an acceptable outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
using quorvant_cos::object::Array;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;

struct Go final : quorvant_optimize::Progress {
    bool report(const quorvant_optimize::Stage&) override { return true; }
};

using optimize_fuzz::Bytes;

// Objects 1 to 48 are filled, while references are drawn from 1 to 52, so 49 to 52 point at
// objects that graph() never sets.
constexpr std::uint32_t kObjects = 48;
const char* const kKeys[] = {"Type",       "Kids",
                             "Parent",     "Resources",
                             "XObject",    "Contents",
                             "Annots",     "Subtype",
                             "Dest",       "A",
                             "S",          "D",
                             "Names",      "Dests",
                             "First",      "Next",
                             "Outlines",   "Mask",
                             "SMask",      "Filter",
                             "Im1",        "Im2",
                             "Width",      "Height",
                             "ColorSpace", "BitsPerComponent",
                             "QVMark",     "DecodeParms"};
const char* const kNames[] = {
    "Page",  "Pages",      "Link",      "GoTo", "Image", "Form",    "FlateDecode", "DCTDecode",
    "Crypt", "DeviceGray", "DeviceRGB", "Im1",  "Im2",   "Catalog", "XRef",        "Metadata"};
// The first three pieces place boxes 400 wide and 100 high at y 700, 600 and 500, which touch edge
// to edge as a column of strips does. The others disturb that: a name inside a string, a stray
// parenthesis, unpaired q and Q, and /Im#31, which is /Im1 written with a hex escape.
const char* const kContent[] = {"q 400 0 0 100 100 700 cm /Im1 Do Q ",
                                "q 400 0 0 100 100 600 cm /Im2 Do Q ",
                                "q 1 0 0 1 0 0 cm 400 0 0 100 100 500 cm /Im1 Do Q ",
                                "/Im1 Do ",
                                "(/Im2) Tj ",
                                "0 0 m ",
                                ") ",
                                "/Im#31 ",
                                "q ",
                                "Q "};

// Beyond depth 3 only kinds 0 to 4 remain, none of which recurses, so nesting ends however long
// the input is. On exhausted input each read gives 0, which selects case 0 and yields a reference
// to object 1, generation 1.
Object value(Bytes& in, int depth) {
    const std::uint8_t kind = in.next();
    switch (depth > 3 ? kind % 5 : kind % 9) {
    case 0: {
        const std::uint32_t num = 1u + in.next() % (kObjects + 4);
        // Objects are stored under generation 0, so a byte divisible by 3 gives a reference whose
        // generation does not match.
        const std::uint16_t gen = in.next() % 3 == 0 ? 1 : 0;
        return Object(ObjRef{num, gen});
    }
    case 1:
        // The cast makes half the byte range negative: 200 becomes -56.
        return Object::integer(static_cast<std::int8_t>(in.next()));
    case 2:
        return Object::name(kNames[in.next() % std::size(kNames)]);
    case 3:
        return Object::string(kNames[in.next() % std::size(kNames)]);
    case 4:
        return Object::real(in.next() / 7.0);
    case 5:
    case 6: {
        Dict d;
        for (int n = in.next() % 6; n > 0; --n)
            d.set(kKeys[in.next() % std::size(kKeys)], value(in, depth + 1));
        return Object(std::move(d));
    }
    case 7: {
        Array a;
        for (int n = in.next() % 6; n > 0; --n)
            a.push_back(value(in, depth + 1));
        return Object(std::move(a));
    }
    default: {
        std::string text;
        for (int n = in.next() % 8; n > 0; --n)
            text += kContent[in.next() % std::size(kContent)];
        // A value that is not a dictionary is replaced by an empty one. For a stream at depth 3
        // this is the only outcome, since depth 4 cannot produce a dictionary.
        Object d = value(in, depth + 1);
        Dict dict = d.as_dict() ? *d.as_dict() : Dict{};
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        // An odd byte packs the text with Flate; an even one keeps it raw under whatever Filter
        // the dictionary drew, so filter and data may disagree.
        if (in.next() % 2) return Object(Stream::flate(std::move(dict), {p, text.size()}));
        return Object(
            Stream::from_raw(std::move(dict), std::vector<std::uint8_t>(p, p + text.size())));
    }
    }
}

void run_passes(Document& doc, const std::vector<ObjRef>& pages) {
    Go go;
    quorvant_optimize::OptimizeReport report;
    // Merging comes first, so the later passes see the rewritten pages and the strip images that
    // merging left unreachable.
    for (const ObjRef p : pages)
        (void)quorvant_optimize::fragments::merge_page(doc, p, report, go);
    (void)quorvant_optimize::unused::remove_unused(doc, pages, go);
    (void)quorvant_optimize::links::remove_invalid(doc, pages);
    (void)quorvant_optimize::links::remove_unreferenced_dests(doc);
}

void graph(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    Document doc = Document::new_empty();
    // Once the input is used up the remaining slots get a default Object, not the reference
    // value() would build from zeros.
    for (std::uint32_t n = 1; n <= kObjects; ++n)
        doc.set(n, 0, in.done() ? Object() : value(in, 0));
    // A spine the passes always find: catalog 1, pages 2, page 3 with two strips' images.
    Dict catalog = doc.get(1)->as_dict() ? *doc.get(1)->as_dict() : Dict{};
    // Only Type and Pages are forced; generated entries such as Outlines, Names and Dests survive
    // for the passes to follow.
    catalog.set("Type", Object::name("Catalog"));
    catalog.set("Pages", Object(ObjRef{2, 0}));
    doc.set(1, 0, Object(catalog));
    doc.trailer_mut().set("Root", Object(ObjRef{1, 0}));
    std::vector<ObjRef> pages;
    // Object 3 needs no Contents to be listed, other dictionaries do, and the list stops at 8
    // pages.
    for (std::uint32_t n = 3; n <= kObjects && pages.size() < 8; ++n)
        if (const Dict* d = doc.get(n)->as_dict(); d && (d->get("Contents") || n == 3))
            pages.push_back({n, 0});
    Dict page = doc.get(3)->as_dict() ? *doc.get(3)->as_dict() : Dict{};
    // Generated Contents, Resources and Annots stay as drawn. Object 2, named as parent, also
    // keeps its generated value, so it need not be a page tree node.
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(ObjRef{2, 0}));
    doc.set(3, 0, Object(page));
    run_passes(doc, pages);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!text.starts_with("%PDF")) {
        graph(data, size);
        return 0;
    }
    // The document gets shared ownership of a copy, because the fuzzer's buffer belongs to the
    // caller.
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    std::vector<ObjRef> pages;
    for (std::uint32_t n : doc->object_numbers()) {
        const auto o = doc->get(n);
        const Dict* d = o->as_dict();
        // Pages are found by scanning objects for their Type, not by walking the page tree, so
        // pages the tree does not reach count too. At most 50 are kept, which bounds the merge
        // work.
        if (d && d->name("Type") == "Page" && pages.size() < 50)
            pages.push_back({n, doc->generation(n)});
    }
    run_passes(*doc, pages);
    return 0;
}

}  // namespace passes_fuzz
