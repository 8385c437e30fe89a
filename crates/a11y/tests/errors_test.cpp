// Every edit error's display text, and the service's turning them into the engine's error.

#include <gtest/gtest.h>

#include <string>

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/autotag.hpp"
#include "quorvant_a11y/available.hpp"
#include "quorvant_a11y/service.hpp"
#include "quorvant_a11y/tags.hpp"
#include "support.hpp"

namespace a11y_test {
namespace {

namespace alt = quorvant_a11y::alt;
using quorvant_a11y::autotag::AutoTagError;
using quorvant_a11y::tags::TagError;
using quorvant_cos::CosError;

TEST(EditErrors, DisplayTexts) {
    // The same error goes through the alt, artifact and tag error types below, and each must pass
    // its text on unchanged, with no prefix.
    const CosError cos = CosError::not_dictionary({17, 0});
    using AT = AutoTagError::Kind;
    using AR = alt::ArtifactError::Kind;
    using T = TagError::Kind;
    // The wordings differ in small ways that callers can see. ArtifactError names a tag by its
    // number alone, "object 17", while TagError takes the generation too and prints "object 17 0
    // R". on_page(1, ...) prints "page 1", so the page is given as a number counted from one.
    // parent_tree puts its own prefix before the text it wraps. The decode row compares with
    // CosError's own message, so it checks only that the text is passed through.
    const std::pair<std::string, std::string> cases[] = {
        {alt::AltError::no_tags().message(), "the document has no tags"},
        {alt::AltError::not_figure(17).message(), "object 17 is not a figure"},
        {alt::AltError::too_much_content().message(), "the page has more content than can be edited"},
        {alt::AltError::from(cos).message(), "object 17 0 R is not a dictionary"},
        {alt::ArtifactError::of(AR::NoTags).message(), "the document has no tags"},
        {alt::ArtifactError::not_structure_tag(17).message(),
         "object 17 is not a reachable indirect structure tag"},
        {alt::ArtifactError::of(AR::HasChildren).message(),
         "the tag has child structure elements; mark a leaf tag instead"},
        {alt::ArtifactError::of(AR::NoDirectContent).message(), "the tag has no direct marked content"},
        {alt::ArtifactError::of(AR::NoPage).message(), "the tag has no page"},
        {alt::ArtifactError::of(AR::ContentNotFound).message(),
         "the tag's marked content was not found on its page"},
        {alt::ArtifactError::of(AR::NoParent).message(), "the tag has no removable structure-tree parent"},
        {alt::ArtifactError::of(AR::ParentListing).message(), "the parent must list the tag exactly once"},
        {alt::ArtifactError::parent_tree("object 11 0 R is not a dictionary").message(),
         "couldn't update the parent tree: object 11 0 R is not a dictionary"},
        {alt::ArtifactError::of(AR::PageTooComplex).message(),
         "the page has more content than can be edited"},
        {alt::ArtifactError::from(cos).message(), "object 17 0 R is not a dictionary"},
        {AutoTagError::of(AT::HasStructure).message(),
         "the document already has a structure tree; review its existing tags instead"},
        {AutoTagError::of(AT::NoTextObjects).message(), "the document has no text objects to tag"},
        {AutoTagError::of(AT::TooManyPages).message(),
         "the document has too many pages to auto-tag in one edit (maximum 1000)"},
        {AutoTagError::on_page(1, "form fields need their own tags; this text-only action cannot tag them")
             .message(),
         "page 1: form fields need their own tags; this text-only action cannot tag them"},
        {AutoTagError::of(AT::NoCatalog).message(), "the PDF has no document catalog"},
        {AutoTagError::from(CosError::decode("bad data")).message(),
         CosError::decode("bad data").message()},
        {TagError::not_structure_tag({17, 0}).message(),
         "object 17 0 R is not a reachable indirect structure tag"},
        {TagError::of(T::InvalidType).message(),
         "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or hyphen"},
        {TagError::of(T::TextTooLong).message(), "tag property text is too long (maximum 65536 bytes)"},
        {TagError::of(T::NotSiblings).message(),
         "both tags must be distinct, reachable, direct children of the same structure parent"},
        {TagError::of(T::ParentListing).message(),
         "the parent must list each tag exactly once in its /K array"},
        {TagError::of(T::AlreadyThere).message(), "the tag is already at the requested position"},
        {TagError::not_applicable("summary", "Table").message(), "summary applies only to Table tags"},
        {TagError::not_applicable("scope", "TH").message(), "scope applies only to TH tags"},
        {TagError::of(T::InvalidScope).message(), "a scope must be Row, Column or Both"},
        {TagError::from(cos).message(), "object 17 0 R is not a dictionary"},
    };
    // A mismatch does not end the loop, so one run reports every wrong text.
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(Service, TurnsErrorsIntoKindAndTextAndSaysWhatIsBuilt) {
    using quorvant_a11y::A11yError;
    using quorvant_a11y::Operation;
    const auto service = quorvant_a11y::default_service();
    // All calls below share this document. The refused ones must leave it usable, because set_alt
    // on figure 7 has to succeed after three refusals.
    auto doc = open_bytes(tagged_pdf("", kFigureAndParagraph));
    EXPECT_EQ(service->set_alt(doc, 8, std::string("x")).error(),
              (A11yError{A11yError::Kind::Alt, "object 8 is not a figure"}));
    // mark_decorative reports under Kind::Alt, as set_alt does; there is no kind of its own for
    // it. A caller that needs to know which of the two failed must remember which one it called.
    EXPECT_EQ(service->mark_decorative(doc, 8).error(),
              (A11yError{A11yError::Kind::Alt, "object 8 is not a figure"}));
    // The tag edits take a number with its generation, {3, 0}, where set_alt and mark_decorative
    // take the number alone. The message still shows only the number.
    EXPECT_EQ(service->mark_tag_artifact(doc, {3, 0}).error(),
              (A11yError{A11yError::Kind::Artifact, "object 3 is not a reachable indirect structure tag"}));
    EXPECT_TRUE(service->set_alt(doc, 7, std::string("A figure")));
    // Automatic tagging is refused as soon as a structure tree exists, so it cannot add a second
    // set of tags beside the first.
    EXPECT_EQ(service->autotag_text(doc).error(),
              (A11yError{A11yError::Kind::AutoTag,
                         "the document already has a structure tree; review its existing tags instead"}));
    // Tagging form fields has a different condition: it reports the absent fields and not the
    // existing tree, under the same kind as automatic text tagging.
    EXPECT_EQ(service->tag_form_fields(doc).error(),
              (A11yError{A11yError::Kind::AutoTag, "the PDF has no AcroForm fields"}));
    // Moving a tag next to itself fails the "distinct" part of the rule, even though the tag is a
    // reachable child of its parent.
    EXPECT_EQ(service->move_tag(doc, {7, 0}, {7, 0}, true).error(),
              (A11yError{A11yError::Kind::Tag, "both tags must be distinct, reachable, direct "
                                               "children of the same structure parent"}));
    // Only the kind is compared, so this line does not fix the wording.
    EXPECT_EQ(service->set_tag_property(doc, {8, 0}, 7, std::string("x")).error().kind,
              A11yError::Kind::Tag);

    // Says which operations the default service must offer. An operation added to the enum is not
    // covered until it gets a row here.
    const std::pair<Operation, bool> ops[] = {
        {Operation::SetAlt, true},        {Operation::MarkDecorative, true},
        {Operation::MarkTagArtifact, true}, {Operation::AutoTagText, true},
        {Operation::TagFormFields, true}, {Operation::Headings, true},
        {Operation::MoveTag, true},        {Operation::SetTagProperty, true},
    };
    // The number printed on failure is the operation's value in the enum, as the loop has no name
    // for it.
    for (auto [op, built] : ops)
        EXPECT_EQ(quorvant_a11y::available(*service, op), built) << static_cast<int>(op);
}

}  // namespace
}  // namespace a11y_test
