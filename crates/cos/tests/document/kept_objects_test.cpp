// Objects kept between walks read as the document gives them in every state a walk meets:
// unchanged, edited, freed, missing, a copy that changed them and the document as opened
// again; and only the objects a state changed (or a walk stopped asking for) are fetched anew.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/kept_objects.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace kept_objects_test {

namespace {

using quorvant_cos::Object;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_cos::document::KeptObjects;

Document three_objects() {
    const std::string s = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Annots [4 0 R] >> endobj\n"
        "4 0 obj << /Subtype /Square /Rect [0 0 1 1] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto d = Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()), Credentials{},
        Document::kMaxDecodeLimit);
    if (!d) throw std::runtime_error(d.error().message());
    return std::move(*d);
}

TEST(KeptObjects, ReadAsTheDocumentAndFetchOnlyWhatChanged) {
    const Document original = three_objects();
    Document doc = original.clone();
    KeptObjects kept;
    struct Step {
        const char* what;
        std::function<void(Document&)> change;
        std::vector<std::uint32_t> asked;
        std::size_t fetched;
        std::size_t reused;
    };
    const std::vector<Step> steps{
        {"first walk", [](Document&) {}, {1, 2, 3, 4}, 4, 0},
        {"the same walk again", [](Document&) {}, {1, 2, 3, 4}, 0, 4},
        {"one object edited",
         [](Document& d) { d.set(3, 0, Object(quorvant_cos::Dict{})); }, {1, 2, 3, 4}, 1, 3},
        {"the edited object again", [](Document&) {}, {3}, 0, 1},
        // The walk above asked for 3 alone: the others were let go.
        {"the others after a walk without them", [](Document&) {}, {1, 2, 3, 4}, 3, 1},
        {"an unchanged copy that changes another", [](Document& d) {
             d = d.clone();
             d.set(4, 0, Object(std::int64_t{7}));
         }, {1, 2, 3, 4}, 1, 3},
        {"the document as opened again", [&original](Document& d) { d = original.clone(); },
         {1, 2, 3, 4}, 2, 2},
        // A freed object reads as Null, and is never taken from what was kept.
        {"one object freed", [](Document& d) { d.free(4, 0); }, {4}, 1, 0},
        {"the freed object again", [](Document&) {}, {4}, 1, 0},
        // A number no object has reads as the file gives it, as any unchanged object does.
        {"a number no object has", [](Document&) {}, {99, 99}, 1, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(doc);
        for (const std::uint32_t num : step.asked) {
            EXPECT_EQ(*kept.get(doc, num), *doc.get(num)) << num;
        }
        kept.end_walk();
        EXPECT_EQ(kept.fetched(), step.fetched);
        EXPECT_EQ(kept.reused(), step.reused);
    }
    // A reference resolves as the document resolves it; a direct value is its own.
    const Object ref(quorvant_cos::ObjRef{2, 0});
    EXPECT_EQ(*kept.resolve(doc, ref), *doc.resolve(ref));
    EXPECT_EQ(*kept.resolve(doc, Object(std::int64_t{5})), Object(std::int64_t{5}));
}

}  // namespace

}  // namespace kept_objects_test
