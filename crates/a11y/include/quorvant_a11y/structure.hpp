#pragma once
// The structure-tree walk of the checker and the visitor that decides the structure rules
// (alternate text, tables, lists, headings).
//
// The walk is iterative on its own task stack, bounded in depth, takes every indirect object
// at most once and never changes the document.

#include "quorvant_a11y/check.hpp"
#include "quorvant_cos/object.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvant_a11y::structure {

using Document = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

// Tasks deeper than this are dropped with their subtree.
inline constexpr unsigned kMaxDepth = 256;

// A place inside one object fetched from the document, without references into it.
struct Loc {
    std::shared_ptr<const Object> root;
    // (kind, index): kind 1 is the /K entry of the dictionary reached so far (index unused),
    // kind 0 element `index` of the array reached so far.
    std::vector<std::pair<std::uint8_t, std::size_t>> path;

    // A copy with one more step, sharing the root.
    Loc with(std::uint8_t kind, std::size_t index) const;
    // The object the path leads to over direct objects, or null when a step fails. Borrowed
    // from `root`.
    const Object* navigate() const;
};

struct Task {
    enum class Kind : std::uint8_t { Visit, Items, Exit };
    Kind kind = Kind::Visit;
    Loc loc;
    std::optional<std::size_t> page;
    // Items: the next index and the array's length.
    std::size_t index = 0;
    std::size_t length = 0;
    unsigned depth = 0;
};

enum class ElementKind : std::uint8_t {
    Figure,
    Formula,
    Table,
    TableSection,
    Row,
    HeaderCell,
    DataCell,
    List,
    ListItem,
    Label,
    ListBody,
    LabelOwner,
    Heading,
    Other,
};

// The kind of a role-mapped type name, and the level 1–6 of a heading (0 otherwise).
std::pair<ElementKind, std::uint8_t> kind_of(std::string_view ty);

// One structure element as the visitor sees it.
struct Frame {
    std::optional<std::size_t> page;
    std::string ty;
    std::uint64_t ordinal = 0;
    std::uint32_t col_span = 1;
    std::uint32_t row_span = 1;
    std::optional<ObjRef> element;
    ElementKind kind = ElementKind::Other;
    std::uint8_t level = 0;
    bool has_alt = false;
    bool in_alt = false;
    bool has_summary = false;
    // Set while the kids are walked; complete at exit.
    bool has_content = false;
    bool has_annot = false;
    bool inner_content = false;
    bool inner_annot = false;
};

class Visitor {
  public:
    virtual ~Visitor() = default;
    // `ancestors` is the frame stack below the element, outermost first.
    virtual void enter(std::span<const Frame> ancestors, const Frame& frame) = 0;
    // After the element's kids were left and its flags pushed into its parent.
    virtual void exit(std::span<const Frame> ancestors, const Frame& frame) = 0;
};

// The tree root's dictionary when the catalog has a /StructTreeRoot dictionary.
std::optional<Dict> struct_root(const Document& doc);

class Walker {
  public:
    Walker(const Document& doc, const Dict& root);
    // Walks the tree below `root` depth first in document order.
    void walk(Visitor& visitor);

    // Whether `key` resolves to a string whose text is not blank.
    static bool has_text(const Document& doc, const Dict& dict, std::string_view key);

  private:
    void dict(const Loc& loc, unsigned depth, std::optional<std::size_t> page,
              std::optional<ObjRef> ref, Visitor& visitor);
    void visit(const Task& task, Visitor& visitor);

    const Document& doc_;
    std::shared_ptr<const Object> root_;
    Dict role_map_;
    std::unordered_map<ObjRef, std::size_t> page_map_;
    std::unordered_set<ObjRef> visited_;
    std::vector<Frame> frames_;
    std::vector<Task> tasks_;
    std::uint64_t next_ordinal_ = 0;
};

// Columns [start, end) taken for `rows_left` further rows.
struct Run {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t rows_left = 0;
    friend bool operator==(const Run&, const Run&) = default;
};

// The grid of one table being walked, which measures row widths.
struct Table {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> widths;
    // Runs of the current row covered by cells of earlier rows: sorted, not overlapping.
    std::vector<Run> above;
    // Runs started in the current row by cells spanning further rows.
    std::vector<Run> spans;
    // The Table element's position in the frame stack.
    std::size_t owner = 0;
    std::uint64_t col = 0;
    std::size_t next = 0;
    bool has_th = false;

    // Places one cell in the current row; returns the new `col`.
    std::uint64_t place(std::uint32_t colspan, std::uint32_t rowspan);
    void start_row();
    // Records the row's width and carries the covered runs into the next row.
    void end_row();
};

// The kept findings of one structure rule: the 200 about the earliest elements in walk order.
struct Kept {
    Finding finding;
    std::uint64_t ordinal = 0;
};

struct Found {
    // A max-heap on ordinal.
    std::vector<Kept> kept;
    // Every finding offered, kept or not; saturating.
    std::uint64_t count = 0;

    void offer(Finding finding, std::uint64_t ordinal);
    // The kept findings in walk order, and the count.
    std::pair<std::vector<Finding>, std::uint64_t> into_result() &&;
};

// A finding about the element: "{ty} element on page {p}: {what}", or "{ty} element: {what}"
// without a page.
Finding worded(const Frame& frame, std::string_view what, Args args);

// The visitor that decides rules 19–31; `found` holds one entry per enabled rule.
class Checks final : public Visitor {
  public:
    std::vector<Table> tables;
    std::map<Rule, Found> found;
    std::uint8_t last_heading = 0;

    void enter(std::span<const Frame> ancestors, const Frame& frame) override;
    void exit(std::span<const Frame> ancestors, const Frame& frame) override;

  private:
    void record(Rule rule, const Frame& frame, std::string_view what, Args args = {});
    // The innermost table when it owns the row (a TR frame at `depth` in the stack).
    Table* row_table(std::span<const Frame> stack, std::size_t depth);
};

// The structure pass: for each enabled rule among 19–31, its findings in walk order (at most
// 200) and how often it was hit.
std::map<Rule, std::pair<std::vector<Finding>, std::uint64_t>> run(const Document& doc,
                                                                   const Options& options);

} // namespace quorvant_a11y::structure
