/*
 * Pins down what the engine derives from an edit without running it: its kind, label, permission
 * class, undo scope, script use and the passwords in force afterwards. One table holds a sample
 * edit per kind and is checked against the variant order and the engine's own kind rows; further
 * cases cover labels and scopes that depend on the payload. Batches are tested apart, since their
 * answers are built from their members. The last tests run edits against permission bits, with and
 * without owner access.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorvant_engine/edit.hpp"

namespace edit_kinds_test {

namespace {

// Sets the kind alone, which is what the measurement labels in these tests vary by; the other
// fields keep their defaults.
quorvant_measure::NewMeasurement measuring(quorvant_measure::MeasureKind kind) {
    quorvant_measure::NewMeasurement m;
    m.kind = kind;
    return m;
}

namespace ed = quorvant_engine::edit;
using quorvant_engine::Edit;
using quorvant_engine::history::Label;
using quorvant_engine::history::Scope;
using PC = ed::PermissionClass;

namespace shape = quorvant_annot::shape;

// Wraps a shape in an otherwise default annotation, so label differences between the cases come
// from the shape.
quorvant_annot::NewAnnotation annot(quorvant_annot::Shape s) {
    quorvant_annot::NewAnnotation a;
    a.shape = std::move(s);
    return a;
}

// The kind number selects the label: 0 moves, 1 and 2 rotate, 3 flips, 4 crops, 5 replaces and 6
// deletes, as the rows and cases below expect.
ed::ImageEdit image(std::uint8_t kind) {
    ed::ImageEdit e;
    e.kind = kind;
    return e;
}

// The expected answers for one edit. The index is written out although it equals the row's
// position, so that a row put in the wrong place is caught by the test and easy to find by eye.
struct Row {
    std::size_t index;
    const char* name;
    Edit edit;
    const char* label;
    PC permission;
    Scope scope;
};

// One row per kind in declaration order: a representative payload, its label, class and scope.
std::vector<Row> table() {
    using S = Scope;
    // Position matters: a new kind goes in at its variant index and the later rows are renumbered.
    // Payloads are filled in where the label reads them, as with DeletePages of the single page 4,
    // which gives "Delete page", while ReversePages stays plural even for one page. Row 63 is the
    // one whose kind name, RecognizeText, differs from its type, RecognizedText.
    return {
        {0, "RotatePages", ed::RotatePages{{0, 1}, 90}, "Rotate pages", PC::P, S::Full},
        {1, "DeletePages", ed::DeletePages{{4}}, "Delete page", PC::P, S::Full},
        {2, "MovePages", ed::MovePages{{1, 2}, 0}, "Move pages", PC::P, S::Full},
        {3, "ReversePages", ed::ReversePages{{0}}, "Reverse pages", PC::P, S::Full},
        {4, "InsertBlankPage", ed::InsertBlankPage{}, "Insert blank page", PC::P, S::Full},
        {5, "DuplicatePages", ed::DuplicatePages{std::nullopt, {3}}, "Duplicate page", PC::P, S::Full},
        {6, "ReplacePages", ed::ReplacePages{{0, 1, 2}, "b.pdf", {0}, {}}, "Replace pages", PC::P, S::Full},
        {7, "SetPageBoxes", ed::SetPageBoxes{{}, {0, 1, 2}, 1}, "Crop pages", PC::P, S::Full},
        {8, "SetPageTransitions", ed::SetPageTransitions{}, "Set page transitions", PC::P, S::Full},
        {9, "SetInfoEntry", ed::SetInfoEntry{"Keywords", "x"}, "Change Keywords", PC::M, S::Info},
        {10, "InsertPagesFromFile", ed::InsertPagesFromFile{"a.pdf"}, "Insert pages from a.pdf", PC::P, S::Full},
        {11, "AddBookmark", ed::AddBookmark{}, "Add bookmark", PC::P, S::Full},
        {12, "RenameBookmark", ed::RenameBookmark{}, "Rename bookmark", PC::P, S::Full},
        {13, "DeleteBookmark", ed::DeleteBookmark{}, "Delete bookmark", PC::P, S::Full},
        {14, "MoveBookmark", ed::MoveBookmark{}, "Move bookmark", PC::P, S::Full},
        {15, "SetBookmarkDestination", ed::SetBookmarkDestination{}, "Set bookmark destination", PC::P, S::Full},
        {16, "SetBookmarkColour", ed::SetBookmarkColour{}, "Colour", PC::P, S::Full},
        {17, "SetBookmarkStyle", ed::SetBookmarkStyle{}, "Style", PC::P, S::Full},
        {18, "BookmarksFromStructure", ed::BookmarksFromStructure{}, "New bookmarks from structure", PC::P, S::Full},
        {19, "NumberPages", ed::NumberPages{}, "Number pages", PC::P, S::Full},
        {20, "AddMeasurement", ed::AddMeasurement{measuring(quorvant_measure::MeasureKind::Perimeter)}, "Measure perimeter", PC::C, S::Annots},
        {21, "SetMeasurementScale", ed::SetMeasurementScale{}, "Set measurement scale", PC::C, S::Full},
        {22, "AddAnnotation", ed::AddAnnotation{annot(shape::Circle{})}, "Add oval", PC::C, S::Annots},
        {23, "AddPictureStamp", ed::AddPictureStamp{}, "Add stamp", PC::C, S::Annots},
        {24, "DeleteComment", ed::DeleteComment{}, "Delete comment", PC::C, S::Annots},
        {25, "EditComment", ed::EditComment{}, "Edit comment", PC::C, S::Annots},
        {26, "Reply", ed::Reply{}, "Reply", PC::C, S::Annots},
        {27, "SetReviewState", ed::SetReviewState{"", {}, quorvant_annot::ReviewState::Rejected}, "Set status Rejected", PC::C, S::Annots},
        {28, "EraseInk", ed::EraseInk{}, "Erase", PC::C, S::Annots},
        {29, "ReplaceText", ed::ReplaceText{}, "Replace text", PC::C, S::Annots},
        {30, "SetChecked", ed::SetChecked{"", {}, false}, "Remove checkmark", PC::C, S::Annots},
        {31, "SetCommentLocked", ed::SetCommentLocked{{}, true}, "Lock comment", PC::C, S::Annots},
        {32, "MoveComment", ed::MoveComment{}, "Move comment", PC::C, S::Annots},
        {33, "ReshapeComment", ed::ReshapeComment{}, "Reshape comment", PC::C, S::Annots},
        {34, "ResizeComment", ed::ResizeComment{}, "Resize comment", PC::C, S::Annots},
        {35, "SetCommentStyle", ed::SetCommentStyle{}, "Change comment properties", PC::C, S::Annots},
        {36, "SetCommentFill", ed::SetCommentFill{}, "Change comment properties", PC::C, S::Annots},
        {37, "SetCommentFontSize", ed::SetCommentFontSize{}, "Change comment properties", PC::C, S::Annots},
        {38, "SetCommentInfo", ed::SetCommentInfo{}, "Change comment properties", PC::C, S::Annots},
        {39, "FillIn", ed::FillIn{"name.first", {}}, "Fill in name.first", PC::F, S::Forms},
        {40, "ClearForm", ed::ClearForm{}, "Clear form", PC::F, S::Forms},
        {41, "AddField", ed::AddField{}, "Add field", PC::M, S::Full},
        {42, "ChangeFieldProperties", ed::ChangeFieldProperties{}, "Change field properties", PC::M, S::Full},
        {43, "SetButtonImage", ed::SetButtonImage{"logo", {}}, "Set the image of logo", PC::F, S::Forms},
        {44, "DuplicateField", ed::DuplicateField{}, "Duplicate field", PC::M, S::Full},
        {45, "DeleteField", ed::DeleteField{}, "Delete field", PC::M, S::Full},
        {46, "SetTabOrder", ed::SetTabOrder{}, "Set tab order", PC::M, S::Full},
        {47, "SetInitialView", ed::SetInitialView{}, "Change initial view", PC::M, S::Full},
        {48, "AddAttachment", ed::AddAttachment{"data.csv"}, "Attach data.csv", PC::M, S::Full},
        {49, "DeleteAttachment", ed::DeleteAttachment{"k"}, "Delete attachment k", PC::M, S::Full},
        {50, "AutoTagText", ed::AutoTagText{}, "Automatically tag text", PC::M, S::Full},
        {51, "SetAltText", ed::SetAltText{}, "Set alternate text", PC::M, S::Full},
        {52, "TagFormFields", ed::TagFormFields{}, "Tag form fields", PC::M, S::Full},
        {53, "SetTagProperty", ed::SetTagProperty{}, "Change tag properties", PC::M, S::Full},
        {54, "MoveTag", ed::MoveTag{}, "Move object", PC::M, S::Full},
        {55, "MarkDecorative", ed::MarkDecorative{}, "Mark figure as decorative", PC::M, S::Full},
        {56, "MarkArtifact", ed::MarkArtifact{}, "Mark content as artifact", PC::M, S::Full},
        {57, "SetDocumentScript", ed::SetDocumentScript{"init", std::nullopt}, "Delete document JavaScript", PC::M, S::Full},
        {58, "SetFieldScript", ed::SetFieldScript{"total", "C", "1"}, "Edit script of total", PC::M, S::Full},
        {59, "SaveAsPdfA", ed::SaveAsPdfA{1}, "Save as PDF/A-3b", PC::A, S::Full},
        {60, "RemoveStandardId", ed::RemoveStandardId{1}, "Remove PDF/X identification", PC::M, S::Full},
        {61, "RunJavaScript", ed::RunJavaScript{}, "Run JavaScript", PC::F, S::Forms},
        {62, "RunFormScript", ed::RunFormScript{}, "Run form script", PC::F, S::Full},
        {63, "RecognizeText", ed::RecognizedText{}, "Recognize text", PC::M, S::Full},
        {64, "EditTextLine", ed::EditTextLine{}, "Edit text", PC::M, S::Content},
        {65, "EditImage", ed::EditImage{image(2)}, "Rotate image", PC::M, S::Content},
        {66, "MoveObjects", ed::MoveObjects{{{}}}, "Move object", PC::M, S::Content},
        {67, "RewriteParagraph", ed::RewriteParagraph{}, "Edit text", PC::M, S::Content},
        {68, "LoadDocumentFont", ed::LoadDocumentFont{}, "Load document font", PC::M, S::Full},
        {69, "MoveInTabOrder", ed::MoveInTabOrder{}, "Set tab order", PC::M, S::Full},
        {70, "SetCalculationOrder", ed::SetCalculationOrder{}, "Set calculation order", PC::M, S::Full},
        {71, "SetHeaderFooter", ed::SetHeaderFooter{{}, {}, true}, "Update header & footer", PC::M, S::Content},
        {72, "SetWatermark", ed::SetWatermark{}, "Add watermark", PC::M, S::Content},
        {73, "SetBackground", ed::SetBackground{{}, {}, {}, true}, "Update background", PC::M, S::Content},
        {74, "RemovePageMarks", ed::RemovePageMarks{7}, "Remove background", PC::M, S::Content},
        {75, "AddText", ed::AddText{}, "Add text", PC::M, S::Content},
        {76, "AddImage", ed::AddImage{}, "Add image", PC::M, S::Content},
        {77, "UpdateAddedContent", ed::UpdateAddedContent{}, "Edit content", PC::M, S::Content},
        {78, "DeleteAddedContent", ed::DeleteAddedContent{}, "Delete content", PC::M, S::Content},
        {79, "ReplaceAddedImage", ed::ReplaceAddedImage{}, "Replace image", PC::M, S::Content},
        {80, "Paste", ed::Paste{}, "Paste", PC::M, S::Content},
        {81, "ApplyRedactions", ed::ApplyRedactions{}, "Apply redactions", PC::M, S::Full},
        {82, "RemoveRedactionMarks", ed::RemoveRedactionMarks{}, "Remove redaction marks", PC::M, S::Full},
        {83, "AddLink", ed::AddLink{}, "Add link", PC::M, S::Links},
        {84, "ChangeLink", ed::ChangeLink{}, "Change link properties", PC::M, S::Links},
        {85, "DeleteLink", ed::DeleteLink{}, "Delete link", PC::M, S::Links},
        {86, "RemoveAllLinks", ed::RemoveAllLinks{}, "Remove all links", PC::M, S::Links},
        {87, "CreateLinks", ed::CreateLinks{{{}, {}}}, "Create links", PC::M, S::Links},
        {88, "ImportFormData", ed::ImportFormData{"data.fdf"}, "Import data.fdf", PC::M, S::Full},
        {89, "RemoveHiddenInformation", ed::RemoveHiddenInformation{}, "Remove hidden information", PC::M, S::Full},
        {90, "SanitizeDocument", ed::SanitizeDocument{}, "Sanitize document", PC::M, S::Full},
        {91, "ConvertToStaticForm", ed::ConvertToStaticForm{}, "Convert to a static form", PC::M, S::Full},
        {92, "Flatten", ed::Flatten{true, false}, "Flatten comments", PC::M, S::Full},
        {93, "FlattenFillSign", ed::FlattenFillSign{}, "Flatten Fill & Sign", PC::M, S::Full},
        {94, "ProtectWithPassword", ed::ProtectWithPassword{}, "Protect with password", PC::S, S::Full},
        {95, "RemoveSecurity", ed::RemoveSecurity{}, "Remove security", PC::S, S::Full},
        {96, "Batch", ed::Batch{"Prepare for print", {}}, "Prepare for print", PC::B, S::Full},
    };
}

// Checks each row in two directions: the edit must report the expected kind, label and scope, and
// the engine's row at the same index must carry the same name and permission.
TEST(EditKinds, TableRowByRow) {
    const auto rows = table();
    // Ends the test on a count mismatch, so a kind without a row can't go unnoticed and the loop
    // doesn't ask kind_row for an index beyond the last kind.
    ASSERT_EQ(rows.size(), ed::kEditKinds);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // Adds the kind name to any failure below, since the loop body's line number is the same
        // for all rows.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.index, i);
        // Ties the table to the variant itself: if an alternative is inserted or moved in Edit,
        // the rows from that point on fail here.
        EXPECT_EQ(r.edit.index(), i);
        EXPECT_EQ(ed::kind_name(r.edit), r.name);
        EXPECT_EQ(ed::kind_row(i).name, r.name);
        EXPECT_EQ(ed::kind_row(i).permission, r.permission);
        EXPECT_EQ(r.edit.label().text, r.label);
        EXPECT_EQ(quorvant_engine::history::scope_of(r.edit), r.scope);
    }
}

// Covers the label variants for which the table has no room, as it holds one payload per kind.
TEST(EditKinds, LabelsThatDependOnFields) {
    struct Case {
        Edit edit;
        const char* text;
    };
    // Exactly one page gives the singular, so an empty list reads "Rotate pages" just like two
    // pages. For SetPageBoxes the last number decides first: 1 means cropping and then the page
    // count matters, while 0 and 3 give "Set page boxes" for three pages and for one. Flatten
    // names its target only when a single flag is set; both or neither give plain "Flatten". Info
    // keys keep their spelling, so "title" isn't capitalised.
    const Case cases[] = {
        {ed::RotatePages{{2}, 90}, "Rotate page"},
        {ed::RotatePages{{}, 90}, "Rotate pages"},
        {ed::RotatePages{{0, 1}, 90}, "Rotate pages"},
        {ed::SetPageBoxes{{}, {0, 1, 2}, 0}, "Set page boxes"},
        {ed::SetPageBoxes{{}, {0}, 1}, "Crop page"},
        {ed::SetPageBoxes{{}, {0}, 3}, "Set page boxes"},
        {ed::SetInfoEntry{"Title", ""}, "Change Title"},
        {ed::SetInfoEntry{"Author", ""}, "Change Author"},
        {ed::SetInfoEntry{"Subject", ""}, "Change Subject"},
        {ed::SetInfoEntry{"Producer", ""}, "Change Producer"},
        {ed::SetInfoEntry{"title", ""}, "Change title"},
        {ed::Flatten{true, true}, "Flatten"},
        {ed::Flatten{false, false}, "Flatten"},
        {ed::Flatten{false, true}, "Flatten form fields"},
        {ed::SetDocumentScript{"a", "x"}, "Edit document JavaScript"},
        {ed::SaveAsPdfA{0}, "Save as PDF/A-2b"},
        {ed::RemoveStandardId{0}, "Remove PDF/A identification"},
        {ed::MoveObjects{{{}, {}}}, "Move objects"},
        {ed::CreateLinks{{{}}}, "Create link"},
        {ed::RemovePageMarks{0}, "Remove header & footer"},
        {ed::RemovePageMarks{1}, "Remove watermark"},
        {ed::EditImage{image(0)}, "Move image"},
        {ed::EditImage{image(1)}, "Rotate image"},
        {ed::EditImage{image(3)}, "Flip image"},
        {ed::EditImage{image(4)}, "Crop image"},
        {ed::EditImage{image(5)}, "Replace image"},
        {ed::EditImage{image(6)}, "Delete image"},
        {ed::AddMeasurement{measuring(quorvant_measure::MeasureKind::Distance)}, "Measure distance"},
        {ed::AddMeasurement{measuring(quorvant_measure::MeasureKind::Area)}, "Measure area"},
    };
    for (const auto& c : cases) {
        // The expected text serves as the case's name; the two "Rotate pages" cases share one.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.edit.label().text, c.text);
    }
    // Templated labels keep their template and value beside the shown text.
    const Label producer = Edit(ed::SetInfoEntry{"Producer", "x"}).label();
    // Producer goes through a placeholder, with the key kept as the value, whereas Keywords below
    // has a fixed label of its own and no value. The shown texts have the same form, so only the
    // template and value reveal which route was taken.
    EXPECT_EQ(producer.template_text, "Change {key}");
    EXPECT_EQ(producer.value, "Producer");
    const Label keywords = Edit(ed::SetInfoEntry{"Keywords", "x"}).label();
    EXPECT_EQ(keywords.template_text, "Change Keywords");
    // Absent, not empty: a fixed label has nothing to fill in.
    EXPECT_FALSE(keywords.value.has_value());
}

// Checks the label of an added annotation against its shape and, for some shapes, against a field
// within it.
TEST(EditKinds, AnnotationLabels) {
    using LE = quorvant_annot::LineEnding;
    using MK = quorvant_annot::MarkupKind;
    using FS = quorvant_annot::FillSignSymbol;
    // Only the two endings vary. Of the pairs below, no ending at the start with an open arrow at
    // the end is the one called an arrow; a circle at the start or a closed arrow at the end makes
    // it a line again.
    auto line = [](LE start, LE end) { return annot(shape::Line{start, end, {}, {}}); };
    struct Case {
        quorvant_annot::NewAnnotation a;
        const char* text;
    };
    // Labels aren't unique: both signature shapes read "Add signature", Stamp and Picture read
    // "Add stamp", and the Fill & Sign line shares its text with the plain line. The flag of
    // Polygon turns "Add polygon" into "Add cloud".
    const Case cases[] = {
        {annot(shape::Note{}), "Add sticky note"},
        {annot(shape::Markup{MK::Highlight, {}}), "Add highlight"},
        {annot(shape::Markup{MK::Underline, {}}), "Add underline"},
        {annot(shape::Markup{MK::StrikeOut, {}}), "Add strikethrough"},
        {annot(shape::Markup{MK::Squiggly, {}}), "Add squiggly underline"},
        {annot(shape::Square{}), "Add rectangle"},
        {annot(shape::Circle{}), "Add oval"},
        {line(LE::None, LE::OpenArrow), "Add arrow"},
        {line(LE::Circle, LE::OpenArrow), "Add line"},
        {line(LE::None, LE::ClosedArrow), "Add line"},
        {line(LE::None, LE::None), "Add line"},
        {annot(shape::Ink{}), "Add drawing"},
        {annot(shape::TextBox{}), "Add text box"},
        {annot(shape::Typewriter{}), "Add text"},
        {annot(shape::FillSignMark{FS::Check, {}}), "Add checkmark"},
        {annot(shape::FillSignMark{FS::Cross, {}}), "Add cross"},
        {annot(shape::FillSignMark{FS::Dot, {}}), "Add dot"},
        {annot(shape::FillSignMark{FS::Line, {}}), "Add line"},
        {annot(shape::InkSignature{}), "Add signature"},
        {annot(shape::TypedSignature{}), "Add signature"},
        {annot(shape::Stamp{}), "Add stamp"},
        {annot(shape::Picture{}), "Add stamp"},
        {annot(shape::Redaction{}), "Add redaction mark"},
        {annot(shape::Polygon{false, {}}), "Add polygon"},
        {annot(shape::Polygon{true, {}}), "Add cloud"},
        {annot(shape::PolyLine{}), "Add connected lines"},
        {annot(shape::Callout{}), "Add callout"},
        {annot(shape::Caret{}), "Add inserted text"},
        {annot(shape::FileAttachment{}), "Add file attachment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Edit(ed::AddAnnotation{c.a}).label().text, c.text);
    }
    // The scope can depend on the payload and not just the kind: the circle in the table has scope
    // Annots, but a file attachment needs Full.
    EXPECT_EQ(quorvant_engine::history::scope_of(ed::AddAnnotation{annot(shape::FileAttachment{})}), Scope::Full);
}

// Fixes how a template and a value become the shown text, including templates with stray, several
// or no braces.
TEST(Label, PlaceholderRules) {
    // The placeholder's name plays no part in the result; the value replaces the braces and what
    // is between them, and is also kept on its own.
    const Label a = Label::with("Insert pages from {name}", "a.pdf");
    EXPECT_EQ(a.text, "Insert pages from a.pdf");
    EXPECT_EQ(a.value, "a.pdf");
    // A label made without a value is taken literally, so braces in it survive.
    EXPECT_EQ(Label::of("Keep {braces}").text, "Keep {braces}");
    // The closing brace has to be looked for after the opening one. Pairing "{" with the first "}"
    // in the string would pick the stray brace to its left.
    EXPECT_EQ(Label::with("close } before {open}", "v").text, "close } before {open}");
    // Only the first placeholder is filled; the second stays in the text as written.
    EXPECT_EQ(Label::with("{a} and {b}", "v").text, "v and {b}");
    EXPECT_EQ(Label::with("no placeholder", "v").text, "no placeholder");
    // An empty value still replaces the placeholder, so a batch with an empty name shows an empty
    // label and not "{batch}".
    EXPECT_EQ(Label::with("{batch}", "").text, "");
}

// Covers what undo and redo need to know about an edit: how much state it touches, whether it
// involves scripts, and which passwords hold afterwards. Batches are tried for each, as their
// answers come from their members.
TEST(History, ScopeKeysAndScripts) {
    namespace h = quorvant_engine::history;
    const Edit fill = ed::FillIn{"a", {}};
    // Members that agree pass on their scope. Forms mixed with Links gives Full, and so does a
    // batch with no members, which has no scope to pass on.
    EXPECT_EQ(h::scope_of(ed::Batch{"b", {fill, fill}}), Scope::Forms);
    EXPECT_EQ(h::scope_of(ed::Batch{"b", {fill, ed::AddLink{}}}), Scope::Full);
    EXPECT_EQ(h::scope_of(ed::Batch{"b", {}}), Scope::Full);

    // The search goes down through nested batches: the calculation order sits two levels deep and
    // still counts as script use, while clearing a form does not.
    EXPECT_TRUE(h::uses_scripts(ed::Batch{"b", {ed::Batch{"c", {ed::SetCalculationOrder{}}}}}));
    EXPECT_FALSE(h::uses_scripts(ed::Batch{"b", {ed::ClearForm{}}}));
    EXPECT_TRUE(h::uses_scripts(ed::RunJavaScript{}));
    EXPECT_TRUE(h::uses_scripts(ed::SetFieldScript{}));

    using quorvant_crypt::SecretBytes;
    // Only the open password is set, to show what happens to the owner key when none is given.
    quorvant_engine::Protection open_only;
    open_only.open_password = SecretBytes::from_text("u");
    auto k = h::keys_after(ed::ProtectWithPassword{open_only});
    // Has to stop the test on failure, because the next lines dereference the result and both
    // keys.
    ASSERT_TRUE(k && k->user && k->owner);
    EXPECT_EQ(k->user->text(), "u");
    // Without an owner password the open password takes its place, so "u" is expected for both
    // keys.
    EXPECT_EQ(k->owner->text(), "u");
    // The result has two levels. A present result with both keys empty means the edit leaves the
    // document without passwords; an absent result, as for ClearForm below, means the edit doesn't
    // affect the keys at all. Callers must not treat the two alike.
    auto cleared = h::keys_after(ed::RemoveSecurity{});
    ASSERT_TRUE(cleared.has_value());
    EXPECT_FALSE(cleared->user || cleared->owner);
    EXPECT_FALSE(h::keys_after(ed::ClearForm{}).has_value());
    // The last member that affects the keys wins. Protecting gives "u" for both, removing security
    // replaces that with empty keys, and ClearForm has no say, so it must not turn the result back
    // into an absent one.
    auto last = h::keys_after(
        ed::Batch{"b", {ed::ProtectWithPassword{open_only}, ed::RemoveSecurity{}, ed::ClearForm{}}});
    ASSERT_TRUE(last.has_value());
    EXPECT_FALSE(last->user.has_value());
    // With no members there is nothing that could change the keys, so the result is absent.
    EXPECT_FALSE(h::keys_after(ed::Batch{"b", {}}).has_value());
}

// Copying an edit must not copy its file bytes, which could be large; copies hold the same shared,
// constant buffer. The edit is nested in a batch so that the check covers the members' copies too.
TEST(Edit, CopiesShareByteBuffers) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(3, 7);
    Edit a = ed::Batch{"b", {ed::ReplacePages{{0}, "s.pdf", {0}, bytes}}};
    Edit b = a;
    // Unpacks the copy, not the original: first the batch, then its only member. std::get throws
    // if either holds another alternative.
    const auto& inner = std::get<ed::ReplacePages>(std::get<ed::Batch>(b.value).edits[0].value);
    // Compares addresses, since equal contents would also pass for a duplicated buffer.
    EXPECT_EQ(inner.source.get(), bytes.get());
    // One owner each for the local pointer, the edit in a and the edit in b; the temporaries used
    // to build the batch are gone by now. That the buffer also has three bytes is a coincidence.
    EXPECT_EQ(bytes.use_count(), 3);
}

// Permission matrix: every class against P values, with and without owner access.
TEST(Permissions, Matrix) {
    // One edit per class in the order P C F A S M. The refusal texts and the letters of each
    // allowed string use the same order, as one index reads all three; reordering one means
    // reordering the others.
    const Edit sample[] = {ed::RotatePages{}, ed::AddAnnotation{}, ed::FillIn{},
                           ed::SaveAsPdfA{},  ed::RemoveSecurity{}, ed::SetInfoEntry{}};
    const char* refusal[] = {"page changes", "comments", "filling in form fields",
                             "removing the encryption, which PDF/A forbids", "changing security",
                             "changes to the document"};
    struct PRow {
        std::uint32_t p;
        const char* allowed;  // one letter per class P C F A S M: y allowed, n refused
    };
    // The single-bit rows show what a bit grants by itself: bit 3, counted from 0, gives P and M,
    // bit 10 only P, bit 5 C and F, and bit 8 only F. None of them gives A or S. Those depend on
    // bit 11: clearing it from 0xF3C leaves 0x73C, which loses just these two.
    const PRow prows[] = {
        {0, "nnnnnn"},       {0xF3C, "yyyyyy"},    {1u << 3, "ynnnny"}, {1u << 10, "ynnnnn"},
        {1u << 5, "nyynnn"}, {1u << 8, "nnynnn"},  {0xF3C & ~(1u << 11), "yyynny"},
        {0xFFFFFFFFu, "yyyyyy"},
    };
    // Eight values, two owner states and six classes make 96 checks.
    for (const auto& row : prows) {
        for (bool owner : {false, true}) {
            for (std::size_t c = 0; c < 6; ++c) {
                // Names the whole combination, with P in decimal, so that bit 10 appears as
                // P=1024.
                SCOPED_TRACE(::testing::Message() << "P=" << row.p << " owner=" << owner << " class=" << c);
                auto r = ed::check_permission(sample[c], {row.p, owner});
                // Owner access overrides the bits, so even P=0 must allow all six classes.
                const bool expect = owner || row.allowed[c] == 'y';
                // Ends the test on a mismatch; the branch below may then read the error, knowing
                // there is one.
                ASSERT_EQ(r.has_value(), expect);
                if (!expect) {
                    // Checks the full sentence, as users need to learn both what was refused and
                    // how to proceed. For class C it begins "the document's security settings
                    // don't allow comments;".
                    EXPECT_EQ(r.error().message(),
                              std::string("the document's security settings don't allow ") +
                                  refusal[c] + "; open it with the owner password to make this change");
                }
            }
        }
    }
}

// A batch is checked member by member, in order and into nested batches, and reports the first one
// refused.
TEST(Permissions, BatchesReturnTheirFirstRefusal) {
    // Bit 5 alone, which by the matrix allows comments and form filling, and no owner access.
    const ed::Permissions comments_only{1u << 5, false};
    // The annotation passes, so the refusal has to come from the page rotation after it.
    auto r = ed::check_permission(ed::Batch{"b", {ed::AddAnnotation{}, ed::RotatePages{}}}, comments_only);
    ASSERT_FALSE(r.has_value());
    // Here text() gives the bare phrase, without the sentence that message() puts around it in the
    // matrix test.
    EXPECT_EQ(r.error().text(), "page changes");
    // Both members of the inner batch would be refused. SetInfoEntry comes first, so its phrase is
    // expected and not "page changes"; that shows the order is kept at depth as well.
    auto nested = ed::check_permission(
        ed::Batch{"b", {ed::AddAnnotation{}, ed::Batch{"c", {ed::SetInfoEntry{}, ed::RotatePages{}}}}},
        comments_only);
    EXPECT_EQ(nested.error().text(), "changes to the document");
    // With no members nothing can be refused, even when no permission bit is set.
    EXPECT_TRUE(ed::check_permission(ed::Batch{"b", {}}, {0, false}).has_value());
    // Owner access reaches the members too: removing security passes inside a batch although P is
    // 0.
    EXPECT_TRUE(ed::check_permission(ed::Batch{"b", {ed::RemoveSecurity{}}}, {0, true}).has_value());
}

}  // namespace

}  // namespace edit_kinds_test
