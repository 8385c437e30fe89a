// The comment, measurement and link rows of the dispatch table, and the picture stamp's
// placement.

#include <gtest/gtest.h>

#include <set>

#include "annot_fake.hpp"
#include "common.hpp"
#include "create_fake.hpp"
#include "organize_fake.hpp"
#include "quorvant_measure/service.hpp"

namespace annot_test_file {

namespace {

using namespace quorvant_engine::edit;
using dispatch_test::AnnotFake;
using dispatch_test::CreateFake;
using dispatch_test::OrganizeFake;
using dispatch_test::Harness;
using Kind = quorvant_engine::EditError::Kind;

// Measurement service whose add succeeds and whose set_scale fails, so one test covers both
// outcomes without a switch.
class MeasureFake : public quorvant_measure::Service, public dispatch_test::Recorder {
public:
    using Doc = quorvant_measure::Doc;
    template <class T = void>
    using R = quorvant_measure::Result<T>;
    R<> add(Doc&, const quorvant_measure::NewMeasurement&, const quorvant_annot::Meta& m) override {
        // Logs the length of the name, which a test can state in advance without knowing the drawn
        // text.
        note("add", m.name.size());
        return {};
    }
    R<> set_scale(Doc&, std::uint64_t page, const std::array<double, 4>& vp, const std::string& name, const quorvant_measure::Scale&) override {
        note("set_scale", page, vp[2], name);
        return std::unexpected(quorvant_measure::MeasureError::message_of("no viewport"));
    }
    // This and the two conversions below log nothing; the conversions hand the point back
    // unchanged, as if view and user space were the same.
    R<quorvant_measure::Scale> scale_at_or(const Doc&, std::uint64_t, quorvant_measure::Point, const std::string&, double) override { return {}; }
    R<quorvant_measure::Point> view_to_user(const Doc&, std::uint64_t, quorvant_measure::Point p) override { return p; }
    R<quorvant_measure::Point> user_to_view(const Doc&, std::uint64_t, quorvant_measure::Point p) override { return p; }
};

// Runs every row twice, once with a working service and once with a failing one, and expects the
// same call and the same number of names both times. Only the result may differ.
TEST(Dispatch, CommentRowsDrawANameWhereTheRowSaysAndConvertErrorsToAnnot) {
    const AnnotAddress t{2, 4};
    struct Row {
        quorvant_engine::Edit edit;
        std::string call;
        // Compared with the names the fake received and, doubled, with the context's counter,
        // which moves by 2 for each name: ReplaceText draws two names and leaves it at 4.
        std::size_t names;  // how many annotation names the row draws
    };
    // The edits are filled in by position, so the values must follow the field order of each edit
    // type. The address t shows up as "2 4" in the expected calls, and the other values are chosen
    // to be recognisable there.
    std::vector<Row> rows = {
        {AddAnnotation{}, "add_annotation 0 0", 1},
        {DeleteComment{t}, "delete_annotation 2 4", 0},
        {EditComment{"new", t}, "set_contents 2 4 new", 1},
        // A plain reply carries no review state.
        {Reply{"ok", "Ann", t}, "reply 2 4 ok Ann 255", 1},
        {SetReviewState{"Ann", t, quorvant_annot::ReviewState::Rejected}, "set_review_state 2 4 2 Ann", 1},
        {EraseInk{{{1, 1}, {2, 2}}, t, 3}, "erase_ink 2 4 2 3", 1},
        {ReplaceText{}, "add_text_replacement", 2},
        {SetChecked{"Ann", t, false}, "set_marked 2 4 false Ann", 1},
        {SetCommentLocked{t, true}, "set_locked 2 4 true", 0},
        {MoveComment{t, {5, -6}}, "move_annotation 2 4 5 -6", 1},
        {ReshapeComment{{{0, 0}, {1, 1}, {2, 0}}, t}, "set_points 2 4 3", 1},
        {ResizeComment{{0, 0, 9, 9}, t}, "set_rect 2 4 9", 1},
        {SetCommentStyle{{}, t}, "set_style 2 4", 1},
        {SetCommentFill{Rgb{0, 0.5, 0}, t}, "set_fill 2 4 0.5", 1},
        {SetCommentFontSize{t, 14}, "set_font_size 2 4 14", 1},
        {SetCommentInfo{"Bo", std::nullopt, t, std::nullopt}, "set_info 2 4 Bo -", 1},
        {AddLink{{}, {}, 1, {3, 0, 0, 0}}, "add_link 1 3", 0},
        {ChangeLink{{}, std::nullopt, quorvant_annot::LinkStyle{}, 1, 2}, "set_link 1 2 false true", 0},
        {DeleteLink{1, 2}, "delete_link 1 2", 0},
        {RemoveAllLinks{Pages{0, 1}}, "remove_all_links 2", 0},
        {CreateLinks{{{}, {}}, {}}, "add_links 2", 0},
    };
    for (const Row& row : rows) {
        const std::string name(kind_name(row.edit));
        for (bool failing : {false, true}) {
            // A new harness for each pass; the counter check below expects a count that starts
            // from zero.
            Harness run;
            auto fake = std::make_shared<AnnotFake>();
            if (failing) fake->fail = "annotation trouble";
            run.services.annot = fake;
            auto r = run(row.edit);
            // Compares the whole log, so an extra call fails the row just as a wrong one does.
            EXPECT_EQ(fake->calls, std::vector<std::string>{row.call}) << name;
            EXPECT_EQ(fake->names.size(), row.names) << name;
            EXPECT_EQ(run.ctx.counter, 2 * row.names) << name;
            if (failing) {
                // Must stop here on success, because reading error() of a result that holds a
                // value is undefined.
                ASSERT_FALSE(r.has_value()) << name;
                EXPECT_EQ(r.error().kind, Kind::Annot) << name;
                EXPECT_EQ(r.error().message(), "annotation trouble") << name;
            } else {
                EXPECT_TRUE(r.has_value()) << name;
            }
        }
    }
}

TEST(Dispatch, TextReplacementDrawsTwoDifferentNamesAndCountsOfZeroFail) {
    Harness run;
    auto fake = std::make_shared<AnnotFake>();
    run.services.annot = fake;
    ASSERT_TRUE(run(ReplaceText{}));
    ASSERT_EQ(fake->names.size(), 2u);
    // Both names come from a single edit, so this fails if one name is drawn and used twice.
    EXPECT_NE(fake->names[0], fake->names[1]);

    // fail stays empty, so the service itself succeeds and only reports a count of zero. The
    // dispatcher has to turn that into an error of kind Edit, not Annot.
    fake->links = 0;
    auto none = run(RemoveAllLinks{});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, Kind::Edit);
    EXPECT_EQ(none.error().message(), "there are no links to remove");
    auto found = run(CreateLinks{});
    EXPECT_EQ(found.error().kind, Kind::Edit);
    EXPECT_EQ(found.error().message(), "no web addresses were found");
}

TEST(Dispatch, MeasurementsDrawANameAndFailAsMeasure) {
    Harness run;
    auto fake = std::make_shared<MeasureFake>();
    run.services.measure = fake;
    ASSERT_TRUE(run(AddMeasurement{}));
    auto r = run(SetMeasurementScale{"1:100", {}, 3, {0, 0, 50, 50}});
    // The drawn name is 36 characters long. The 50 is the third number of the viewport, and the
    // scale call is in the log although it failed, because the fake notes it before answering.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"add 36", "set_scale 3 50 1:100"}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Measure);
    EXPECT_EQ(r.error().message(), "no viewport");
}

// Harness with the three services a picture stamp needs. The test keeps its own shared pointers to
// the fakes, so it can read their records after the harness has used them. The size is the
// picture's natural size; the rotation is the page's.
struct Stamp {
    std::shared_ptr<AnnotFake> annot = std::make_shared<AnnotFake>();
    std::shared_ptr<OrganizeFake> organize = std::make_shared<OrganizeFake>();
    std::shared_ptr<CreateFake> create = std::make_shared<CreateFake>();
    Harness run;
    Stamp(double w, double h, int rotation) {
        create->width = w;
        create->height = h;
        organize->rotation = rotation;
        run.services.annot = annot;
        run.services.organize = organize;
        run.services.create = create;
    }
    // Stamps the picture on page 0 and returns the rectangle of the newest annotation, so one
    // Stamp can be placed several times. A box without area stands for a click, one with area for
    // a drag.
    quorvant_annot::Rect place(const Rect& box, quorvant_engine::doc_state::Bytes bytes = nullptr) {
        if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>(20, 0);
        // A failed edit is reported with EXPECT because ASSERT can't be used in a function that
        // returns a value; the check for an empty list below then keeps back() valid.
        auto r = run(AddPictureStamp{"Approved", {"logo.png", bytes, 0}, "Ann", 0, box});
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
        if (annot->added.empty()) return {};
        // std::get throws if the annotation has another shape, so this also checks that a picture
        // was added.
        return std::get<quorvant_annot::shape::Picture>(annot->added.back().shape).rect;
    }
};

TEST(Dispatch, PictureStampAtAPointIsAtMost200UnitsAndTurnsWithThePage) {
    Stamp flat(1000, 500, 0);
    // The longer side, 1000, is brought down to 200, a factor of 0.2, giving 200 x 100. Centred on
    // (300, 400) that is 200 to 400 across and 350 to 450 up.
    EXPECT_EQ(flat.place({300, 400, 300, 400}), (quorvant_annot::Rect{200, 350, 400, 450}));
    // Refers into the added vector, so placing another stamp with flat before the last use of it
    // could leave it dangling.
    const auto& a = flat.annot->added.back();
    const auto& picture = std::get<quorvant_annot::shape::Picture>(a.shape);
    // Not a fill-and-sign picture: the stored flags keep their meaning for custom stamps.
    EXPECT_FALSE(picture.fill_sign);
    EXPECT_EQ(picture.name, "Approved");
    // An image is shown through a form of its natural size that draws it over its box.
    const auto form = flat.run.doc.get(picture.image.num);
    ASSERT_TRUE(form && form->as_stream());
    const auto& fd = form->as_stream()->dict;
    const auto* xobjects = fd.get("Resources")->as_dict()->get("XObject")->as_dict();
    // picture.image names the form, and the image itself lies one level down as object 50. The key
    // must match the name drawn in the content stream below.
    EXPECT_EQ(xobjects->get("Im0")->as_ref(), (quorvant_cos::ObjRef{50, 0}));
    const auto bbox = *fd.get("BBox")->as_array();
    EXPECT_EQ(bbox[2].as_f64(), 1000.0);
    EXPECT_EQ(bbox[3].as_f64(), 500.0);
    auto drawn = form->as_stream()->decoded_strict();
    // An image is drawn into the unit square, so the matrix stretches it to 1000 x 500, the same
    // area as the BBox.
    EXPECT_EQ(std::string(drawn->begin(), drawn->end()), "q 1000 0 0 500 0 0 cm /Im0 Do Q\n");
    // The natural size, not the 200 x 100 it is shown at.
    EXPECT_EQ(picture.size, (std::array<double, 2>{1000, 500}));
    EXPECT_EQ(a.contents, "Approved");
    EXPECT_EQ(a.author, "Ann");
    // The last call, since it needs the index 7 that add_annotation returned.
    EXPECT_EQ(flat.annot->calls.back(), "orient_image_stamp 0 7 0");

    Stamp turned(1000, 500, 90);
    // On a page turned by 90 the sides swap to 100 x 200, still centred on (300, 400).
    EXPECT_EQ(turned.place({300, 400, 300, 400}), (quorvant_annot::Rect{250, 300, 350, 500}));
    EXPECT_EQ(turned.annot->calls.back(), "orient_image_stamp 0 7 90");

    // A small picture keeps its size (moved onto the page); a dragged box fits the picture's
    // proportions.
    Stamp small(40, 20, 0);
    // Centred on (10, 10) it would start at x = -10, so it moves right by 10; it isn't enlarged to
    // 200.
    EXPECT_EQ(small.place({10, 10, 10, 10}), (quorvant_annot::Rect{0, 0, 40, 20}));
    // The corners come in reverse order and still count as the square from 0 to 100. Unlike a
    // click, a drag enlarges: 40 x 20 grows by 2.5 to 100 x 50 and is centred, leaving 25 below
    // and above.
    EXPECT_EQ(small.place({100, 100, 0, 0}), (quorvant_annot::Rect{0, 25, 100, 75}));
    // A zero-sized picture counts as 1 × 1.
    Stamp empty(0, 0, 0);
    // Half a unit on each side of the point.
    EXPECT_EQ(empty.place({5, 5, 5, 5}), (quorvant_annot::Rect{4.5, 4.5, 5.5, 5.5}));
}

// A click near the page's edge places the whole stamp inside the page (612 × 792 here); on a
// page smaller than the stamp it is shrunk to fit.
TEST(Dispatch, PictureStampAtAPointStaysInsideThePage) {
    // The stamp is 200 x 100, or 100 x 200 on the turned page, and is centred first and then
    // moved. At the right edge 500 to 700 becomes 412 to 612. The offset page starts at 50, so 0
    // to 200 becomes 50 to 250. On the 100 x 60 page the width is the tighter limit, so the stamp
    // is halved to 100 x 50.
    const struct {
        const char* name;
        int rotation;
        Rect at;
        const char* media_box;
        quorvant_annot::Rect want;
    } rows[] = {
        {"right edge", 0, {600, 400, 600, 400}, "[0 0 612 792]", {412, 350, 612, 450}},
        {"left edge", 0, {-30, 400, -30, 400}, "[0 0 612 792]", {0, 350, 200, 450}},
        {"top right corner", 0, {610, 790, 610, 790}, "[0 0 612 792]", {412, 692, 612, 792}},
        {"turned page, bottom left", 90, {5, 5, 5, 5}, "[0 0 612 792]", {0, 0, 100, 200}},
        {"a page offset from the origin", 0, {100, 100, 100, 100}, "[50 50 400 400]",
         {50, 50, 250, 150}},
        {"a page smaller than the stamp", 0, {10, 10, 10, 10}, "[0 0 100 60]", {0, 0, 100, 50}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Stamp s(1000, 500, row.rotation);
        // Replaces the harness's document before placing, as the page box is read from it; the
        // rotation comes from the organize fake instead.
        s.run.doc = dispatch_test::small_doc(row.media_box);
        EXPECT_EQ(s.place(row.at), row.want);
    }
}

TEST(Dispatch, PictureStampFromAPdfUsesThePageAsAForm) {
    Stamp s(1, 1, 0);
    // The marker sits ten bytes in, and what follows can't be read as a PDF, so the edit must fail
    // with the file's name in the message.
    std::string text = "0123456789%PDF-1.7 not really";
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto r = s.run(AddPictureStamp{"x", {"scan.pdf", bytes, 0}, "", 0, {0, 0, 0, 0}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Source);
    // Only the start is compared, which leaves the wording of the reason free.
    EXPECT_TRUE(r.error().message().starts_with("couldn't use scan.pdf: ")) << r.error().message();

    auto pdf = dispatch_test::small_pdf_bytes();
    ASSERT_TRUE(s.run(AddPictureStamp{"x", {"other.pdf", pdf, 1}, "", 0, {0, 0, 0, 0}}));
    // The first entry is page 1 of this second edit, so the failed one above never got as far as
    // asking for a form.
    EXPECT_EQ(s.organize->calls[0], "page_as_form 1");
    // Covers both edits: neither of them went through the image path.
    EXPECT_TRUE(s.create->calls.empty());
    const auto& page = std::get<quorvant_annot::shape::Picture>(s.annot->added.back().shape);
    // The page's form is used directly, without the extra wrapping form an image gets.
    EXPECT_EQ(page.image, (quorvant_cos::ObjRef{40, 0}));
    EXPECT_FALSE(page.fill_sign);  // a form, scaled by its own size
}

}  // namespace

}  // namespace annot_test_file
