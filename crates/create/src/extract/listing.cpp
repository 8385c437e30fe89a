// The image XObjects of chosen pages, each object once, found through the pages' resources and
// the forms they name.

#include "quorvant_create/extract.hpp"

#include <unordered_set>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_create::extract {

namespace {

using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;

// The page's own resources are level 0; forms nested twelve deep are still searched.
constexpr unsigned kMaxDepth = 12;

// A resolved value as a dictionary, a stream's dictionary counting as one; a copy.
std::optional<Dict> dict_or_stream(const Doc& doc, const Object* value) {
    // The pointer may be null because callers pass the result of a dictionary lookup directly, so
    // a missing key, like a value of the wrong kind, ends as nullopt.
    if (value == nullptr) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    if (const auto* d = resolved->as_dict()) return *d;
    if (const auto* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

// Appends image references to out in dictionary order, descending into a form as soon as it is
// met. An image reached under two names or through two forms is appended twice; extract_images
// drops the repeats.
void collect(const Doc& doc, const Dict& resources, unsigned depth, std::unordered_set<ObjRef>& entered,
             std::vector<ObjRef>& out) {
    // Depth 12 is still searched and 13 returns at once, which bounds the recursion however long a
    // chain of forms is.
    if (depth > kMaxDepth) return;
    const auto xobjects = dict_or_stream(doc, resources.get("XObject"));
    if (!xobjects) return;
    for (const auto& [name, value] : *xobjects) {
        const auto ref = value.as_ref();
        // Images are reported and deduplicated by reference, so a value written directly in the
        // dictionary has no identity to use and is passed over.
        if (!ref) continue;
        const auto target = doc.get(ref->num);
        const auto* stream = target->as_stream();
        if (stream == nullptr) continue;
        const auto subtype = stream->dict.name("Subtype");
        if (!subtype) continue;
        if (*subtype == "Image") {
            out.push_back(*ref);
        } else if (*subtype == "Form") {
            // The form is marked before its resources are searched, so one that names itself,
            // directly or through another form, is found already entered and the cycle ends.
            if (!entered.insert(*ref).second) continue;
            // A form without resources of its own adds nothing; the search doesn't fall back to
            // those of the page.
            if (const auto inner = dict_or_stream(doc, stream->dict.get("Resources")))
                collect(doc, *inner, depth + 1, entered, out);
        }
    }
}

}  // namespace

// Visits pages in the order given, so an image shared by several is credited to the first of them.
// Either callback of the visitor may be empty.
void extract_images(const Doc& doc, std::span<const std::uint64_t> pages, std::uint32_t min_side,
                    const Visitor& visit) {
    const auto all = quorvant_model::pages(doc);
    std::unordered_set<ObjRef> seen;
    for (const std::uint64_t index : pages) {
        // Page indexes count from zero, and one past the end is skipped without a failure.
        if (index >= all.size()) continue;
        const auto resources = dict_or_stream(doc, all[index].dict.get("Resources"));
        if (!resources) continue;
        // Made anew for each page, while seen lasts for the whole call: a form shared by two pages
        // is searched for both, and its images are then dropped by seen.
        std::unordered_set<ObjRef> entered;
        std::vector<ObjRef> found;
        collect(doc, *resources, 0, entered, found);
        for (const ObjRef ref : found) {
            // Marked before the size check and the conversion, so an image that is too small or
            // fails isn't tried again on a later page and yields at most one failure.
            if (!seen.insert(ref).second) continue;
            const auto target = doc.get(ref.num);
            const auto* stream = target->as_stream();
            if (stream == nullptr) continue;
            const std::int64_t w = stream->dict.integer("Width").value_or(0);
            const std::int64_t h = stream->dict.integer("Height").value_or(0);
            // The shorter side decides: with min_side 64, a 200 by 50 image is skipped silently. A
            // missing size reads as 0 and is skipped even when min_side is 0.
            if (w <= 0 || h <= 0 || std::min(w, h) < std::int64_t{min_side}) continue;
            auto file = image(doc, *stream);
            if (file) {
                if (visit.image) {
                    ExtractedImage e;
                    e.data = std::move(file->bytes);
                    e.ext = std::move(file->ext);
                    e.page = index;
                    e.id = ref;
                    // Sizes beyond 32 bits only reach here as stored JPEGs; they saturate.
                    e.width = static_cast<std::uint32_t>(std::min<std::int64_t>(w, 0xFFFFFFFF));
                    e.height = static_cast<std::uint32_t>(std::min<std::int64_t>(h, 0xFFFFFFFF));
                    visit.image(std::move(e));
                }
            } else if (visit.failure) {
                visit.failure(Failure{index, ref, std::move(file.error())});
            }
        }
    }
}

// Holds every exported file in memory until it returns, where the visitor form hands them over one
// by one.
ImageExport extract_images(const Doc& doc, std::span<const std::uint64_t> pages, std::uint32_t min_side) {
    ImageExport out;
    extract_images(doc, pages, min_side,
                   Visitor{[&](ExtractedImage&& e) { out.images.push_back(std::move(e)); },
                           [&](Failure&& f) { out.failures.push_back(std::move(f)); }});
    return out;
}

// Exports one object without the size filter. A stream with no Subtype compares unequal to Image
// and is refused too.
Result<File> image_file(const Doc& doc, ObjRef ref) {
    const auto target = doc.get(ref.num);
    const auto* stream = target ? target->as_stream() : nullptr;
    if (stream == nullptr || stream->dict.name("Subtype") != std::optional<std::string_view>("Image"))
        return std::unexpected(std::string("not an image"));
    return image(doc, *stream);
}

}  // namespace quorvant_create::extract
