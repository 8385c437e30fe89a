#pragma once
// `Edit`: the one value that describes a change to an open document. Pure data: it names the
// change and carries its arguments, and it knows its undo label, its permission class and its
// refresh scope. The variant's alternatives are declared in table order (the index is part of
// the contract); a copy shares the `Bytes` buffers.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/history.hpp"
#include "quorvant_engine/protection.hpp"
#include "quorvant_forms/scripting.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_measure/types.hpp"
#include "quorvant_ocr/types.hpp"
#include "quorvant_organize/types.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_engine::edit {

using Pages = std::vector<std::uint64_t>;        // 0-based page indices
using OutlinePath = std::vector<std::uint64_t>;  // child indices from the outline root
using Rect = std::array<double, 4>;
using Rgb = std::array<double, 3>;
using Point = std::pair<double, double>;
using Bytes = doc_state::Bytes;
using doc_state::ImageEdit;
using doc_state::MarkFile;

// Points read by every edit of a batch: one eraser stroke over thousands of drawings makes an
// edit for each, and a copy of the stroke in each (16 MB for a 200-point stroke over 5,000
// drawings) cost more than finding them. A copy shares the points; they never change.
class SharedPoints {
public:
    SharedPoints() = default;
    SharedPoints(std::vector<Point> points)
        : points_(std::make_shared<const std::vector<Point>>(std::move(points))) {}
    SharedPoints(std::initializer_list<Point> points) : SharedPoints(std::vector<Point>(points)) {}

    const std::vector<Point>& get() const { return points_ ? *points_ : none(); }
    operator const std::vector<Point>&() const { return get(); }
    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const Point& front() const { return get().front(); }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }

private:
    static const std::vector<Point>& none() {
        static const std::vector<Point> empty;
        return empty;
    }
    std::shared_ptr<const std::vector<Point>> points_;
};

// (page index, index in that page's /Annots).
struct AnnotAddress {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
};

// A structure element: (object number, generation).
struct ObjectId {
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
};

// A copied picture to paste: its source image (when copied from a page), name and bytes, and
// where it goes (absent: fitted on the page).
struct CopiedPicture {
    std::optional<ObjectId> source;
    std::optional<std::string> name;
    Bytes bytes;
    std::optional<Rect> placement;
};

struct Edit;

// 0–19: pages, information and bookmarks.
struct RotatePages { Pages pages; std::int64_t degrees = 90; };
struct DeletePages { Pages pages; };
struct MovePages { Pages pages; std::uint64_t to = 0; };
struct ReversePages { Pages pages; };
struct InsertBlankPage { std::uint64_t at = 0; double width = 612; double height = 792; };
struct DuplicatePages { std::optional<std::uint64_t> at; Pages pages; };
struct ReplacePages { Pages pages; std::string source_name; Pages source_pages; Bytes source; };
// `which`: 0 MediaBox, 1 CropBox, 2 BleedBox, 3 TrimBox, 4 ArtBox (others are refused).
struct SetPageBoxes { quorvant_organize::BoxChange spec; Pages pages; std::uint8_t which = 1; };
struct SetPageTransitions { Pages pages; quorvant_organize::TransitionSpec transition; };
struct SetInfoEntry { std::string key; std::string value; };
// `password`: for a protected source; no printable form. `keep_field_names`: imported fields
// keep clashing names instead of being renamed apart.
struct InsertPagesFromFile {
    std::string source_name;
    std::optional<Pages> pages;
    Bytes source;
    std::uint64_t at = 0;
    bool keep_field_names = false;
    std::optional<quorvant_crypt::SecretBytes> password;
};
struct AddBookmark {
    OutlinePath parent;
    std::string title;
    std::uint64_t position = 0;
    std::uint64_t page = 0;
    std::optional<double> left;
    std::optional<double> top;
};
struct RenameBookmark { OutlinePath path; std::string title; };
struct DeleteBookmark { OutlinePath path; };
struct MoveBookmark { OutlinePath path; OutlinePath new_parent; std::uint64_t position = 0; };
struct SetBookmarkDestination { OutlinePath path; std::uint64_t page = 0; };
struct SetBookmarkColour { std::optional<Rgb> colour; OutlinePath path; };
struct SetBookmarkStyle { OutlinePath path; std::optional<bool> bold; std::optional<bool> italic; };
struct BookmarksFromStructure {};
// `style`: 0 decimal, 1 upper roman, 2 lower roman, 3 upper letters, 4 lower letters, 5 prefix
// only (others are refused). `start` 0 counts as 1.
struct NumberPages {
    std::string prefix;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint32_t start = 1;
    std::uint8_t style = 0;
};

// 20–38: comments and measurements.
struct AddMeasurement { quorvant_measure::NewMeasurement measurement; };
struct SetMeasurementScale {
    std::string name;
    quorvant_measure::Scale scale;
    std::uint64_t page = 0;
    Rect viewport{};
};
struct AddAnnotation { quorvant_annot::NewAnnotation annotation; };
struct AddPictureStamp {
    std::string title;
    MarkFile file;
    std::string author;
    std::uint64_t page = 0;
    Rect box{};
};
struct DeleteComment { AnnotAddress target; };
struct EditComment { std::string text; AnnotAddress target; };
struct Reply { std::string text; std::string author; AnnotAddress target; };
struct SetReviewState {
    std::string author;
    AnnotAddress target;
    quorvant_annot::ReviewState state = quorvant_annot::ReviewState::None;
};
// `radius`: the eraser's reach around its path.
struct EraseInk { SharedPoints path; AnnotAddress target; double radius = 1; };
struct ReplaceText { quorvant_annot::TextReplacement record; };
struct SetChecked { std::string author; AnnotAddress target; bool checked = true; };
struct SetCommentLocked { AnnotAddress target; bool locked = true; };
struct MoveComment { AnnotAddress target; Point offset{}; };
struct ReshapeComment { std::vector<Point> points; AnnotAddress target; };
struct ResizeComment { Rect rect{}; AnnotAddress target; };
struct SetCommentStyle { quorvant_annot::StyleChange style; AnnotAddress target; };
struct SetCommentFill { std::optional<Rgb> fill; AnnotAddress target; };
struct SetCommentFontSize { AnnotAddress target; double size = 12; };
struct SetCommentInfo {
    std::optional<std::string> author;
    std::optional<std::string> subject;
    AnnotAddress target;
    std::optional<quorvant_annot::NoteIcon> icon;
};

// 39–62: forms, properties, accessibility and scripts.
struct FillIn { std::string field; quorvant_forms::FieldValue value; };
struct ClearForm { std::optional<std::vector<std::string>> fields; };
struct AddField {
    std::optional<std::string> name;
    quorvant_forms::NewField field;
    std::uint64_t page = 0;
    Rect rect{};
};
struct ChangeFieldProperties { std::string field; quorvant_forms::FieldProps props; };
struct SetButtonImage { std::string field; Bytes image; };
struct DuplicateField { std::string field; Pages pages; };
struct DeleteField { std::string field; };
// `order`: 0 rows (/R), 1 columns (/C), 2 structure (/S), 3 none (the entry is removed).
struct SetTabOrder { Pages pages; std::uint8_t order = 0; };
struct SetInitialView { quorvant_organize::InitialView view; };
struct AddAttachment {
    std::string name;
    std::vector<std::uint8_t> data;
    std::optional<std::string> description;
    std::optional<std::string> mime_type;
};
struct DeleteAttachment { std::string key; };
struct AutoTagText {};
struct SetAltText { std::optional<std::string> text; std::uint32_t element = 0; };
struct TagFormFields {};
// `property`: 0 /S, 1 /T, 2 /ActualText, 3 /Alt, 4 /Lang, 5 table /Summary, 6 header /Scope.
struct SetTagProperty {
    std::optional<std::string> value;
    ObjectId element;
    std::uint8_t property = 0;
};
struct MoveTag { ObjectId element; ObjectId target; bool after = false; };
struct MarkDecorative { std::uint32_t element = 0; };
struct MarkArtifact { ObjectId element; };
struct SetDocumentScript { std::string name; std::optional<std::string> script; };
struct SetFieldScript {
    std::string field;
    std::string trigger;
    std::optional<std::string> script;
};
// `level`: 0 PDF/A-2b, otherwise PDF/A-3b.
struct SaveAsPdfA { std::uint8_t level = 0; };
// `standard`: 0 PDF/A, otherwise PDF/X.
struct RemoveStandardId { std::uint8_t standard = 0; };
struct RunJavaScript { std::vector<quorvant_forms::scripting::FieldChange> changes; };
struct RunFormScript { std::string node; std::string event; };

// 63–80: page content.
struct RecognizedText { std::uint64_t page = 0; std::vector<quorvant_ocr::PlacedWord> words; };
struct EditTextLine { std::string text; std::pair<std::uint64_t, std::uint64_t> line{}; };
struct EditImage { ImageEdit change; std::uint64_t page = 0; std::uint64_t image = 0; };
struct MoveObjects {
    std::vector<quorvant_edit::ObjectTarget> targets;
    std::uint64_t page = 0;
    Point offset{};
};
struct RewriteParagraph {
    quorvant_edit::BlockStyle style;
    std::string text;
    std::pair<std::uint64_t, std::uint64_t> block{};
};
struct LoadDocumentFont { Bytes font; std::uint64_t page = 0; };
struct MoveInTabOrder { std::string field; bool earlier = true; };
struct SetCalculationOrder { std::vector<std::string> fields; };
struct SetHeaderFooter { Pages pages; quorvant_edit::marks::HeaderFooter spec; bool update = false; };
struct SetWatermark {
    Pages pages;
    quorvant_edit::marks::Watermark spec;
    std::optional<MarkFile> picture;
    bool update = false;
};
struct SetBackground {
    Pages pages;
    std::optional<MarkFile> picture;
    quorvant_edit::marks::Background appearance;
    bool update = false;
};
// `kind`: 0 header and footer, 1 watermark, 2 background.
struct RemovePageMarks { std::uint8_t kind = 0; };
struct AddText { quorvant_edit::added::Content content; std::uint64_t page = 0; };
struct AddImage { std::optional<Rect> placement; std::string name; Bytes image; std::uint64_t page = 0; };
struct UpdateAddedContent {
    quorvant_edit::added::Content content;
    std::uint64_t page = 0;
    std::uint64_t item = 0;
};
struct DeleteAddedContent { std::uint64_t page = 0; std::uint64_t item = 0; };
struct ReplaceAddedImage {
    std::string name;
    Bytes image;
    std::uint64_t page = 0;
    std::uint64_t item = 0;
};
struct Paste {
    std::optional<quorvant_edit::added::Content> text_box;
    std::optional<CopiedPicture> picture;
    std::uint64_t page = 0;
};

// 81–96: redaction, links, data, security and batches.
struct ApplyRedactions { std::optional<Pages> pages; };
struct RemoveRedactionMarks {};
struct AddLink {
    quorvant_annot::LinkAction action;
    quorvant_annot::LinkStyle style;
    std::uint64_t page = 0;
    Rect rect{};
};
struct ChangeLink {
    // None keeps the link's target, whatever it is (a file to launch, a script).
    std::optional<quorvant_annot::LinkAction> action;
    std::optional<Rect> rect;
    std::optional<quorvant_annot::LinkStyle> style;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
};
struct DeleteLink { std::uint64_t page = 0; std::uint64_t index = 0; };
struct RemoveAllLinks { std::optional<Pages> pages; };
struct CreateLinks { std::vector<quorvant_annot::NewLink> links; quorvant_annot::LinkStyle style; };
struct ImportFormData { std::string name; Bytes data; };
struct RemoveHiddenInformation { std::vector<quorvant_redact::Hidden> kinds; };
struct SanitizeDocument {};
struct ConvertToStaticForm {};
struct Flatten { bool comments = true; bool fields = true; };
struct FlattenFillSign {};
struct ProtectWithPassword { Protection protection; };
struct RemoveSecurity {};
// Members run in order on one copy; the first failure ends the batch.
struct Batch {
    std::string label;
    std::vector<Edit> edits;
};

using Variant = std::variant<
    RotatePages, DeletePages, MovePages, ReversePages, InsertBlankPage, DuplicatePages,
    ReplacePages, SetPageBoxes, SetPageTransitions, SetInfoEntry, InsertPagesFromFile,
    AddBookmark, RenameBookmark, DeleteBookmark, MoveBookmark, SetBookmarkDestination,
    SetBookmarkColour, SetBookmarkStyle, BookmarksFromStructure, NumberPages, AddMeasurement,
    SetMeasurementScale, AddAnnotation, AddPictureStamp, DeleteComment, EditComment, Reply,
    SetReviewState, EraseInk, ReplaceText, SetChecked, SetCommentLocked, MoveComment,
    ReshapeComment, ResizeComment, SetCommentStyle, SetCommentFill, SetCommentFontSize,
    SetCommentInfo, FillIn, ClearForm, AddField, ChangeFieldProperties, SetButtonImage,
    DuplicateField, DeleteField, SetTabOrder, SetInitialView, AddAttachment, DeleteAttachment,
    AutoTagText, SetAltText, TagFormFields, SetTagProperty, MoveTag, MarkDecorative, MarkArtifact,
    SetDocumentScript, SetFieldScript, SaveAsPdfA, RemoveStandardId, RunJavaScript, RunFormScript,
    RecognizedText, EditTextLine, EditImage, MoveObjects, RewriteParagraph, LoadDocumentFont,
    MoveInTabOrder, SetCalculationOrder, SetHeaderFooter, SetWatermark, SetBackground,
    RemovePageMarks, AddText, AddImage, UpdateAddedContent, DeleteAddedContent, ReplaceAddedImage,
    Paste, ApplyRedactions, RemoveRedactionMarks, AddLink, ChangeLink, DeleteLink, RemoveAllLinks,
    CreateLinks, ImportFormData, RemoveHiddenInformation, SanitizeDocument, ConvertToStaticForm,
    Flatten, FlattenFillSign, ProtectWithPassword, RemoveSecurity, Batch>;

inline constexpr std::size_t kEditKinds = 97;

struct Edit {
    Variant value;

    Edit() = default;
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, Edit>)
    Edit(T&& v) : value(std::forward<T>(v)) {}
    // Copying, moving and destroying a variant of this many kinds instantiates a case per kind;
    // defined once in the engine rather than inline in every unit that passes an edit along.
    Edit(const Edit& other);
    Edit(Edit&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>);
    Edit& operator=(const Edit& other);
    Edit& operator=(Edit&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>);
    ~Edit();

    std::size_t index() const { return value.index(); }
    // The undo label; depends only on the edit's own fields.
    history::Label label() const;
};

// The permission class of an edit kind, and its refusal text: P page changes, C comments,
// F filling in form fields, A PDF/A conversion, S security, M other changes, B batch.
enum class PermissionClass : std::uint8_t { P, C, F, A, S, M, B };
std::string_view refusal_text(PermissionClass c);

// One row of the table of edit kinds: declaration index, name, permission class, and the
// refresh scope (of the common case: a file attachment annotation and a batch decide theirs
// from their fields).
struct KindRow {
    std::size_t index;
    std::string_view name;
    PermissionClass permission;
    history::Scope scope;
};
const KindRow& kind_row(std::size_t index);
std::string_view kind_name(const Edit& edit);

// The P value and owner access that a document's security handler reports.
struct Permissions {
    std::uint32_t bits = 0;
    bool owner = false;
};

// Whether an encrypted document's permissions allow the edit; a batch answers its first
// refusal, nested batches included.
quorvant_core::Result<void, EditError> check_permission(const Edit& edit, Permissions permissions);

}  // namespace quorvant_engine::edit

namespace quorvant_engine::labels {

// `singular` when count is exactly 1, else `plural` (0 takes the plural).
history::Label plural(std::string_view singular, std::string_view plural, std::size_t count);
// The fixed label of a new annotation by its kind and sub-kind.
std::string_view add_annotation(const quorvant_annot::NewAnnotation& annotation);

}  // namespace quorvant_engine::labels

namespace quorvant_engine::history {

Scope scope_of(const edit::Edit& edit);
// The passwords in force after the edit, or none when it does not change them.
std::optional<Keys> keys_after(const edit::Edit& edit);
// True for edits that run form scripts (any depth of batch).
bool uses_scripts(const edit::Edit& edit);

}  // namespace quorvant_engine::history

namespace quorvant_engine {
using edit::Edit;
}  // namespace quorvant_engine
