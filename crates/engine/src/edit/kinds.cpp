// The table of edit kinds, undo labels, permission checks and the history facts of an edit.

#include <array>

#include "quorvant_engine/edit.hpp"

namespace quorvant_engine::edit {

namespace {

using history::Label;
using history::Scope;
using PC = PermissionClass;

// One row for each alternative of Variant, at the alternative's own position, because kind_name,
// check_permission and scope_of look rows up by the edit's index. A new kind goes in at the same
// place in both, and the rows after it are renumbered. The asserts below catch a wrong count or
// number, but not a name, permission class or scope written in the wrong row. For a Batch,
// check_permission and scope_of go to the members and don't read its row.
constexpr std::array<KindRow, kEditKinds> kRows = {{
    {0, "RotatePages", PC::P, Scope::Full},
    {1, "DeletePages", PC::P, Scope::Full},
    {2, "MovePages", PC::P, Scope::Full},
    {3, "ReversePages", PC::P, Scope::Full},
    {4, "InsertBlankPage", PC::P, Scope::Full},
    {5, "DuplicatePages", PC::P, Scope::Full},
    {6, "ReplacePages", PC::P, Scope::Full},
    {7, "SetPageBoxes", PC::P, Scope::Full},
    {8, "SetPageTransitions", PC::P, Scope::Full},
    {9, "SetInfoEntry", PC::M, Scope::Info},
    {10, "InsertPagesFromFile", PC::P, Scope::Full},
    {11, "AddBookmark", PC::P, Scope::Full},
    {12, "RenameBookmark", PC::P, Scope::Full},
    {13, "DeleteBookmark", PC::P, Scope::Full},
    {14, "MoveBookmark", PC::P, Scope::Full},
    {15, "SetBookmarkDestination", PC::P, Scope::Full},
    {16, "SetBookmarkColour", PC::P, Scope::Full},
    {17, "SetBookmarkStyle", PC::P, Scope::Full},
    {18, "BookmarksFromStructure", PC::P, Scope::Full},
    {19, "NumberPages", PC::P, Scope::Full},
    {20, "AddMeasurement", PC::C, Scope::Annots},
    {21, "SetMeasurementScale", PC::C, Scope::Full},
    {22, "AddAnnotation", PC::C, Scope::Annots},
    {23, "AddPictureStamp", PC::C, Scope::Annots},
    {24, "DeleteComment", PC::C, Scope::Annots},
    {25, "EditComment", PC::C, Scope::Annots},
    {26, "Reply", PC::C, Scope::Annots},
    {27, "SetReviewState", PC::C, Scope::Annots},
    {28, "EraseInk", PC::C, Scope::Annots},
    {29, "ReplaceText", PC::C, Scope::Annots},
    {30, "SetChecked", PC::C, Scope::Annots},
    {31, "SetCommentLocked", PC::C, Scope::Annots},
    {32, "MoveComment", PC::C, Scope::Annots},
    {33, "ReshapeComment", PC::C, Scope::Annots},
    {34, "ResizeComment", PC::C, Scope::Annots},
    {35, "SetCommentStyle", PC::C, Scope::Annots},
    {36, "SetCommentFill", PC::C, Scope::Annots},
    {37, "SetCommentFontSize", PC::C, Scope::Annots},
    {38, "SetCommentInfo", PC::C, Scope::Annots},
    {39, "FillIn", PC::F, Scope::Forms},
    {40, "ClearForm", PC::F, Scope::Forms},
    {41, "AddField", PC::M, Scope::Full},
    {42, "ChangeFieldProperties", PC::M, Scope::Full},
    {43, "SetButtonImage", PC::F, Scope::Forms},
    {44, "DuplicateField", PC::M, Scope::Full},
    {45, "DeleteField", PC::M, Scope::Full},
    {46, "SetTabOrder", PC::M, Scope::Full},
    {47, "SetInitialView", PC::M, Scope::Full},
    {48, "AddAttachment", PC::M, Scope::Full},
    {49, "DeleteAttachment", PC::M, Scope::Full},
    {50, "AutoTagText", PC::M, Scope::Full},
    {51, "SetAltText", PC::M, Scope::Full},
    {52, "TagFormFields", PC::M, Scope::Full},
    {53, "SetTagProperty", PC::M, Scope::Full},
    {54, "MoveTag", PC::M, Scope::Full},
    {55, "MarkDecorative", PC::M, Scope::Full},
    {56, "MarkArtifact", PC::M, Scope::Full},
    {57, "SetDocumentScript", PC::M, Scope::Full},
    {58, "SetFieldScript", PC::M, Scope::Full},
    {59, "SaveAsPdfA", PC::A, Scope::Full},
    {60, "RemoveStandardId", PC::M, Scope::Full},
    {61, "RunJavaScript", PC::F, Scope::Forms},
    {62, "RunFormScript", PC::F, Scope::Full},
    {63, "RecognizeText", PC::M, Scope::Full},
    {64, "EditTextLine", PC::M, Scope::Content},
    {65, "EditImage", PC::M, Scope::Content},
    {66, "MoveObjects", PC::M, Scope::Content},
    {67, "RewriteParagraph", PC::M, Scope::Content},
    {68, "LoadDocumentFont", PC::M, Scope::Full},
    {69, "MoveInTabOrder", PC::M, Scope::Full},
    {70, "SetCalculationOrder", PC::M, Scope::Full},
    {71, "SetHeaderFooter", PC::M, Scope::Content},
    {72, "SetWatermark", PC::M, Scope::Content},
    {73, "SetBackground", PC::M, Scope::Content},
    {74, "RemovePageMarks", PC::M, Scope::Content},
    {75, "AddText", PC::M, Scope::Content},
    {76, "AddImage", PC::M, Scope::Content},
    {77, "UpdateAddedContent", PC::M, Scope::Content},
    {78, "DeleteAddedContent", PC::M, Scope::Content},
    {79, "ReplaceAddedImage", PC::M, Scope::Content},
    {80, "Paste", PC::M, Scope::Content},
    {81, "ApplyRedactions", PC::M, Scope::Full},
    {82, "RemoveRedactionMarks", PC::M, Scope::Full},
    {83, "AddLink", PC::M, Scope::Links},
    {84, "ChangeLink", PC::M, Scope::Links},
    {85, "DeleteLink", PC::M, Scope::Links},
    {86, "RemoveAllLinks", PC::M, Scope::Links},
    {87, "CreateLinks", PC::M, Scope::Links},
    {88, "ImportFormData", PC::M, Scope::Full},
    {89, "RemoveHiddenInformation", PC::M, Scope::Full},
    {90, "SanitizeDocument", PC::M, Scope::Full},
    {91, "ConvertToStaticForm", PC::M, Scope::Full},
    {92, "Flatten", PC::M, Scope::Full},
    {93, "FlattenFillSign", PC::M, Scope::Full},
    {94, "ProtectWithPassword", PC::S, Scope::Full},
    {95, "RemoveSecurity", PC::S, Scope::Full},
    {96, "Batch", PC::B, Scope::Full},
}};

// Adding an alternative to Variant without raising kEditKinds stops the build here, before a
// lookup could run past the table.
static_assert(std::variant_size_v<Variant> == kEditKinds);

// Compares the number written in each row with the row's place. If rows 3 and 4 were swapped,
// place 3 would hold index 4 and the assert below would fail.
constexpr bool rows_in_order() {
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (kRows[i].index != i) return false;
    return true;
}
static_assert(rows_in_order());

// The sum of the bits 4, 8, 16, 32, 256, 512, 1024 and 2048. Classes A and S need all eight.
constexpr std::uint32_t kAllPermissions = 0xF3C;

// Decides for one class from the permission bits alone; the owner's exemption is handled by
// check_permission. With only 1024 set, class P passes and M is refused; with only 256 set, F
// passes and C is refused.
bool allowed(PermissionClass c, std::uint32_t p) {
    switch (c) {
    case PC::P: return (p & 8) || (p & 1024);
    case PC::C: return (p & 32) != 0;
    case PC::F: return (p & 32) || (p & 256);
    // Compared with the whole mask, since a test for nonzero would let a single bit through.
    // 0xF38, which lacks only the bit 4, is refused.
    case PC::A: return (p & kAllPermissions) == kAllPermissions;
    case PC::S: return (p & kAllPermissions) == kAllPermissions;
    case PC::M: return (p & 8) != 0;
    // Not a grant for what the batch contains: check_permission asks for each member separately
    // and returns before it would get here.
    case PC::B: return true;
    }
    // Reached only by a value that is none of the enumerators, which is refused.
    return false;
}


// Visitor that Edit::label passes to std::visit, which needs an overload for each alternative and
// one common return type. A new kind without an overload therefore fails to compile instead of
// going unlabelled. Overloads that name their parameter choose the wording from the edit's
// content.
struct Labeller {
    Label operator()(const RotatePages& x) const {
        return labels::plural("Rotate page", "Rotate pages", x.pages.size());
    }
    Label operator()(const DeletePages& x) const {
        return labels::plural("Delete page", "Delete pages", x.pages.size());
    }
    Label operator()(const MovePages& x) const {
        return labels::plural("Move page", "Move pages", x.pages.size());
    }
    Label operator()(const ReversePages&) const { return Label::of("Reverse pages"); }
    Label operator()(const InsertBlankPage&) const { return Label::of("Insert blank page"); }
    Label operator()(const DuplicatePages& x) const {
        return labels::plural("Duplicate page", "Duplicate pages", x.pages.size());
    }
    Label operator()(const ReplacePages& x) const {
        return labels::plural("Replace page", "Replace pages", x.pages.size());
    }
    Label operator()(const SetPageBoxes& x) const {
        // Only the value 1 is worded as cropping, with a singular and a plural; other values share
        // one label that doesn't depend on the number of pages.
        if (x.which == 1) return labels::plural("Crop page", "Crop pages", x.pages.size());
        return Label::of("Set page boxes");
    }
    Label operator()(const SetPageTransitions&) const { return Label::of("Set page transitions"); }
    Label operator()(const SetInfoEntry& x) const {
        // Byte-wise and case-sensitive: "title" is not "Title".
        if (x.key == "Title") return Label::of("Change Title");
        if (x.key == "Author") return Label::of("Change Author");
        if (x.key == "Subject") return Label::of("Change Subject");
        if (x.key == "Keywords") return Label::of("Change Keywords");
        // Other keys are passed as a value beside the template, not joined into it. The four keys
        // above have fixed labels that need no value.
        return Label::with("Change {key}", x.key);
    }
    Label operator()(const InsertPagesFromFile& x) const {
        return Label::with("Insert pages from {name}", x.source_name);
    }
    Label operator()(const AddBookmark&) const { return Label::of("Add bookmark"); }
    Label operator()(const RenameBookmark&) const { return Label::of("Rename bookmark"); }
    Label operator()(const DeleteBookmark&) const { return Label::of("Delete bookmark"); }
    Label operator()(const MoveBookmark&) const { return Label::of("Move bookmark"); }
    Label operator()(const SetBookmarkDestination&) const {
        return Label::of("Set bookmark destination");
    }
    Label operator()(const SetBookmarkColour&) const { return Label::of("Colour"); }
    Label operator()(const SetBookmarkStyle&) const { return Label::of("Style"); }
    Label operator()(const BookmarksFromStructure&) const {
        return Label::of("New bookmarks from structure");
    }
    Label operator()(const NumberPages&) const { return Label::of("Number pages"); }
    Label operator()(const AddMeasurement& x) const {
        switch (x.measurement.kind) {
        case quorvant_measure::MeasureKind::Distance: return Label::of("Measure distance");
        case quorvant_measure::MeasureKind::Perimeter: return Label::of("Measure perimeter");
        case quorvant_measure::MeasureKind::Area: return Label::of("Measure area");
        }
        // The switch has no default, so a new MeasureKind needs a case above: getting here is
        // undefined behaviour, not a fallback label.
        std::unreachable();
    }
    Label operator()(const SetMeasurementScale&) const {
        return Label::of("Set measurement scale");
    }
    Label operator()(const AddAnnotation& x) const {
        // The wording depends on the shape and, for some shapes, on its details, so it is worked
        // out in labels::add_annotation below.
        return Label::of(labels::add_annotation(x.annotation));
    }
    Label operator()(const AddPictureStamp&) const { return Label::of("Add stamp"); }
    Label operator()(const DeleteComment&) const { return Label::of("Delete comment"); }
    Label operator()(const EditComment&) const { return Label::of("Edit comment"); }
    Label operator()(const Reply&) const { return Label::of("Reply"); }
    Label operator()(const SetReviewState& x) const {
        using quorvant_annot::ReviewState;
        switch (x.state) {
        case ReviewState::None: return Label::of("Set status None");
        case ReviewState::Accepted: return Label::of("Set status Accepted");
        case ReviewState::Rejected: return Label::of("Set status Rejected");
        case ReviewState::Cancelled: return Label::of("Set status Cancelled");
        case ReviewState::Completed: return Label::of("Set status Completed");
        }
        // Unlike the switch over measurement kinds, a value outside the enumerators still gets a
        // label here, that of Completed.
        return Label::of("Set status Completed");
    }
    Label operator()(const EraseInk&) const { return Label::of("Erase"); }
    Label operator()(const ReplaceText&) const { return Label::of("Replace text"); }
    Label operator()(const SetChecked& x) const {
        return Label::of(x.checked ? "Mark with checkmark" : "Remove checkmark");
    }
    Label operator()(const SetCommentLocked& x) const {
        return Label::of(x.locked ? "Lock comment" : "Unlock comment");
    }
    Label operator()(const MoveComment&) const { return Label::of("Move comment"); }
    Label operator()(const ReshapeComment&) const { return Label::of("Reshape comment"); }
    Label operator()(const ResizeComment&) const { return Label::of("Resize comment"); }
    Label operator()(const SetCommentStyle&) const { return Label::of("Change comment properties"); }
    Label operator()(const SetCommentFill&) const { return Label::of("Change comment properties"); }
    Label operator()(const SetCommentFontSize&) const {
        return Label::of("Change comment properties");
    }
    Label operator()(const SetCommentInfo&) const { return Label::of("Change comment properties"); }
    Label operator()(const FillIn& x) const { return Label::with("Fill in {name}", x.field); }
    Label operator()(const ClearForm&) const { return Label::of("Clear form"); }
    Label operator()(const AddField&) const { return Label::of("Add field"); }
    Label operator()(const ChangeFieldProperties&) const {
        return Label::of("Change field properties");
    }
    Label operator()(const SetButtonImage& x) const {
        return Label::with("Set the image of {name}", x.field);
    }
    Label operator()(const DuplicateField&) const { return Label::of("Duplicate field"); }
    Label operator()(const DeleteField&) const { return Label::of("Delete field"); }
    Label operator()(const SetTabOrder&) const { return Label::of("Set tab order"); }
    Label operator()(const SetInitialView&) const { return Label::of("Change initial view"); }
    Label operator()(const AddAttachment& x) const { return Label::with("Attach {name}", x.name); }
    Label operator()(const DeleteAttachment& x) const {
        return Label::with("Delete attachment {key}", x.key);
    }
    Label operator()(const AutoTagText&) const { return Label::of("Automatically tag text"); }
    Label operator()(const SetAltText&) const { return Label::of("Set alternate text"); }
    Label operator()(const TagFormFields&) const { return Label::of("Tag form fields"); }
    Label operator()(const SetTagProperty&) const { return Label::of("Change tag properties"); }
    Label operator()(const MoveTag&) const { return Label::of("Move object"); }
    Label operator()(const MarkDecorative&) const { return Label::of("Mark figure as decorative"); }
    Label operator()(const MarkArtifact&) const { return Label::of("Mark content as artifact"); }
    Label operator()(const SetDocumentScript& x) const {
        // An edit that carries no script is the one that deletes it, so the label follows from
        // whether a script is present.
        return Label::of(x.script ? "Edit document JavaScript" : "Delete document JavaScript");
    }
    Label operator()(const SetFieldScript& x) const {
        return Label::with("Edit script of {name}", x.field);
    }
    Label operator()(const SaveAsPdfA& x) const {
        // Level 0 is PDF/A-2b and any other value reads as PDF/A-3b, so a further level would need
        // its own branch here.
        return Label::with("Save as {level}", x.level == 0 ? "PDF/A-2b" : "PDF/A-3b");
    }
    Label operator()(const RemoveStandardId& x) const {
        // Standard 0 is PDF/A; any other value reads as PDF/X.
        return Label::with("Remove {standard} identification", x.standard == 0 ? "PDF/A" : "PDF/X");
    }
    Label operator()(const RunJavaScript&) const { return Label::of("Run JavaScript"); }
    Label operator()(const RunFormScript&) const { return Label::of("Run form script"); }
    Label operator()(const RecognizedText&) const { return Label::of("Recognize text"); }
    Label operator()(const EditTextLine&) const { return Label::of("Edit text"); }
    // The edit's change supplies its own wording, so a new sort of image change needs no new text
    // here.
    Label operator()(const EditImage& x) const { return Label::of(x.change.label()); }
    Label operator()(const MoveObjects& x) const {
        // Counts the targets: one gives "Move object", three give "Move objects".
        return labels::plural("Move object", "Move objects", x.targets.size());
    }
    Label operator()(const RewriteParagraph&) const { return Label::of("Edit text"); }
    Label operator()(const LoadDocumentFont&) const { return Label::of("Load document font"); }
    Label operator()(const MoveInTabOrder&) const { return Label::of("Set tab order"); }
    Label operator()(const SetCalculationOrder&) const { return Label::of("Set calculation order"); }
    Label operator()(const SetHeaderFooter& x) const {
        return Label::of(x.update ? "Update header & footer" : "Add header & footer");
    }
    Label operator()(const SetWatermark& x) const {
        return Label::of(x.update ? "Update watermark" : "Add watermark");
    }
    Label operator()(const SetBackground& x) const {
        return Label::of(x.update ? "Update background" : "Add background");
    }
    Label operator()(const RemovePageMarks& x) const {
        // 0 is the header and footer, 1 the watermark, and every other value reads as the
        // background.
        switch (x.kind) {
        case 0: return Label::of("Remove header & footer");
        case 1: return Label::of("Remove watermark");
        default: return Label::of("Remove background");
        }
    }
    Label operator()(const AddText&) const { return Label::of("Add text"); }
    Label operator()(const AddImage&) const { return Label::of("Add image"); }
    Label operator()(const UpdateAddedContent&) const { return Label::of("Edit content"); }
    Label operator()(const DeleteAddedContent&) const { return Label::of("Delete content"); }
    Label operator()(const ReplaceAddedImage&) const { return Label::of("Replace image"); }
    Label operator()(const Paste&) const { return Label::of("Paste"); }
    Label operator()(const ApplyRedactions&) const { return Label::of("Apply redactions"); }
    Label operator()(const RemoveRedactionMarks&) const {
        return Label::of("Remove redaction marks");
    }
    Label operator()(const AddLink&) const { return Label::of("Add link"); }
    Label operator()(const ChangeLink&) const { return Label::of("Change link properties"); }
    Label operator()(const DeleteLink&) const { return Label::of("Delete link"); }
    Label operator()(const RemoveAllLinks&) const { return Label::of("Remove all links"); }
    Label operator()(const CreateLinks& x) const {
        return labels::plural("Create link", "Create links", x.links.size());
    }
    Label operator()(const ImportFormData& x) const { return Label::with("Import {name}", x.name); }
    Label operator()(const RemoveHiddenInformation&) const {
        return Label::of("Remove hidden information");
    }
    Label operator()(const SanitizeDocument&) const { return Label::of("Sanitize document"); }
    Label operator()(const ConvertToStaticForm&) const {
        return Label::of("Convert to a static form");
    }
    Label operator()(const Flatten& x) const {
        // The two specific labels need exactly one of the flags. With both set, or neither, the
        // general label is used.
        if (x.comments && !x.fields) return Label::of("Flatten comments");
        if (x.fields && !x.comments) return Label::of("Flatten form fields");
        return Label::of("Flatten");
    }
    Label operator()(const FlattenFillSign&) const { return Label::of("Flatten Fill & Sign"); }
    Label operator()(const ProtectWithPassword&) const { return Label::of("Protect with password"); }
    Label operator()(const RemoveSecurity&) const { return Label::of("Remove security"); }
    // A batch shows the label it was given; the labels of its members are not consulted.
    Label operator()(const Batch& x) const { return Label::with("{batch}", x.label); }
};

}  // namespace

// Names what was refused, as a phrase and not a sentence; check_permission puts it into the
// not_allowed error. The phrases follow the class and not the kind of edit, so RotatePages and
// NumberPages give the same one.
std::string_view refusal_text(PermissionClass c) {
    switch (c) {
    case PC::P: return "page changes";
    case PC::C: return "comments";
    case PC::F: return "filling in form fields";
    case PC::A: return "removing the encryption, which PDF/A forbids";
    case PC::S: return "changing security";
    case PC::M: return "changes to the document";
    // check_permission doesn't ask for this one, because a refused batch reports the class of the
    // member that failed.
    case PC::B: return "changes to the document";
    }
    return "changes to the document";
}

// at() throws std::out_of_range for an index past the table, so a caller may pass a number that
// didn't come from an Edit.
const KindRow& kind_row(std::size_t index) { return kRows.at(index); }

// Gives the name from the table, which stays the same whatever the edit contains, while
// Edit::label varies with the content.
std::string_view kind_name(const Edit& edit) { return kRows[edit.index()].name; }

// The overload is picked by the alternative held at run time.
history::Label Edit::label() const { return std::visit(Labeller{}, value); }

Edit::Edit(const Edit& other) = default;
// Moving is noexcept only if moving the variant is. std::vector relies on this when it grows: it
// copies elements whose move may throw, if they can be copied. The condition has to agree with the
// one on the declaration.
Edit::Edit(Edit&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>) = default;
Edit& Edit::operator=(const Edit& other) = default;
Edit& Edit::operator=(Edit&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>) = default;
Edit::~Edit() = default;

// Succeeds if the permissions allow the whole edit, otherwise gives the error for the first part
// refused. It only reads the edit, so it can be asked before anything is changed.
quorvant_core::Result<void, EditError> check_permission(const Edit& edit,
                                                        Permissions permissions) {
    // The owner passes whatever the bits say, batches included, so the bits matter only for other
    // users.
    if (permissions.owner) return {};
    // Must come before the table lookup, since the Batch row's class B allows everything. Members
    // are checked in order and may be batches themselves. With only bit 32 set, a batch of Reply
    // and RotatePages passes the first, then fails on the second with "page changes". An empty
    // batch is allowed.
    if (const auto* batch = std::get_if<Batch>(&edit.value)) {
        for (const Edit& member : batch->edits)
            if (auto r = check_permission(member, permissions); !r) return r;
        return {};
    }
    const PermissionClass c = kRows[edit.index()].permission;
    if (allowed(c, permissions.bits)) return {};
    return std::unexpected(EditError::not_allowed(std::string(refusal_text(c))));
}

}  // namespace quorvant_engine::edit

namespace quorvant_engine::labels {

// Only a count of exactly 1 takes the singular; 0 takes the plural.
history::Label plural(std::string_view singular, std::string_view plural, std::size_t count) {
    return history::Label::of(count == 1 ? singular : plural);
}

// Picks the undo label for a new annotation. Four shapes need a look at their content and are
// tested first; the rest are looked up by their position in the Shape variant. The views returned
// point at string literals, so they stay valid for the whole run.
std::string_view add_annotation(const quorvant_annot::NewAnnotation& a) {
    namespace shape = quorvant_annot::shape;
    using quorvant_annot::FillSignSymbol;
    using quorvant_annot::LineEnding;
    using quorvant_annot::MarkupKind;
    // A markup kind without a case would leave the switch, match none of the later tests and end
    // at the empty entry for markup in kLabels. A new kind needs its case here.
    if (const auto* m = std::get_if<shape::Markup>(&a.shape)) {
        switch (m->kind) {
        case MarkupKind::Highlight: return "Add highlight";
        case MarkupKind::Underline: return "Add underline";
        case MarkupKind::StrikeOut: return "Add strikethrough";
        case MarkupKind::Squiggly: return "Add squiggly underline";
        }
    }
    if (const auto* line = std::get_if<shape::Line>(&a.shape)) {
        // Only a plain start with an open arrow at the end counts as an arrow. A line with open
        // arrows at both ends, or with another ending, is labelled "Add line".
        const bool arrow = line->start == LineEnding::None && line->end == LineEnding::OpenArrow;
        return arrow ? "Add arrow" : "Add line";
    }
    // The symbol decides, and its line symbol shares the label "Add line" with the line shape. As
    // with markup, a symbol without a case would end at an empty label.
    if (const auto* mark = std::get_if<shape::FillSignMark>(&a.shape)) {
        switch (mark->symbol) {
        case FillSignSymbol::Check: return "Add checkmark";
        case FillSignSymbol::Cross: return "Add cross";
        case FillSignSymbol::Dot: return "Add dot";
        case FillSignSymbol::Line: return "Add line";
        }
    }
    if (const auto* polygon = std::get_if<shape::Polygon>(&a.shape))
        return polygon->cloud ? "Add cloud" : "Add polygon";
    // The rest by kind, in the order of the shapes.
    constexpr std::array<std::string_view, std::variant_size_v<quorvant_annot::Shape>> kLabels{
        "Add sticky note",     "",  // markup, above
        "Add rectangle",       "Add oval",
        "",  // line, above
        "Add drawing",         "Add text box",
        "Add text",            "",  // fill-and-sign mark, above
        "Add signature",       "Add stamp",
        "Add signature",       "Add stamp",
        "Add redaction mark",  "",  // polygon, above
        "Add connected lines", "Add callout",
        "Add inserted text",   "Add file attachment",
    };
    // The array takes its size from the variant, so too many labels don't compile, but too few
    // leave empty ones at the end. A shape added in the middle needs its label at the same
    // position, or the shapes after it get the wrong text.
    return kLabels[a.shape.index()];
}

}  // namespace quorvant_engine::labels

namespace quorvant_engine::history {

// Gives the scope the history records for an edit. It is the one in the table row except in two
// cases: a batch, which depends on its members, and an added annotation, which depends on its
// shape.
Scope scope_of(const edit::Edit& e) {
    if (const auto* batch = std::get_if<edit::Batch>(&e.value)) {
        // Without members there is no scope to agree on, and front() below needs at least one.
        if (batch->edits.empty()) return Scope::Full;
        const Scope first = scope_of(batch->edits.front());
        // A batch keeps a narrow scope only if all members share it. AddLink with DeleteLink gives
        // Links; AddLink with Reply mixes Links and Annots and gives Full. Nested batches are
        // resolved first by the recursion.
        for (const auto& member : batch->edits)
            if (scope_of(member) != first) return Scope::Full;
        return first;
    }
    // A file attachment widens the scope to Full, which the row for AddAnnotation can't express
    // because it holds one scope for every shape. Callers that need the true scope should
    // therefore ask here and not read the row.
    if (const auto* add = std::get_if<edit::AddAnnotation>(&e.value))
        return std::holds_alternative<quorvant_annot::shape::FileAttachment>(add->annotation.shape)
                   ? Scope::Full
                   : Scope::Annots;
    return edit::kind_row(e.index()).scope;
}

// Tells which passwords apply after the edit. None means that the edit leaves them as they were,
// which differs from an empty Keys, the result of removing security. Callers must keep the two
// apart.
std::optional<Keys> keys_after(const edit::Edit& e) {
    if (const auto* p = std::get_if<edit::ProtectWithPassword>(&e.value)) {
        Keys k;
        k.user = p->protection.open_password;
        // Without a separate permissions password the open password serves as the owner's too. An
        // open password "a" alone gives "a" for both; with a permissions password "b" the owner's
        // becomes "b".
        k.owner = p->protection.permissions_password ? p->protection.permissions_password
                                                     : p->protection.open_password;
        return k;
    }
    if (std::holds_alternative<edit::RemoveSecurity>(e.value)) return Keys{};
    if (const auto* batch = std::get_if<edit::Batch>(&e.value)) {
        // Searched from the back, because the last member that touches the passwords decides the
        // final state. Protecting and then removing security gives empty Keys; the opposite order
        // gives the new passwords. Members that don't touch them are passed over.
        for (auto it = batch->edits.rbegin(); it != batch->edits.rend(); ++it)
            if (auto k = keys_after(*it)) return k;
    }
    return std::nullopt;
}

// True for the four kinds tested at the end, and for a batch as soon as one member, at any depth,
// is of such a kind. An empty batch gives false.
bool uses_scripts(const edit::Edit& e) {
    if (const auto* batch = std::get_if<edit::Batch>(&e.value)) {
        for (const auto& member : batch->edits)
            if (uses_scripts(member)) return true;
        return false;
    }
    // The list is kept by hand and not in kRows, so a new kind counts as using no scripts until it
    // is added here.
    return std::holds_alternative<edit::FillIn>(e.value) ||
           std::holds_alternative<edit::SetFieldScript>(e.value) ||
           std::holds_alternative<edit::RunJavaScript>(e.value) ||
           std::holds_alternative<edit::SetCalculationOrder>(e.value);
}

}  // namespace quorvant_engine::history
