// The page-content, redaction and flattening rows of the dispatch table, with the numbers of
// image placement.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "common.hpp"
#include "create_fake.hpp"
#include "edit_fake.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_edit/testing/images.hpp"
#include "quorvant_redact/service.hpp"
#include "xfa_fakes.hpp"

namespace content_test {

namespace {

using namespace quorvant_engine::edit;
using dispatch_test::CreateFake;
using dispatch_test::EditFake;
using dispatch_test::Harness;
using Kind = quorvant_engine::EditError::Kind;
using Calls = std::vector<std::string>;

class RedactFake : public quorvant_redact::Service, public dispatch_test::Recorder {
public:
    using Doc = quorvant_redact::Doc;
    template <class T = void>
    using R = quorvant_redact::Result<T>;
    R<> done() {
        if (!fail.empty()) return std::unexpected(quorvant_redact::RedactError::message_of(fail));
        return {};
    }
    quorvant_redact::CheckedMarks marks_checked(const Doc&) override { return {}; }
    R<quorvant_redact::RedactReport> apply(Doc&, const std::optional<quorvant_redact::Pages>& p) override {
        note("apply", p ? p->size() : 999);
        if (auto r = done(); !r) return std::unexpected(r.error());
        quorvant_redact::RedactReport report;
        report.stamps = {{12, 0}};
        report.marks = 2;
        return report;
    }
    R<std::uint64_t> clear_marks(Doc&, const std::optional<quorvant_redact::Pages>& p) override {
        note("clear_marks", p.has_value());
        if (auto r = done(); !r) return std::unexpected(r.error());
        return 1;
    }
    R<quorvant_redact::HiddenCounts> remove_hidden(Doc&, const std::vector<quorvant_redact::Hidden>& k) override {
        note("remove_hidden", k.size());
        if (auto r = done(); !r) return std::unexpected(r.error());
        return quorvant_redact::HiddenCounts{{quorvant_redact::Hidden::Metadata, 1}};
    }
    R<quorvant_redact::HiddenCounts> sanitize(Doc&) override {
        note("sanitize");
        if (auto r = done(); !r) return std::unexpected(r.error());
        return quorvant_redact::HiddenCounts{};
    }
    R<quorvant_redact::HiddenCounts> scan(const Doc&) override {
        note("scan");
        return quorvant_redact::HiddenCounts{};
    }
};

quorvant_engine::doc_state::Bytes bytes_of(std::string_view s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

TEST(Dispatch, ContentRowsCallTheEditingLibraryAndFailAsEdit) {
    struct Row {
        quorvant_engine::Edit edit;
        Calls calls;
    };
    std::vector<Row> rows = {
        // The layer of no words: its header and trailer, 41 bytes.
        {RecognizedText{1, {}}, {"place_stamp 1 OCR 41"}},
        {EditTextLine{"new", {1, 3}}, {"replace_line 1 3 new"}},
        {MoveObjects{{quorvant_edit::ObjectTarget::image(2)}, 1, {3, 4}}, {"move_objects 1 1 3 4"}},
        {RewriteParagraph{{}, "para", {0, 2}}, {"rewrite_block 0 2 para"}},
        {LoadDocumentFont{bytes_of("font"), 1}, {"register_text_font 1 4"}},
        {SetHeaderFooter{{0}, {}, true}, {"add_header_footer [0] true 2026"}},
        {SetWatermark{{0, 1}, {}, std::nullopt, false}, {"add_watermark [0, 1] 0 false"}},
        // A picture becomes an object of the document before the mark is made.
        {SetWatermark{{0}, {}, MarkFile{"w.png", bytes_of("png"), 0}, true}, {"add_watermark [0] 50 true"}},
        {SetBackground{{0}, std::nullopt, {}, false}, {"add_background [0] false false"}},
        {RemovePageMarks{1}, {"remove_marks [0] 1"}},
        {AddText{{}, 0}, {"add_content 0 0 [0, 0, 0, 0]"}},
        {UpdateAddedContent{{}, 0, 2}, {"update_content 0 2"}},
        {DeleteAddedContent{0, 2}, {"delete_content 0 2"}},
        {FlattenFillSign{}, {"flatten_which [0] 2 false"}},
        {Flatten{true, false}, {"flatten_which [0] 1 false"}},
    };
    for (const Row& row : rows) {
        const std::string name(kind_name(row.edit));
        for (bool failing : {false, true}) {
            Harness run;
            auto fake = std::make_shared<EditFake>();
            if (failing) fake->fail = "edit trouble";
            run.services.edit = fake;
            run.services.create = std::make_shared<CreateFake>();
            run.services.xfa = std::make_shared<dispatch_test::XfaFake>();
            run.ctx.today = {2026, 3, 5};
            auto r = run(row.edit);
            EXPECT_EQ(fake->calls, row.calls) << name;
            if (failing) {
                ASSERT_FALSE(r.has_value()) << name;
                EXPECT_EQ(r.error().kind, Kind::Edit) << name;
                EXPECT_EQ(r.error().message(), "edit trouble") << name;
            } else {
                EXPECT_TRUE(r.has_value()) << name;
            }
        }
    }
    Harness run;
    auto fake = std::make_shared<EditFake>();
    fake->removed = 0;
    run.services.edit = fake;
    EXPECT_EQ(run.text(RemovePageMarks{0}), "there is nothing to remove");
}

TEST(Dispatch, RedactionRowsKeepTheReportAndFailAsRedact) {
    Harness run;
    auto fake = std::make_shared<RedactFake>();
    run.services.redact = fake;
    run.ctx.redaction_report.stamps = {{9, 0}};
    ASSERT_TRUE(run(ApplyRedactions{Pages{0, 1}}));
    EXPECT_EQ(run.ctx.redaction_report.stamps, (std::vector<quorvant_cos::ObjRef>{{12, 0}}));
    EXPECT_EQ(run.ctx.redaction_report.marks, 2u);
    ASSERT_TRUE(run(RemoveRedactionMarks{}));
    ASSERT_TRUE(run(RemoveHiddenInformation{{quorvant_redact::Hidden{}}}));
    ASSERT_TRUE(run(SanitizeDocument{}));
    EXPECT_EQ(fake->calls, (Calls{"apply 2", "clear_marks false", "remove_hidden 1", "sanitize"}));
    fake->fail = "no marks";
    auto r = run(SanitizeDocument{});
    EXPECT_EQ(r.error().kind, Kind::Redact);
    EXPECT_EQ(r.error().message(), "no marks");
}

TEST(Dispatch, FlatteningFieldsOfAnXfaFormKeepsOrStripsTheXfa) {
    for (bool laid_out : {false, true}) {
        Harness run;
        auto edit = std::make_shared<EditFake>();
        auto xfa = std::make_shared<dispatch_test::XfaFake>();
        xfa->shape = quorvant_xfa::XfaShape{true, true, laid_out};
        run.services.edit = edit;
        run.services.xfa = xfa;
        ASSERT_TRUE(run(Flatten{true, true}));
        EXPECT_EQ(edit->calls, Calls{"flatten_which [0] 1 true"});
        if (laid_out) {
            EXPECT_EQ(xfa->calls, Calls{"strip"});
            // What the removal took goes to the edit's notes.
            ASSERT_FALSE(xfa->stripped.notes().empty());
            EXPECT_EQ(run.ctx.notes, xfa->stripped.notes());
        } else {
            EXPECT_TRUE(xfa->calls.empty());
            EXPECT_EQ(run.ctx.notes, Calls{"The XFA was kept: this dynamic form was not laid out, "
                                           "so its fields were not baked in"});
        }
    }
    // A conversion that fails is a write failure, and flattening stops there too.
    Harness run;
    auto xfa = std::make_shared<dispatch_test::XfaFake>();
    xfa->shape = quorvant_xfa::XfaShape{true, true, true};
    xfa->fail = "no template";
    run.services.edit = std::make_shared<EditFake>();
    run.services.xfa = xfa;
    for (const Edit& e : {Edit{Flatten{true, true}}, Edit{ConvertToStaticForm{}}}) {
        auto r = run(e);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::WriteFailed);
        EXPECT_EQ(r.error().message(), "the edited document could not be written: no template");
    }
}

TEST(Dispatch, ImageEditsCheckTheImageTheAngleAndGroupedArtwork) {
    auto image_edit = [](std::uint8_t kind) {
        ImageEdit e;
        e.kind = kind;
        return e;
    };
    ImageEdit nan_turn = image_edit(2);
    nan_turn.angle = std::nan("");
    ImageEdit inf_turn = image_edit(2);
    inf_turn.angle = INFINITY;
    ImageEdit turn = image_edit(2);
    turn.angle = 30;
    ImageEdit replace = image_edit(5);
    replace.image = bytes_of("picture");
    replace.extra = {'n', 'e', 'w'};
    ImageEdit move = image_edit(0);
    move.words = {std::bit_cast<std::uint64_t>(1.5), std::bit_cast<std::uint64_t>(0.0),
                  std::bit_cast<std::uint64_t>(0.0), std::bit_cast<std::uint64_t>(2.0)};
    struct Case {
        ImageEdit change;
        std::uint64_t image;
        bool in_form;
        std::string result;
        std::string last_call;
    };
    // Clockwise by 30 degrees about the centre of the image's box.
    const auto t30 = *quorvant_edit::images::turn_by_degrees({0, 0, 10, 10}, 30);
    std::vector<Case> cases = {
        {image_edit(6), 2, false, "page 1 has no image 3", "page_images 0"},
        {nan_turn, 0, false, "the rotation angle must be a finite number", "page_images 0"},
        {inf_turn, 1, false, "the rotation angle must be a finite number", "page_images 0"},
        {turn, 1, false, "ok", fmt::format("change_image 0 1 transform [{}, {}, {}, {}, {}, {}]", t30.a, t30.b, t30.c, t30.d, t30.e, t30.f)},
        // The box 0 0 10 10 onto the box given from its corners 1.5 0 and 0 2.
        {move, 0, false, "ok", "change_image 0 0 transform [0.15, 0, 0, 0.2, 0, 0]"},
        {replace, 1, true, "grouped Form artwork cannot be replaced with a bitmap", "page_images 0"},
        {replace, 1, false, "ok", "change_image 0 1 replace [50, 0]"},
        {image_edit(6), 1, false, "ok", "change_image 0 1 delete []"},
    };
    for (const auto& c : cases) {
        Harness run;
        auto edit = std::make_shared<EditFake>();
        auto create = std::make_shared<CreateFake>();
        edit->images = {quorvant_edit::testing::placed_image({0, 0, 10, 10}, std::pair<std::uint32_t, std::uint16_t>{5, 0}, false),
                        quorvant_edit::testing::placed_image({0, 0, 10, 10}, std::pair<std::uint32_t, std::uint16_t>{6, 0}, c.in_form)};
        run.services.edit = edit;
        run.services.create = create;
        auto r = run(EditImage{c.change, 0, c.image});
        EXPECT_EQ(r ? "ok" : r.error().message(), c.result);
        if (!r) { EXPECT_EQ(r.error().kind, Kind::Edit); }
        EXPECT_EQ(edit->calls.back(), c.last_call);
        if (c.change.kind == 5 && c.result == "ok") { EXPECT_EQ(create->calls, Calls{"image_xobject new 7"}); }
    }
}

TEST(Dispatch, AddedImagesAreCentredAndNeverEnlarged) {
    struct Case {
        double w, h;
        std::optional<Rect> placement;
        Rect expected;
    };
    std::vector<Case> cases = {
        {100, 100, std::nullopt, {256, 346, 356, 446}},
        // 80 % of the width: scale 0.2448.
        {2000, 1000, std::nullopt, {61.2, 273.6, 550.8, 518.4}},
        {10, 10, Rect{1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        Harness run;
        auto edit = std::make_shared<EditFake>();
        auto create = std::make_shared<CreateFake>();
        create->width = c.w;
        create->height = c.h;
        run.services.edit = edit;
        run.services.create = create;
        ASSERT_TRUE(run(AddImage{c.placement, "p.png", bytes_of("x"), 0}));
        ASSERT_EQ(edit->contents.size(), 1u);
        const auto& got = edit->contents[0];
        ASSERT_TRUE(got.is_image());
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.rect()[i], c.expected[i], 1e-9) << i;
        EXPECT_EQ(got.image()->image, (quorvant_cos::ObjRef{50, 0}));
    }
    // On a page turned by 90 the displayed size is used: 792 wide, 612 high.
    Harness run;
    run.doc = dispatch_test::small_doc("[0 0 612 792]", 90);
    auto edit = std::make_shared<EditFake>();
    run.services.edit = edit;
    run.services.create = std::make_shared<CreateFake>();
    ASSERT_TRUE(run(AddImage{std::nullopt, "p.png", bytes_of("x"), 0}));
    EXPECT_EQ(edit->contents[0].rect(), (Rect{346, 256, 446, 356}));
}

TEST(Dispatch, ReplacingAnAddedImageNeedsAnImageItem) {
    Harness run;
    auto edit = std::make_shared<EditFake>();
    auto create = std::make_shared<CreateFake>();
    quorvant_edit::added::Content text_box;
    quorvant_edit::added::Content::Image image;
    image.rect = {1, 1, 2, 2};
    image.image = {8, 0};
    // An item of another page comes first: positions count within a page.
    edit->items = {{image, 1, {20, 0}}, {text_box, 0, {21, 0}}, {image, 0, {22, 0}}};
    run.services.edit = edit;
    run.services.create = create;
    EXPECT_EQ(run.text(ReplaceAddedImage{"n.png", bytes_of("x"), 0, 0}), "that item is not an image");
    EXPECT_EQ(run.text(ReplaceAddedImage{"n.png", bytes_of("x"), 0, 5}), "that item is not an image");
    EXPECT_TRUE(create->calls.empty());
    ASSERT_EQ(run.text(ReplaceAddedImage{"n.png", bytes_of("x"), 0, 1}), "ok");
    EXPECT_EQ(edit->calls, Calls{"update_content 0 1"});
    EXPECT_EQ(edit->contents[0].rect(), image.rect);
    EXPECT_EQ(edit->contents[0].image()->image, (quorvant_cos::ObjRef{50, 0}));
}

// A page with a JPEG 2000 image as object 4.
quorvant_cos::document::Document jpx_doc() {
    auto built = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
4 0 obj << /Type /XObject /Subtype /Image /Width 2 /Height 2 /Filter /JPXDecode /Length 7 >>
stream
JPXDATA
endstream
endobj
)");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(built.begin(), built.end());
    return std::move(*quorvant_cos::document::Document::open_as(
        buf, {}, quorvant_cos::document::Document::kMaxDecodeLimit));
}

TEST(Dispatch, PasteReusesTheCopiedPictureWhenTheDocumentHoldsIt) {
    struct Case {
        std::string bytes;
        std::uint16_t generation;
        std::string image;  // the object pasted
        Calls create_calls;
    };
    std::vector<Case> cases = {
        {"JPXDATA", 0, "4", {}},
        {"JPXDATB", 0, "50", {"image_xobject copied 7"}},
        {"JPXDATA", 1, "50", {"image_xobject copied 7"}},
    };
    for (const auto& c : cases) {
        Harness run;
        run.doc = jpx_doc();
        auto edit = std::make_shared<EditFake>();
        auto create = std::make_shared<CreateFake>();
        run.services.edit = edit;
        run.services.create = create;
        CopiedPicture p{ObjectId{4, c.generation}, "copied", bytes_of(c.bytes), Rect{1, 2, 3, 4}};
        ASSERT_EQ(run.text(Paste{std::nullopt, p, 0}), "ok");
        ASSERT_EQ(edit->contents.size(), 1u);
        ASSERT_TRUE(edit->contents[0].is_image());
        EXPECT_EQ(std::to_string(edit->contents[0].image()->image.num), c.image);
        EXPECT_EQ(edit->contents[0].rect(), (Rect{1, 2, 3, 4}));
        EXPECT_EQ(create->calls, c.create_calls);
    }
    Harness run;
    run.services.edit = std::make_shared<EditFake>();
    EXPECT_EQ(run.text(Paste{std::nullopt, CopiedPicture{}, 0}), "a pasted image needs its picture");
}

}  // namespace

}  // namespace content_test
