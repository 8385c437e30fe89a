#pragma once
// A laid-out XFA form: pages of fills, lines, boxes, text spans, pictures and widget records.
// These values are all the PDF writer sees of a form; nothing in them points back into the
// template. Geometry is in points with the origin at the page's top-left corner and y growing
// downward; rectangles are (x, y, width, height) with width and height never negative; colours
// are red, green and blue in 0–1.

#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/text.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_xfa::layout::items {

struct Rgb {
    double r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A box drawn as one shape: rounded corners, and the sides a page break left open.
struct RoundRect {
    std::optional<Rgb> fill;
    double stroke_width = 0.5;
    Rgb stroke;
    // 0 solid, 1 broken (dashed or dotted), 2 no stroke.
    std::uint8_t stroke_style = 0;
    double x = 0, y = 0, width = 0, height = 0;
    // Top-left first, then clockwise; never above half the shorter side.
    std::array<double, 4> radii{};
    // One byte a corner, the first corner in the lowest byte.
    std::uint32_t corner_inverted = 0;
    bool open_top = false;
    bool open_bottom = false;
    friend bool operator==(const RoundRect&, const RoundRect&) = default;
};

// A widget's border and background.
struct WidgetLook {
    std::optional<Rgb> stroke;
    std::optional<Rgb> fill;
    double width = 0;
    // 0 none, 1 solid, 2 underline.
    std::uint8_t style = 0;
    friend bool operator==(const WidgetLook&, const WidgetLook&) = default;
};

struct WidgetKind {
    struct Text {
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Password {
        friend bool operator==(const Password&, const Password&) = default;
    };
    struct Choice {
        // (export value, display text) in template order.
        std::vector<std::pair<std::string, std::string>> items;
        bool open = false;
        bool multi_select = false;
        bool editable = false;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    struct Signature {
        friend bool operator==(const Signature&, const Signature&) = default;
    };
    struct Picture {
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    struct Date {
        std::string letters = "yyyy-mm-dd";
        friend bool operator==(const Date&, const Date&) = default;
    };
    struct Check {
        std::string on_value;
        bool round = false;
        friend bool operator==(const Check&, const Check&) = default;
    };
    struct Radio {
        std::string group;
        std::string on_value;
        bool round = false;
        friend bool operator==(const Radio&, const Radio&) = default;
    };
    struct Button {
        std::string caption;
        friend bool operator==(const Button&, const Button&) = default;
    };
    std::variant<Text, Password, Choice, Signature, Picture, Date, Check, Radio, Button> v;
    template <class T> const T* get() const { return std::get_if<T>(&v); }
    friend bool operator==(const WidgetKind&, const WidgetKind&) = default;
};

struct Action {
    struct ResetData {
        friend bool operator==(const ResetData&, const ResetData&) = default;
    };
    struct Print {
        friend bool operator==(const Print&, const Print&) = default;
    };
    struct SaveAs {
        friend bool operator==(const SaveAs&, const SaveAs&) = default;
    };
    struct OpenUrl {
        std::string url;
        friend bool operator==(const OpenUrl&, const OpenUrl&) = default;
    };
    struct Script {
        std::string script;
        friend bool operator==(const Script&, const Script&) = default;
    };
    std::variant<ResetData, Print, SaveAs, OpenUrl, Script> v;
    template <class T> const T* get() const { return std::get_if<T>(&v); }
    friend bool operator==(const Action&, const Action&) = default;
};

// One interactive field, as the writer turns it into an AcroForm field with one widget.
struct Widget {
    std::string name; // unique within the form
    std::string som;
    WidgetKind kind;
    Rect rect;
    text::TextStyle style;
    model::HAlign align = model::HAlign::Left;
    WidgetLook look;
    std::optional<std::string> value;
    std::optional<std::string> default_value;
    std::optional<std::string> tooltip;
    // Check boxes: (on, off); radio buttons: (on); nothing for other kinds.
    std::vector<std::string> states;
    std::optional<Action> action;
    std::optional<std::uint64_t> max_chars;
    bool multi_line = false;
    bool read_only = false;
    bool no_scroll = false;
    friend bool operator==(const Widget&, const Widget&) = default;
};

struct Item {
    struct Fill {
        double x = 0, y = 0, width = 0, height = 0;
        Rgb color;
        friend bool operator==(const Fill&, const Fill&) = default;
    };
    struct Line {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        double width = 0.5;
        Rgb color;
        bool dashed = false;
        friend bool operator==(const Line&, const Line&) = default;
    };
    // An arc of the ellipse inscribed in the box (x, y, width, height): from `start` degrees
    // counterclockwise from its rightmost point through `sweep` degrees (negative: clockwise);
    // a whole turn is the whole ellipse. The fill covers what the arc and its chord enclose;
    // the stroke is the arc alone, its centre line `stroke_offset` outside the ellipse
    // (negative: inside).
    struct Arc {
        double x = 0, y = 0, width = 0, height = 0;
        double start = 0, sweep = 360;
        std::optional<Rgb> fill;
        std::optional<Rgb> stroke;
        double stroke_width = 0.5;
        double stroke_offset = 0;
        bool dashed = false;
        friend bool operator==(const Arc&, const Arc&) = default;
    };
    using Text = text::Span;
    struct Image {
        std::string content_type; // empty for a picture from the data
        std::shared_ptr<const std::vector<std::uint8_t>> data;
        double x = 0, y = 0, width = 0, height = 0;
    };
    std::variant<Fill, Line, model::Boxed<RoundRect>, Text, Image, model::Boxed<Widget>, Arc> v;

    template <class T> const T* get() const { return std::get_if<T>(&v); }
    template <class T> T* get() { return std::get_if<T>(&v); }
    const RoundRect* round_rect() const;
    const Widget* widget() const;
};

struct Page {
    std::vector<Item> items;
    double width = 612;
    double height = 792;
};

struct Form {
    std::vector<Page> pages;
    std::vector<std::string> warnings;
    std::uint64_t widget_count = 0;
};

} // namespace quorvant_xfa::layout::items
