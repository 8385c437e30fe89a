// The OCR text layer through the session with the real editing library: one "OCR" stream on
// top of the page holding the layer's bytes, a second one for a second edit, and undo gives the
// page back as it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_edit/service.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_ocr/text_layer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace ocr_stamp_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;

const std::vector<quorvant_ocr::PlacedWord> kWords{{"hello", {72, 700}, {30, 0}, {0, 9}}};

TEST(OcrStamp, OneLayerOnTopAndUndoRestoresThePage) {
    QV_REQUIRE_CORPUS();
    const auto text = tk::read_file((tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    Session session(Services::defaults());
    auto id = session.open("spec.pdf", {}, bytes, std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto& doc = [&]() -> const quorvant_cos::document::Document& {
        return (*session.find(*id))->editor->doc;
    };
    const auto pages = quorvant_model::pages(doc());
    ASSERT_GT(pages.size(), 2u);
    const auto page = pages[2].id;
    const quorvant_cos::Object before = *doc().get(page.num);
    const std::size_t entries_before = [&] {
        const auto* c = before.as_dict()->get("Contents");
        return c->as_array() ? c->as_array()->size() : 1u;
    }();

    auto applied = session.apply(*id, edit::RecognizedText{2, kWords});
    ASSERT_TRUE(applied) << applied.error().message();
    const auto after = doc().get(page.num);
    const auto* list = after->as_dict()->get("Contents")->as_array();
    ASSERT_TRUE(list);
    int ocr = 0;
    for (const auto& e : *list) {
        const auto s = doc().resolve(e);
        if (s->as_stream() && s->as_stream()->dict.name("QVMark") == "OCR") ++ocr;
    }
    EXPECT_EQ(ocr, 1);
    const auto last = doc().get(list->back().as_ref()->num);
    ASSERT_TRUE(last->as_stream());
    EXPECT_EQ(last->as_stream()->dict.name("QVMark"), "OCR");
    const auto data = last->as_stream()->decoded_strict();
    ASSERT_TRUE(data);
    const auto layer = quorvant_ocr::text_layer(kWords);
    EXPECT_EQ(*data, layer);
    // At most a wrapper pair beside the layer; the earlier entries are still there.
    EXPECT_TRUE(list->size() == entries_before + 1 || list->size() == entries_before + 3);
    // The layer's font is on the page.
    const auto* res = after->as_dict()->get("Resources");
    ASSERT_TRUE(res && res->as_dict());
    const auto fonts = doc().resolve(*res->as_dict()->get("Font"));
    ASSERT_TRUE(fonts->as_dict() && fonts->as_dict()->get("QVHelv"));

    // A second layer goes on top of the first; neither replaces the other.
    ASSERT_TRUE(session.apply(*id, edit::RecognizedText{2, kWords}));
    const auto twice = doc().get(page.num);
    int layers = 0;
    for (const auto& e : *twice->as_dict()->get("Contents")->as_array()) {
        const auto s = doc().resolve(e);
        if (s->as_stream() && s->as_stream()->dict.name("QVMark") == "OCR") ++layers;
    }
    EXPECT_EQ(layers, 2);

    ASSERT_TRUE(session.undo(*id));
    ASSERT_TRUE(session.undo(*id));
    EXPECT_EQ(*doc().get(page.num), before);

    // A page past the end is refused with the editing library's text.
    auto refused = session.apply(*id, edit::RecognizedText{500, kWords});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "page 501 does not exist");
}

}  // namespace

}  // namespace ocr_stamp_test
