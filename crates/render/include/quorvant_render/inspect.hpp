#pragma once
// The read-only description of a document that inspection produces (DocInfo and its records),
// the error that opening and inspection report (OpenError), and the page geometry that converts
// between the page as displayed and its user space.
//
// Every record is a plain value that owns all its texts and lists: copying one copies everything
// in it but a description's links, shared until a copy changes them. Rectangles: four 32-bit
// floats (x0, y0, x1, y1) in user space (origin bottom left, y up, points). Pages count from 0.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_render {

// Why a document could not be opened for display or inspection.
struct OpenError {
    enum class Kind : std::uint8_t { Unreadable, PasswordRequired, WrongPassword, Decryption };
    Kind kind = Kind::Unreadable;
    std::string text;  // Unreadable and Decryption only

    static OpenError unreadable(std::string why) { return {Kind::Unreadable, std::move(why)}; }
    static OpenError password_required() { return {Kind::PasswordRequired, {}}; }
    static OpenError wrong_password() { return {Kind::WrongPassword, {}}; }
    static OpenError decryption(std::string why) { return {Kind::Decryption, std::move(why)}; }

    std::string message() const;
    friend bool operator==(const OpenError&, const OpenError&) = default;
};

}  // namespace quorvant_render

namespace quorvant_render::inspect {

// The model's records are also reachable as inspect::model::X.
namespace model = ::quorvant_render::inspect;

using PageIndex = std::uint64_t;

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct ObjId {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    friend auto operator<=>(const ObjId&, const ObjId&) = default;
};

using Rgb = std::array<float, 3>;

// The view part of a destination. FitB, FitBH and FitBV are held as Fit, FitH and FitV.
struct DestView {
    struct Unspecified {
        friend bool operator==(const Unspecified&, const Unspecified&) = default;
    };
    struct Xyz {
        std::optional<float> left, top;
        std::optional<float> zoom;  // present only when positive
        friend bool operator==(const Xyz&, const Xyz&) = default;
    };
    struct Fit {
        friend bool operator==(const Fit&, const Fit&) = default;
    };
    struct FitH {
        std::optional<float> top;
        friend bool operator==(const FitH&, const FitH&) = default;
    };
    struct FitV {
        std::optional<float> left;
        friend bool operator==(const FitV&, const FitV&) = default;
    };
    struct FitR {
        float left = 0, bottom = 0, right = 0, top = 0;  // left <= right, bottom <= top
        friend bool operator==(const FitR&, const FitR&) = default;
    };
    using Value = std::variant<Unspecified, Xyz, Fit, FitH, FitV, FitR>;
    Value value;

    DestView() = default;
    template <class T>
        requires std::is_constructible_v<Value, T&&>
    DestView(T&& v) : value(std::forward<T>(v)) {}

    // A destination's view kind name and its numbers (at most four are read; an absent operand
    // was not a number). Names are compared exactly; anything unusable gives Unspecified.
    static DestView from_operands(std::optional<std::string_view> kind,
                                  std::span<const std::optional<float>> operands);

    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }
    bool is_unspecified() const { return std::holds_alternative<Unspecified>(value); }
    friend bool operator==(const DestView&, const DestView&) = default;
};

// One page. size is the page as displayed: points with UserUnit applied, width and height
// exchanged for rotations 90 and 270, both at least 1.
struct PageInfo {
    std::string label;
    Rect visible_box;  // crop box within media box; x0 <= x1, y0 <= y1
    std::pair<float, float> size{612.0f, 792.0f};
    std::uint16_t rotation = 0;  // 0, 90, 180 or 270, clockwise

    // Displayed page coordinates: origin at the displayed page's top left, y down, in the units
    // of size. Degenerate boxes never divide by zero (divisors are floored at 0.001).

    // A displayed point to user space.
    std::pair<float, float> view_to_user(float x, float y) const;
    // A displayed rectangle (x0/y0 its top-left, x1/y1 its bottom-right corner) to the user-space
    // corners in quadrilateral order: top-left, top-right, bottom-left, bottom-right.
    std::array<double, 8> view_rect_to_quad(float x0, float y0, float x1, float y1) const;
    // A displayed position to the left and top of an XYZ destination. Non-finite or absent
    // inputs leave the values that depend on them absent.
    std::pair<std::optional<float>, std::optional<float>>
    xyz_for_view(std::optional<float> x, std::optional<float> y) const;
    // A destination's left and top to fractions (0..1) of the displayed page, with the view's
    // own rotation added to the page's.
    std::pair<std::optional<float>, std::optional<float>>
    dest_fraction(std::optional<float> left, std::optional<float> top,
                  std::uint16_t extra_rotation) const;

    friend bool operator==(const PageInfo&, const PageInfo&) = default;
};

struct OutlineItem {
    std::optional<PageIndex> page;
    std::string title;
    std::vector<OutlineItem> children;
    std::optional<Rgb> color;  // absent for black
    DestView view;
    bool open = false;
    bool italic = false;
    bool bold = false;
    friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

// An annotation's key within one DocInfo: (page, position in that page's Annots).
using AnnotKey = std::pair<PageIndex, std::uint64_t>;

struct Annotation {
    PageIndex page = 0;
    std::uint64_t index = 0;
    std::string subtype;
    Rect rect;  // normalised; all zero when missing or malformed
    std::optional<Rgb> color;
    std::vector<std::array<float, 8>> quad_points;
    std::vector<std::pair<float, float>> vertices;
    std::optional<std::string> author;
    std::optional<std::string> contents;
    std::optional<std::string> modified;
    std::optional<std::string> name;
    std::optional<AnnotKey> in_reply_to;
    std::optional<std::string> reply_to_name;
    bool group_reply = false;
    std::optional<std::string> state;
    std::optional<std::string> intent;
    bool locked = false;
    bool fill_sign = false;
    bool no_rotate = false;

    // The rectangle as shown on a page turned by `rotation` degrees: a no_rotate annotation
    // keeps its top-left corner and stays upright.
    Rect shown_rect(std::uint16_t rotation) const;
    friend bool operator==(const Annotation&, const Annotation&) = default;
};

enum class LayerOp : std::uint8_t { On, Off, Toggle };

struct RemoteDestination {
    struct Unspecified {
        friend bool operator==(const Unspecified&, const Unspecified&) = default;
    };
    struct Page {
        DestView view;
        std::uint64_t page = 0;  // zero-based page in the other file
        friend bool operator==(const Page&, const Page&) = default;
    };
    struct Named {
        std::string name;
        friend bool operator==(const Named&, const Named&) = default;
    };
    std::variant<Unspecified, Page, Named> value;
    friend bool operator==(const RemoteDestination&, const RemoteDestination&) = default;
};

struct LinkTarget {
    struct GoTo {
        PageIndex page = 0;
        DestView view;
        friend bool operator==(const GoTo&, const GoTo&) = default;
    };
    struct Uri {
        std::string uri;
        friend bool operator==(const Uri&, const Uri&) = default;
    };
    struct SetLayers {
        std::vector<std::pair<LayerOp, ObjId>> ops;
        bool preserve_rb = false;
        friend bool operator==(const SetLayers&, const SetLayers&) = default;
    };
    struct Remote {
        std::string file;
        RemoteDestination dest;
        bool launch = false;
        std::optional<bool> new_window;
        friend bool operator==(const Remote&, const Remote&) = default;
    };
    struct OtherAction {
        std::string action;  // the action's S name
        friend bool operator==(const OtherAction&, const OtherAction&) = default;
    };
    std::variant<GoTo, Uri, SetLayers, Remote, OtherAction> value;
    friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

struct Link {
    PageIndex page = 0;
    std::uint64_t index = 0;
    Rect rect;
    LinkTarget target;
    friend bool operator==(const Link&, const Link&) = default;
};

// A list that the copies of a description share until one of them changes it: a long
// document's links (tens of thousands in a manual) are copied with its description for every
// edit made on a worker and every step of the history, and are changed only by the inspection
// that lists them. Reads go to the shared list; `edit` and the changing calls give the holder
// a list of its own first.
template <class T>
class SharedList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;

    SharedList() noexcept = default;
    SharedList(std::vector<T> items) { assign(std::move(items)); }
    SharedList(std::initializer_list<T> items) { assign(std::vector<T>(items)); }
    SharedList& operator=(std::vector<T> items) {
        assign(std::move(items));
        return *this;
    }
    SharedList& operator=(std::initializer_list<T> items) {
        assign(std::vector<T>(items));
        return *this;
    }

    const std::vector<T>& get() const { return items_ ? *items_ : none(); }
    operator const std::vector<T>&() const { return get(); }
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    size_type size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_type i) const { return (*items_)[i]; }
    const T& front() const { return items_->front(); }
    const T& back() const { return items_->back(); }

    // The list to change, the holder's own: a shared one is copied first. A reference kept
    // from it must not be written through after the holder was copied.
    std::vector<T>& edit() {
        if (!items_) {
            items_ = std::make_shared<std::vector<T>>();
        } else if (items_.use_count() > 1) {
            items_ = std::make_shared<std::vector<T>>(*items_);
        }
        return *items_;
    }
    void push_back(T item) { edit().push_back(std::move(item)); }
    void clear() noexcept { items_.reset(); }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.items_ == b.items_ || a.get() == b.get();
    }

private:
    void assign(std::vector<T> items) {
        if (items.empty()) {
            items_.reset();
        } else {
            items_ = std::make_shared<std::vector<T>>(std::move(items));
        }
    }
    static const std::vector<T>& none() {
        static const std::vector<T> empty;
        return empty;
    }

    std::shared_ptr<std::vector<T>> items_;
};

enum class FieldKind : std::uint8_t {
    Text,
    CheckBox,
    Radio,
    PushButton,
    Combo,
    List,
    Signature,
    Unknown
};
// The variant name as written ("CheckBox").
std::string_view field_kind_name(FieldKind kind);

struct Field {
    std::optional<PageIndex> page;
    std::string name;
    std::optional<std::string> value;
    std::optional<std::string> tooltip;
    std::optional<Rect> rect;
    bool has_actions = false;
    FieldKind kind = FieldKind::Unknown;
    friend bool operator==(const Field&, const Field&) = default;
};

struct Layer {
    std::string name = "Layer";
    ObjId id;
    bool visible = true;
    bool default_visible = true;
    friend bool operator==(const Layer&, const Layer&) = default;
};

struct FontInfo {
    std::string name;
    std::string kind;
    std::optional<std::string> encoding;
    std::optional<std::string> substitute;
    std::optional<std::string> substitution_note;
    bool embedded = false;
    bool subset = false;
    friend bool operator==(const FontInfo&, const FontInfo&) = default;
};

struct AttachmentSource {
    struct NameTree {
        std::string key;
        friend bool operator==(const NameTree&, const NameTree&) = default;
    };
    struct Annotation {
        PageIndex page = 0;
        std::uint64_t index = 0;
        friend bool operator==(const Annotation&, const Annotation&) = default;
    };
    std::variant<NameTree, Annotation> value;
    friend bool operator==(const AttachmentSource&, const AttachmentSource&) = default;
};

struct Attachment {
    std::optional<std::uint64_t> size;
    std::string name;
    std::optional<std::string> description;
    AttachmentSource source;
    friend bool operator==(const Attachment&, const Attachment&) = default;
};

enum class TransitionStyle : std::uint8_t {
    Split,
    Blinds,
    Box,
    Wipe,
    Dissolve,
    Glitter,
    Replace,
    Fly,
    Push,
    Cover,
    Uncover,
    Fade
};

struct PageTransition {
    PageIndex page = 0;
    std::optional<float> duration;
    std::optional<TransitionStyle> style;
    float effect_duration = 1.0f;
    std::optional<std::uint16_t> direction;
    float scale = 1.0f;
    bool horizontal = true;
    bool inward = true;
    bool opaque = false;
    friend bool operator==(const PageTransition&, const PageTransition&) = default;
};

// The inspected description of one document. A default-constructed DocInfo is the empty one
// that inspection starts from.
struct DocInfo {
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::optional<std::string> keywords;
    std::optional<std::string> creator;
    std::optional<std::string> producer;
    std::vector<std::pair<std::string, std::string>> info;  // other Info entries, at most 256
    std::string version;
    std::uint64_t file_size = 0;
    bool encrypted = false;
    bool tagged = false;
    bool has_javascript = false;
    std::optional<bool> xfa_dynamic;
    std::vector<PageInfo> pages;
    std::vector<OutlineItem> outline;
    bool outline_truncated = false;
    std::vector<Annotation> annotations;
    std::vector<Field> fields;
    SharedList<Link> links;  // shared by the copies (see SharedList)
    std::vector<Layer> layers;
    std::vector<std::vector<ObjId>> layer_groups;
    std::vector<FontInfo> fonts;
    std::vector<Attachment> attachments;
    std::vector<PageTransition> transitions;
    std::optional<std::pair<PageIndex, DestView>> open_action;
    std::vector<std::string> notes;

    // Out of line: a description holds every page, comment and field, and its copies and
    // destructor would otherwise be compiled in every source that keeps one.
    DocInfo() noexcept;
    DocInfo(const DocInfo&);
    DocInfo(DocInfo&&) noexcept;
    DocInfo& operator=(const DocInfo&);
    DocInfo& operator=(DocInfo&&) noexcept;
    ~DocInfo();

    DocInfo clone() const { return *this; }
    friend bool operator==(const DocInfo&, const DocInfo&) = default;
};

// Clears every in_reply_to that does not lead to a thread top within 64 steps (a reply to a
// pop-up, to a missing annotation, to itself, or inside a cycle).
void link_replies(std::vector<Annotation>& annotations);
// For every annotation that replies to another: the key of its thread's top.
std::map<AnnotKey, AnnotKey> thread_tops(std::span<const Annotation> annotations);

}  // namespace quorvant_render::inspect
