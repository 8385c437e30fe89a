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

// A page transition (ISO 32000-1 §12.4.4); `style` absent removes /Trans and /Dur.
struct TransitionSpec {
    std::optional<std::string> style;  // the /S name: "Split", "Blinds", "Wipe", "Dissolve", …
    double duration = 1.0;             // /D, seconds
    std::optional<double> display;     // /Dur, seconds the page shows
    std::optional<std::string> dimension;  // /Dm
    std::optional<std::string> motion;     // /M
    std::optional<int> direction;          // /Di
};

// The catalog's open settings (ISO 32000-1 §7.7.2, §12.2).
struct InitialView {
    std::optional<std::string> page_mode;    // /PageMode name
    std::optional<std::string> page_layout;  // /PageLayout name
    std::optional<std::uint64_t> open_page;  // the open action's page
    std::optional<double> open_zoom;
    bool display_doc_title = false;
    bool hide_toolbar = false;
    bool hide_menubar = false;
    bool hide_window_ui = false;
    bool fit_window = false;
    bool center_window = false;
    std::optional<std::string> language;  // /Lang
};

// A page box as a rectangle, or as margins (left, bottom, right, top) taken from the media box.
struct BoxSpec {
    enum class Kind : std::uint8_t { Rect, Margins };
    Kind kind = Kind::Rect;
    std::array<double, 4> values{};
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
