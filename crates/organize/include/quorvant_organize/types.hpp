#pragma once
// The payloads that page, bookmark and document-property edits carry. Plain data: included
// wherever an edit is built.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_cos/error.hpp"

namespace quorvant_organize {

using Rgb = std::array<double, 3>;

namespace labels {

// How a page-label range numbers its pages (ISO 32000-1 §12.4.2): the /S name D, R, r, A, a,
// or none (the label is the prefix alone). The values are the codes edits carry.
enum class LabelStyle : std::uint8_t {
    Decimal,
    UpperRoman,
    LowerRoman,
    UpperLetters,
    LowerLetters,
    None
};

}  // namespace labels

// The effect a viewer shows when it moves to a page (ISO 32000-1 §12.4.4.1). `style` is one
// of the twelve /S names, compared exactly; settings a style has no use for are ignored.
struct TransitionEffect {
    std::string style;
    std::optional<std::uint16_t> direction;  // /Di in degrees: 0, 90, 180, 270 or 315
    float duration = 1.0f;                   // /D, seconds
    float scale = 1.0f;                      // /SS, Fly's starting scale
    bool horizontal = true;                  // false: /Dm /V (Split, Blinds)
    bool inward = true;                      // false: /M /O (Split, Box, Fly)
    bool opaque = false;                     // /B true (Fly)
    friend bool operator==(const TransitionEffect&, const TransitionEffect&) = default;
};

// A page's presentation settings: no effect removes /Trans, no display time removes /Dur.
struct TransitionSpec {
    std::optional<TransitionEffect> effect;
    std::optional<float> display_time;  // /Dur, seconds the page is shown
    friend bool operator==(const TransitionSpec&, const TransitionSpec&) = default;
};

// The side panel a document opens with (the catalog's /PageMode).
enum class Navigation : std::uint8_t { PageOnly, Bookmarks, Pages, Attachments, Layers };

// The zoom a document opens at (its open destination's fit type and zoom).
struct Magnification {
    enum class Kind : std::uint8_t {
        Default,
        ActualSize,
        FitPage,
        FitWidth,
        FitHeight,
        FitVisible,
        Percent
    };
    Kind kind = Kind::Default;
    double percent = 0.0;  // the zoom in percent; Percent only, 0 for the other kinds

    static Magnification of(Kind k) { return {k, 0.0}; }
    static Magnification zoom_percent(double p) { return {Kind::Percent, p}; }
    friend bool operator==(const Magnification&, const Magnification&) = default;
};

// The page layout a document opens with (the catalog's /PageLayout).
enum class InitialLayout : std::uint8_t {
    Default,
    SinglePage,
    OneColumn,
    TwoPageLeft,
    TwoColumnLeft,
    TwoPageRight,
    TwoColumnRight
};

// How a document asks to be opened (ISO 32000-1 §7.7.2, §12.2): the catalog's /PageMode,
// /PageLayout, /ViewerPreferences, /OpenAction and /Lang.
struct InitialView {
    Magnification magnification;
    std::optional<std::string> lang;
    std::uint64_t open_page = 0;  // 0-based
    bool fit_window = false;
    bool center_window = false;
    bool full_screen = false;
    bool display_doc_title = false;
    bool hide_menubar = false;
    bool hide_toolbar = false;
    bool hide_window_ui = false;
    bool right_to_left = false;
    Navigation navigation = Navigation::PageOnly;
    // Read only: the panel a full-screen document shows once it leaves full screen.
    Navigation non_full_screen_navigation = Navigation::PageOnly;
    InitialLayout page_layout = InitialLayout::Default;
    friend bool operator==(const InitialView&, const InitialView&) = default;
};

// The five page boundaries (ISO 32000-1 §14.11.2); the page key is the name.
enum class BoxKind : std::uint8_t { MediaBox, CropBox, BleedBox, TrimBox, ArtBox };

// What becomes of one page box: taken off the page, a rectangle (corners in any order), or
// margins kept from the page's media box (left, bottom, right, top).
struct BoxChange {
    enum class Kind : std::uint8_t { Clear, Rect, Margins };
    Kind kind = Kind::Clear;
    std::array<double, 4> values{};

    static BoxChange clear() { return {}; }
    static BoxChange rect(double x0, double y0, double x1, double y1) {
        return {Kind::Rect, {x0, y0, x1, y1}};
    }
    static BoxChange margins(double left, double bottom, double right, double top) {
        return {Kind::Margins, {left, bottom, right, top}};
    }
    friend bool operator==(const BoxChange&, const BoxChange&) = default;
};

// Either every n pages (0 counts as 1) or a list of 0-based cut points.
struct SplitRule {
    std::variant<std::uint64_t, std::vector<std::uint64_t>> rule;
};

// One heading to turn into a bookmark: its title, 0-based target page, the structure element it
// comes from and its level (a deeper heading nests under the shallower one before it).
struct OutlineEntry {
    std::string title;
    std::uint64_t page = 0;
    std::optional<quorvant_cos::ObjRef> element;
    std::uint8_t level = 0;
    friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

// A page of another document made a form XObject: its object and its size in points.
struct FormObject {
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    double width = 0.0;
    double height = 0.0;
};

struct OutlineError;

// The page-organization library's error; its message is shown as is.
struct OrganizeError {
    // Message and Other show their text; Pdf and Cos the store error's text (kept in `text`);
    // NoSuchPage carries the zero-based index in `page`.
    enum class Kind : std::uint8_t {
        Unavailable,
        Message,
        Pdf,
        NoPageTree,
        NoSuchPage,
        LastPage,
        Invalid,
        Other,
        Cos
    };
    Kind kind = Kind::Message;
    std::string text;
    std::uint64_t page = 0;

    static OrganizeError unavailable() { return {Kind::Unavailable, {}}; }
    static OrganizeError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    static OrganizeError no_page_tree() { return {Kind::NoPageTree, {}}; }
    static OrganizeError no_such_page(std::uint64_t index) { return {Kind::NoSuchPage, {}, index}; }
    static OrganizeError other(std::string text) { return {Kind::Other, std::move(text)}; }
    static OrganizeError cos(std::string store_text) { return {Kind::Cos, std::move(store_text)}; }
    // A bookmark error as page organization passes it on: the wrapped organize or store error
    // itself, every other kind as a message with its text.
    static OrganizeError from(const OutlineError& e);
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const OrganizeError&, const OrganizeError&) = default;
};

// The bookmark library's error; its message is shown as is.
struct OutlineError {
    enum class Kind : std::uint8_t {
        NoBookmarkAt,  // `path`
        IntoItself,
        EmptyTitle,
        NotFinite,
        BadColour,
        NoHeadings,
        Organize,  // `organize`
        Cos,       // `cos`
    };
    Kind kind = Kind::Organize;
    std::vector<std::uint64_t> path;
    OrganizeError organize;
    quorvant_cos::CosError cos;

    OutlineError() = default;
    explicit OutlineError(Kind k) : kind(k) {}
    OutlineError(OrganizeError e) : kind(Kind::Organize), organize(std::move(e)) {}
    OutlineError(quorvant_cos::CosError e) : kind(Kind::Cos), cos(std::move(e)) {}
    static OutlineError no_bookmark_at(std::vector<std::uint64_t> at) {
        OutlineError e(Kind::NoBookmarkAt);
        e.path = std::move(at);
        return e;
    }
    // Only a wrapped organize error can stand for a library that is not built.
    bool is_unavailable() const { return kind == Kind::Organize && organize.is_unavailable(); }
    std::string message() const;
    friend bool operator==(const OutlineError&, const OutlineError&) = default;
};

}  // namespace quorvant_organize
