// Runs the redaction content interpreter, in the apply and the count-only pass, over every page
// of arbitrary bytes opened as a document, with marks drawn from the input, and clears the
// pixels of every image XObject under marks: a damaged or hostile file must end in bounded time
// and memory, never crash.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/image.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace interp_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A small generator seeded by the input, so that one input always gives the same marks.
struct Draw {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    double coordinate() { return static_cast<double>(next() % 8'000) / 10.0 - 50.0; }
    quorvant_redact::Area area() {
        const double x = coordinate();
        const double y = coordinate();
        const double w = static_cast<double>(next() % 3'000) / 10.0;
        const double h = static_cast<double>(next() % 600) / 10.0;
        return {x, y, x + w, y + h};
    }
};

std::uint64_t seed_of(const uint8_t* data, size_t size) {
    std::uint64_t h = 1'469'598'103'934'665'603ULL;
    for (size_t i = 0; i < size; i += 1 + size / 4'096) h = (h ^ data[i]) * 1'099'511'628'211ULL;
    return h | 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace interp = quorvant_redact::interp;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) return 0;
    Document& doc = *opened;
    Draw draw{seed_of(data, size)};

    const auto pages = quorvant_model::pages(doc);
    for (std::size_t i = 0; i < pages.size() && i < 20; ++i) {
        const auto& page = pages[i].dict;
        std::vector<quorvant_redact::Area> marks;
        const auto count = draw.next() % 4;
        for (std::uint64_t m = 0; m < count; ++m) marks.push_back(draw.area());
        // A smaller allowance than a real page's keeps each input quick; the limits are the
        // same code.
        quorvant_cos::budget::DecodeBudget budget;
        budget.limit = budget.remaining = 32u << 20;
        auto content = quorvant_redact::page_streams_within(doc, page, i, budget);
        if (!content) continue;
        const quorvant_cos::Object* res_value = page.get("Resources");
        const auto resources =
            res_value ? quorvant_redact::dict_copy_of(doc, *res_value) : std::nullopt;
        const quorvant_cos::Dict res = resources.value_or(quorvant_cos::Dict{});
        for (const bool count_only : {false, true}) {
            quorvant_redact::RedactReport stats;
            interp::Scope scope(marks, stats, budget, count_only);
            scope.drop_hidden_layers = (draw.next() & 1) != 0;
            if (scope.drop_hidden_layers)
                for (auto num : doc.object_numbers())
                    if (draw.next() % 4 == 0 && scope.hidden_groups.size() < 64)
                        scope.hidden_groups.insert({num, 0});
            if (!count_only && (draw.next() & 3) == 0) scope.area = draw.area();
            (void)interp::process(doc, scope, content->bytes, res);
        }
    }

    // Every image stream of the file, under a random matrix and marks.
    std::size_t images = 0;
    for (const auto num : doc.object_numbers()) {
        if (images >= 40) break;
        const auto obj = doc.get(num);
        const auto* stream = obj ? obj->as_stream() : nullptr;
        if (!stream || stream->dict.name("Subtype") != "Image") continue;
        ++images;
        quorvant_cos::budget::DecodeBudget budget;
        budget.limit = budget.remaining = 32u << 20;
        const quorvant_content::Matrix ctm{draw.coordinate(), draw.coordinate() / 10.0,
                                           draw.coordinate() / 10.0, draw.coordinate(),
                                           draw.coordinate(), draw.coordinate()};
        const std::vector<quorvant_redact::Area> marks{draw.area(), draw.area()};
        (void)quorvant_redact::image::clear(doc, *stream, ctm, marks, &budget);
    }
    return 0;
}

}  // namespace interp_fuzz
