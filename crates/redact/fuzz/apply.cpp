// Applies marks drawn from the input over arbitrary bytes opened as a document. A damaged or
// hostile file must end in bounded time and memory, never crash; and whenever applying
// succeeds, the saved and reopened result must hold nothing under any applied mark.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Draw {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    double coordinate() { return static_cast<double>(next() % 8'000) / 10.0 - 50.0; }
};

std::uint64_t seed_of(const uint8_t* data, size_t size) {
    std::uint64_t h = 1'469'598'103'934'665'603ULL;
    for (size_t i = 0; i < size; i += 1 + size / 4'096) h = (h ^ data[i]) * 1'099'511'628'211ULL;
    return h | 1;
}

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// The document written whole and opened again; none when that fails.
std::optional<Document> saved_whole(const Document& doc) {
    Document copy = doc.clone();
    copy.set_content_removed();
    auto written = quorvant_cos::writer::write_incremental(copy, {});
    if (!written) return std::nullopt;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));
    auto reopened = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!reopened) return std::nullopt;
    return std::move(*reopened);
}

// Whether every page whose content reads before a whole save still reads after it. Some
// damaged files do not survive a whole save unredacted (their encryption or object layout
// can't be written back as read); what is checked below concerns redaction only.
bool survives_saving(const Document& doc) {
    const auto again = saved_whole(doc);
    if (!again) return false;
    const auto before = quorvant_model::pages(doc);
    const auto after = quorvant_model::pages(*again);
    if (before.size() != after.size()) return false;
    for (std::size_t i = 0; i < before.size() && i < 3; ++i)
        if (quorvant_redact::page_streams(doc, before[i].dict, i) &&
            !quorvant_redact::page_streams(*again, after[i].dict, i))
            return false;
    return true;
}

Object numbers(std::initializer_list<double> values) {
    Array a;
    for (double v : values) a.push_back(Object::real(v));
    return Object(std::move(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) return 0;
    Document& doc = *opened;
    Draw draw{seed_of(data, size)};

    // A few marks of our own on up to three pages, beside whatever marks the file holds.
    const auto pages = quorvant_model::pages(doc);
    for (std::size_t i = 0; i < pages.size() && i < 3; ++i) {
        if (draw.next() % 3 == 0) continue;
        const auto count = 1 + draw.next() % 3;
        Array added;
        for (std::uint64_t m = 0; m < count; ++m) {
            const double x = draw.coordinate();
            const double y = draw.coordinate();
            const double w = static_cast<double>(draw.next() % 3'000) / 10.0;
            const double h = static_cast<double>(draw.next() % 600) / 10.0;
            Dict mark;
            mark.set("Type", Object::name("Annot"));
            mark.set("Subtype", Object::name("Redact"));
            mark.set("Rect", numbers({x, y, x + w, y + h}));
            if (draw.next() & 1) mark.set("IC", numbers({0, 0, 0}));
            added.push_back(Object(doc.add(Object(std::move(mark)))));
        }
        const auto id = pages[i].id;
        (void)doc.update_dict(id.num, id.generation, [&](Dict& page) {
            Array list;
            if (const Object* a = page.get("Annots")) {
                const auto resolved = doc.resolve(*a);
                if (resolved && resolved->as_array()) list = *resolved->as_array();
            }
            list.insert(list.end(), added.begin(), added.end());
            page.set("Annots", Object(std::move(list)));
        });
    }

    const auto marks = quorvant_redact::marks_checked(doc).marks;
    const std::optional<Document> opened_copy = doc.clone();
    const auto report = quorvant_redact::apply(doc, std::nullopt);
    if (!report) return 0;

    // Saved, reopened, and read by the count-only pass under each page's marks.
    if (!survives_saving(*opened_copy)) return 0;
    auto reopened = saved_whole(doc);
    if (!reopened) std::abort();
    std::map<std::uint64_t, std::vector<quorvant_redact::Area>> areas;
    for (const auto& m : marks) areas[m.page].insert(areas[m.page].end(), m.areas.begin(), m.areas.end());
    const auto after = quorvant_model::pages(*reopened);
    for (const auto& [index, page_areas] : areas) {
        if (index >= after.size()) std::abort();
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(*reopened, after[index].dict, index, budget);
        if (!content) std::abort();
        // The overlay stamps are the last entries the page draws and are left out, as the
        // pipeline's own check leaves them out: numbers change in a full rewrite, so they are
        // known by their mark key.
        std::vector<std::vector<std::uint8_t>> pieces;
        for (std::size_t i = 0; i < content->entries.size(); ++i) {
            const auto entry = reopened->resolve(content->entries[i]);
            const auto* s = entry ? entry->as_stream() : nullptr;
            if (s && s->dict.name("QVMark") == "Redaction") continue;
            pieces.push_back(std::move(content->bytes[i]));
        }
        const Object* res = after[index].dict.get("Resources");
        const auto resources = res ? quorvant_redact::dict_copy_of(*reopened, *res) : std::nullopt;
        quorvant_redact::RedactReport scratch;
        quorvant_redact::interp::Scope scope(page_areas, scratch, budget, true);
        const auto out = quorvant_redact::interp::process(*reopened, scope, pieces,
                                                          resources.value_or(Dict{}));
        if (out.findings != 0) std::abort();
    }
    return 0;
}
