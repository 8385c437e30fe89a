#pragma once
// The form model read from an XFA template: a tree of subforms, areas, fields, boilerplate
// draws and exclusion groups under one root subform, the page sets, and the records every node
// shares. Every type is a plain value: copying one copies the whole tree below it. Lengths are
// in points.

#include "quorvant_xfa/types.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_xfa::model {

// A value held out of line that copies deeply, so that recursive records stay plain values.
template <class T> class Boxed {
  public:
    Boxed() : p_(std::make_unique<T>()) {}
    Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {} // NOLINT: implicit by design
    Boxed(const Boxed& o) : p_(std::make_unique<T>(*o.p_)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& o) {
        if (this != &o) p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    friend bool operator==(const Boxed& a, const Boxed& b) { return *a.p_ == *b.p_; }

  private:
    std::unique_ptr<T> p_;
};

// Red, green and blue from 0 to 1.
struct Color {
    double r = 0, g = 0, b = 0;
    // An XFA "r,g,b" value in 0–255; none with fewer than three parts or an unreadable one.
    static std::optional<Color> parse(std::string_view text);
    friend bool operator==(const Color&, const Color&) = default;
};

enum class HAlign : std::uint8_t { Left, Center, Right, Justify };
// "left", "center", "right", "justify" and "justifyAll" (trimmed); none otherwise.
std::optional<HAlign> parse_h_align(std::optional<std::string_view> text);

enum class VAlign : std::uint8_t { Top, Middle, Bottom };

// The anchor point as fractions of a node's width and height.
struct Anchor {
    double x = 0, y = 0;
    static Anchor parse(std::optional<std::string_view> text);
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

enum class Layout : std::uint8_t { Position, Tb, LrTb, RlTb, Table, Row };
Layout parse_layout(std::optional<std::string_view> text);

enum class Presence : std::uint8_t { Visible, Invisible, Hidden, Inactive };
// "invisible", "hidden", "inactive" (trimmed); anything else or nothing is Visible.
Presence parse_presence(std::optional<std::string_view> text);

enum class UiKind : std::uint8_t {
    TextEdit,
    NumericEdit,
    DateTimeEdit,
    CheckButton,
    ChoiceList,
    Button,
    Signature,
    ImageEdit,
    Barcode,
    PasswordEdit,
    Other,
};

enum class Access : std::uint8_t { Open, ReadOnly, Protected, NonInteractive };
enum class Stroke : std::uint8_t { Solid, Dashed, Dotted, Relief };
enum class Placement : std::uint8_t { Left, Right, Top, Bottom, Inline };
// Where a stroke lies against its path, followed from its start: centred on it, or beside it
// on the left or on the right.
enum class Hand : std::uint8_t { Even, Left, Right };
enum class PageRole : std::uint8_t { Number, Count };

struct Margin {
    double top = 0, right = 0, bottom = 0, left = 0;
    friend bool operator==(const Margin&, const Margin&) = default;
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Edge {
    double thickness = 0.5;
    Color color;
    Presence presence = Presence::Visible;
    Stroke stroke = Stroke::Solid;
    friend bool operator==(const Edge&, const Edge&) = default;
};

struct Corner {
    double radius = 0;
    Presence presence = Presence::Visible;
    bool inverted = false;
    friend bool operator==(const Corner&, const Corner&) = default;
};

struct Fill {
    Color color{1, 1, 1};
    friend bool operator==(const Fill&, const Fill&) = default;
};

// A border, or a rectangle read the same way. Edges top, right, bottom, left.
struct Border {
    std::optional<Fill> fill;
    std::array<Corner, 4> corners{};
    std::array<Edge, 4> edges{};
    Presence presence = Presence::Visible;
    friend bool operator==(const Border&, const Border&) = default;
};

// Every member none leaves the setting inherited from the enclosing node.
struct Font {
    std::optional<double> size;
    std::optional<Color> color;
    std::optional<double> horizontal_scale;
    std::optional<std::string> typeface;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    friend bool operator==(const Font&, const Font&) = default;
};

struct Para {
    std::optional<double> line_height;
    std::optional<double> margin_left;
    std::optional<double> margin_right;
    std::optional<double> space_above;
    std::optional<double> space_below;
    std::optional<double> text_indent;
    std::optional<VAlign> v_align;
    std::optional<HAlign> h_align;
    friend bool operator==(const Para&, const Para&) = default;
};

// One script of a node.
struct Script {
    // The event activity as written ("click" when the event names none), or "calculate" and
    // "validate" for a field's own scripts.
    std::string activity;
    std::string text; // trimmed
    bool form_calc = true;
    friend bool operator==(const Script&, const Script&) = default;
};

// Rich text: paragraphs of styled runs, read from a value's XHTML.

// The style in force while the XHTML is walked; none means "not set here".
struct RunStyle {
    std::optional<double> size;
    std::optional<double> horizontal_scale;
    std::optional<Color> color;
    std::shared_ptr<const std::string> link;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
};

struct Run {
    std::optional<double> size;
    std::optional<double> horizontal_scale;
    std::optional<Color> color;
    std::string text;
    // The id or name of an embedded value, put in the run's place by the layout.
    std::optional<std::string> embed;
    // Every run under one link element shares its text.
    std::shared_ptr<const std::string> link;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    friend bool operator==(const Run& a, const Run& b) {
        const bool links = a.link == b.link || (a.link && b.link && *a.link == *b.link);
        return links && a.size == b.size && a.horizontal_scale == b.horizontal_scale &&
               a.color == b.color && a.text == b.text && a.embed == b.embed && a.bold == b.bold && a.italic == b.italic &&
               a.underline == b.underline;
    }
};

struct Paragraph {
    std::vector<Run> runs;
    std::optional<HAlign> align;
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct RichText {
    std::vector<Paragraph> paragraphs;
    // The runs' texts, paragraphs joined by a line feed; embedded values add nothing.
    std::string plain() const;
    friend bool operator==(const RichText&, const RichText&) = default;
};

// The content of a value element.
struct Value {
    struct Empty {
        friend bool operator==(const Empty&, const Empty&) = default;
    };
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Rich {
        RichText text;
        friend bool operator==(const Rich&, const Rich&) = default;
    };
    struct Image {
        std::string content_type; // as written; empty when absent
        std::vector<std::uint8_t> data;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Line {
        bool rising = false; // slope "/"
        Edge edge;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Rectangle {
        Boxed<Border> border;
        friend bool operator==(const Rectangle&, const Rectangle&) = default;
    };
    // An arc of the ellipse inscribed in the box (of the circle centred in it when circular).
    struct Arc {
        Edge edge;
        std::optional<Fill> fill;
        // Degrees counterclockwise from the rightmost point; the sweep is negative clockwise.
        double start_angle = 0;   // in [0, 360)
        double sweep_angle = 360; // in [-360, 360]
        bool circular = false;
        Hand hand = Hand::Even;
        friend bool operator==(const Arc&, const Arc&) = default;
    };

    std::variant<Empty, Text, Rich, Image, Line, Rectangle, Arc> v;

    Value() = default;
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Value>) Value(T alt)
        : v(std::move(alt)) {} // NOLINT: implicit from any alternative

    bool is_empty() const { return std::holds_alternative<Empty>(v); }
    template <class T> const T* get() const { return std::get_if<T>(&v); }
    friend bool operator==(const Value&, const Value&) = default;
};

struct Caption {
    std::optional<double> reserve;
    Font font;
    Para para;
    Value value;
    Presence presence = Presence::Visible;
    Placement placement = Placement::Left;
    friend bool operator==(const Caption&, const Caption&) = default;
};

// What every node has.
struct Common {
    std::optional<std::string> name;
    std::optional<std::string> id;
    std::optional<double> x, y, w, h, min_w, max_w, min_h, max_h;
    Anchor anchor;
    Presence presence = Presence::Visible;
    Margin margin;
    std::optional<Border> border;
    Font font;
    Para para;
    std::uint64_t col_span = 1;
    // The tab order's links: the node that follows this one, and (on a container) the child
    // the container's own order starts at, each as the SOM reference written in the template.
    std::optional<std::string> traverse_next;
    std::optional<std::string> traverse_first;
    friend bool operator==(const Common&, const Common&) = default;
};

// A choice list's items taken from the form's data: `ref` names the data nodes, one item each;
// `label_ref` and `value_ref`, relative to each node, name its shown text and its saved value.
// Each reference is the SOM text as written; none of the two relative ones was written.
struct ItemsBinding {
    std::string ref;
    std::optional<std::string> label_ref;
    std::optional<std::string> value_ref;
    friend bool operator==(const ItemsBinding&, const ItemsBinding&) = default;
};

struct Field {
    Common common;
    UiKind ui = UiKind::TextEdit;
    std::optional<Border> ui_border;
    Margin ui_margin;
    std::optional<double> check_size;
    bool round = false;
    bool multi_line = false;
    bool no_scroll = false;
    bool open_always = false;
    bool multi_select = false;
    bool text_entry = false;
    std::optional<std::uint64_t> max_chars;
    bool numeric = false;
    Access access = Access::Open;
    std::optional<Caption> caption;
    Value value;
    std::vector<std::string> items;
    std::vector<std::string> save_items;
    // Set when the items come from the data; `items` and `save_items` then hold what it gave.
    std::optional<ItemsBinding> bind_items;
    std::optional<std::string> tool_tip;
    std::optional<std::string> edit_picture;
    std::optional<std::string> data_picture;
    std::vector<Script> events;
    std::optional<Script> calculate;
    std::optional<Script> validate;
    std::optional<std::string> validate_message;
    std::optional<std::string> display_picture;

    // The value to store in the data for a shown text: choice lists map shown items to their
    // saved texts (a multiple selection, one per line, stops at the number of items).
    std::string saved_value(std::string_view shown) const;
    friend bool operator==(const Field&, const Field&) = default;
};

struct Subform;
struct Area;
struct Draw;
struct ExclGroup;

// One child of a container; the payload is held out of line.
class Node {
  public:
    enum class Kind : std::uint8_t { Subform, Area, Field, Draw, ExclGroup };

    Node(Subform s);
    Node(Area a);
    Node(Field f);
    Node(Draw d);
    Node(ExclGroup g);
    Node(const Node&);
    Node(Node&&) noexcept;
    Node& operator=(const Node&);
    Node& operator=(Node&&) noexcept;
    ~Node();

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    const Common& common() const;
    Common& common();

    const Subform* subform() const;
    Subform* subform();
    const Area* area() const;
    Area* area();
    const Field* field() const;
    Field* field();
    const Draw* draw() const;
    Draw* draw();
    const ExclGroup* excl_group() const;
    ExclGroup* excl_group();

    friend bool operator==(const Node& a, const Node& b);

  private:
    std::variant<Boxed<Subform>, Boxed<Area>, Boxed<Field>, Boxed<Draw>, Boxed<ExclGroup>> v_;
};

// Each node's index among the earlier siblings with the same name (the number in square
// brackets of a SOM path); unnamed nodes get 0. Kinds share one count per name.
struct SomIndices : std::vector<std::uint64_t> {
    static SomIndices of(std::span<const Node> siblings);
};

struct Occur {
    std::uint64_t min = 1;
    std::optional<std::uint64_t> max = 1; // none: unlimited
    std::uint64_t initial = 1;
    // Minimum 0 and no initial count: no instance unless the data names one.
    bool empty_without_data = false;
    friend bool operator==(const Occur&, const Occur&) = default;
};

struct PageArea {
    std::optional<std::string> name;
    double width = 612;
    double height = 792;
    std::vector<Rect> content_areas; // never empty
    std::vector<Node> nodes;         // drawn on every page made from this area
    std::uint64_t min = 0;
    std::optional<std::uint64_t> max; // none: unlimited
    friend bool operator==(const PageArea&, const PageArea&) = default;
};

struct PageSet {
    // The set's own page areas, then those of its nested sets, flattened in order.
    std::vector<PageArea> areas;
    friend bool operator==(const PageSet&, const PageSet&) = default;
};

struct Subform {
    Common common;
    Occur occur;
    std::vector<Node> children;
    std::vector<Script> events;
    std::vector<double> column_widths; // at most 256, each 0 or more
    std::optional<PageSet> page_set;
    std::optional<std::string> overflow_leader; // never empty
    bool break_before = false;
    bool break_after = false;
    Layout layout = Layout::Position;
    // Bound with match "none": the subform has no data node of its own, like an area.
    bool data_less = false;
    friend bool operator==(const Subform&, const Subform&) = default;
};

struct Area {
    Common common;
    std::vector<Node> children;
    friend bool operator==(const Area&, const Area&) = default;
};

struct Draw {
    Common common;
    Value value;
    friend bool operator==(const Draw&, const Draw&) = default;
};

struct ExclGroup {
    Common common;
    Layout layout = Layout::Position;
    std::vector<Field> fields;
    std::vector<Script> events;
    std::optional<std::string> tool_tip;
    friend bool operator==(const ExclGroup&, const ExclGroup&) = default;
};

// The parsed template; read-only once built and held behind a shared pointer by its users.
// A named script of a `<variables>` element: other scripts call its functions by its name. A
// named `<text>` of it is one too, its text the object's `value`.
struct ScriptObject {
    std::string name;
    std::string text;
    bool form_calc = true;
    bool value = false;  // a named text, not a script
    friend bool operator==(const ScriptObject&, const ScriptObject&) = default;
};

struct Template {
    Subform root;
    // In document order, at most 256; a later one of the same name is left out.
    std::vector<ScriptObject> script_objects;
    // Ids of the fields that show a page number or the page count, in tree order.
    std::vector<std::pair<std::string, PageRole>> page_roles;
    friend bool operator==(const Template&, const Template&) = default;
};

// The root subform's name: the name of the data's root element.
std::optional<std::string> data_root_name(const Template& form);

} // namespace quorvant_xfa::model
