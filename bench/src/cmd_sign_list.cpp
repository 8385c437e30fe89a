// `qv-bench sign-list FILE...`: opens each file (empty user password) and lists and validates
// its signatures with a fresh digest cache, then adds one comment to the first page and lists
// again with the same cache, as the session does after an edit. Prints ms=T (open and cold
// listing) relist_ms=T signatures=N verdicts=V, V holding for each signature of the cold
// listing its status and what changed after it ("Valid:unchanged", "Unknown:permitted(comments)",
// "Invalid:not-permitted(page content,links)", "unsigned"), joined with ";".

#include "bench.hpp"

#include <fmt/core.h>

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_SIGN)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/listing.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// The first page of the page tree, by /Kids from the catalog's /Pages, at most 64 levels down.
std::optional<quorvant_cos::ObjRef> first_page(const Document& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto catalog = doc.get(root->num);
    const Dict* cat = catalog->as_dict();
    if (!cat) return std::nullopt;
    auto node = cat->reference("Pages");
    for (int depth = 0; node && depth < 64; ++depth) {
        const auto obj = doc.get(node->num);
        const Dict* d = obj->as_dict();
        if (!d) return std::nullopt;
        if (d->name("Type") == "Page") return node;
        const Object* kids = d->get("Kids");
        const auto resolved = kids ? doc.resolve(*kids) : nullptr;
        if (!resolved || !resolved->as_array() || resolved->as_array()->empty())
            return std::nullopt;
        const auto next = resolved->as_array()->front().as_ref();
        if (!next) return std::nullopt;
        node = *next;
    }
    return std::nullopt;
}

std::string verdict(const quorvant_sign::SignatureInfo& info) {
    if (!info.is_signed) return "unsigned";
    using Status = quorvant_sign::SignatureStatus;
    using Kind = quorvant_sign::pdf::types::Modification::Kind;
    std::string out = info.status == Status::Valid     ? "Valid"
                      : info.status == Status::Unknown ? "Unknown"
                                                       : "Invalid";
    const auto& m = info.modification;
    out += m.kind == Kind::Unchanged   ? ":unchanged"
           : m.kind == Kind::Permitted ? ":permitted("
                                       : ":not-permitted(";
    if (m.kind == Kind::Unchanged) return out;
    for (std::size_t i = 0; i < m.classes.size(); ++i)
        out += (i ? "," : "") + std::string(m.classes[i]);
    return out + ")";
}

std::optional<std::string> list_file(const Args&, const std::string& file, Fields& fields) {
    const double start = now_ms();
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read " + file;
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return file + ": " + doc.error().message();
    quorvant_sign::DigestCache cache;
    const quorvant_sign::TrustStore trust;
    const auto listed = quorvant_sign::pdf::listing::list_cached(*doc, buf, trust, cache);
    const double cold = now_ms() - start;

    // One comment on the first page, not saved.
    Document edited = doc->clone();
    if (const auto page = first_page(edited)) {
        Dict note;
        note.set("Type", Object::name("Annot"));
        note.set("Subtype", Object::name("Text"));
        note.set("Rect", Object(quorvant_cos::Array{Object(0), Object(0), Object(9), Object(9)}));
        const auto ref = edited.add(Object(std::move(note)));
        const auto page_obj = edited.get(page->num);
        quorvant_cos::Array annots;
        if (const Object* a = page_obj->as_dict()->get("Annots")) {
            const auto resolved = edited.resolve(*a);
            if (resolved->as_array()) annots = *resolved->as_array();
        }
        annots.push_back(Object(ref));
        (void)edited.update_dict(page->num, page->generation,
                                 [&](Dict& d) { d.set("Annots", Object(std::move(annots))); });
    }
    const double again_start = now_ms();
    quorvant_sign::pdf::listing::list_cached(edited, buf, trust, cache);
    const double again = now_ms() - again_start;

    fields.emplace_back("ms", fmt::format("{:.1f}", cold));
    fields.emplace_back("relist_ms", fmt::format("{:.1f}", again));
    fields.emplace_back("signatures", std::to_string(listed.size()));
    std::string verdicts;
    for (const auto& info : listed) verdicts += (verdicts.empty() ? "" : ";") + verdict(info);
    fields.emplace_back("verdicts", verdicts);
    return std::nullopt;
}

const Registrar kSignList{{.name = "sign-list", .usage = "FILE...", .run_file = list_file}};

} // namespace
} // namespace qv_bench
#endif
