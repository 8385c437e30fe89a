// Fields, values, captions, borders, fonts and paragraphs of a template.
#include "quorvant_core/base64.hpp"
#include "quorvant_xfa/parse.hpp"

#include "text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quorvant_xfa::parse {

namespace xml = quorvant_platform::xml;
using namespace quorvant_xfa::model;
using text::trim;

namespace {

constexpr std::size_t kMaxItems = kMaxChoiceItems;
constexpr std::size_t kMaxNotesForItems = 100;
// The Base64 length of 32 MiB, and 32 MiB.
constexpr std::size_t kMaxImageText = 44'739'244;
// 33,554,432 bytes are 11,184,810 groups of three and one of two, so Base64 needs 11,184,811
// groups of four characters, which is 44,739,244.
constexpr std::size_t kMaxImageData = 33'554'432;

constexpr const char* kImageTooLarge = "an image is larger than 32 MB; it is left out";
constexpr const char* kImageUndecodable =
    "an image's base64 data could not be decoded; it is left out";

// Accepts exactly "true" and "1". The text is not trimmed, so a value with a blank beside it
// counts as false, as does an absent attribute.
bool boolean_attr(El e, std::string_view name) {
    const auto v = e.attr(name);
    return v && (*v == "true" || *v == "1");
}

std::optional<double> positive_measure(El e, std::string_view name) {
    const auto v = e.attr(name);
    if (!v) return std::nullopt;
    const auto m = measure(*v);
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // measures.
    if (!m || !(*m > 0)) return std::nullopt;
    return m;
}

std::optional<double> any_measure(El e, std::string_view name) {
    const auto v = e.attr(name);
    return v ? measure(*v) : std::nullopt;
}

// An attribute's trimmed text; none when absent or blank.
std::optional<std::string> attr_text(El e, std::string_view name) {
    const auto v = e.attr(name);
    if (!v || trim(*v).empty()) return std::nullopt;
    return std::string(trim(*v));
}

// A count attribute of at least 1: "+" and digits only; 0 counts as none.
std::optional<std::uint64_t> max_count(El e, std::string_view name, bool& readable) {
    // Tells a given 0 apart from a missing or malformed count, although the function returns none
    // for both. A caller with a second source for the count needs that difference.
    readable = false;
    const auto v = e.attr(name);
    if (!v) return std::nullopt;
    const auto n = text::unsigned_count(trim(*v));
    if (!n) return std::nullopt;
    readable = true;
    if (*n == 0) return std::nullopt;
    return n;
}

// The trimmed text of parent's child `a`, its child `b`; none when a step is missing or blank.
std::optional<std::string> nested_text(El parent, std::string_view a, std::string_view b) {
    const auto first = child(parent, a);
    if (!first) return std::nullopt;
    const auto second = child(*first, b);
    if (!second) return std::nullopt;
    // The trimmed text is a view into this string, so it has to live in a variable until the copy
    // is made.
    const std::string whole = text_of(*second);
    const auto t = trim(whole);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Gives none for a missing holder, color child or value attribute, which leaves the default to the
// caller: parse_edge takes Color{}, parse_fill takes white and parse_font leaves the color unset.
std::optional<Color> color_of(std::optional<El> holder) {
    if (!holder) return std::nullopt;
    const auto color = child(*holder, "color");
    if (!color) return std::nullopt;
    const auto value = color->attr("value");
    if (!value) return std::nullopt;
    return Color::parse(*value);
}

// An unknown element becomes Other. That differs from a field without a ui element, for which
// parse_field chooses TextEdit.
UiKind ui_kind(std::string_view name) {
    if (name == "textEdit") return UiKind::TextEdit;
    if (name == "numericEdit") return UiKind::NumericEdit;
    if (name == "dateTimeEdit") return UiKind::DateTimeEdit;
    if (name == "checkButton") return UiKind::CheckButton;
    if (name == "choiceList") return UiKind::ChoiceList;
    if (name == "button") return UiKind::Button;
    if (name == "signature") return UiKind::Signature;
    if (name == "imageEdit") return UiKind::ImageEdit;
    if (name == "barcode") return UiKind::Barcode;
    if (name == "passwordEdit") return UiKind::PasswordEdit;
    return UiKind::Other;
}

// A picture that is too large or cannot be decoded becomes an empty value with a note, so the rest
// of the template still parses.
Value image_value(El image, Notes& notes) {
    std::string gathered;
    bool too_large = false;
    const xml::Tree& t = *image.tree;
    // Every text node below the image in document order, white space dropped, checked after
    // each node so that a huge picture is refused before it is decoded.
    xml::Index c = t.first_child(image.index);
    while (c != xml::kNone && !too_large) {
        if (t.kind(c) == xml::Kind::Text) {
            for (char ch : t.text(c))
                if (!(ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r'))
                    gathered.push_back(ch);
            if (gathered.size() > kMaxImageText) too_large = true;
        }
        // The walk goes depth first without recursion, so deep nesting does not use up the stack.
        // It descends to a first child where there is one; otherwise the loop below climbs until a
        // node has a next sibling.
        if (t.first_child(c) != xml::kNone) {
            c = t.first_child(c);
            continue;
        }
        while (c != xml::kNone && c != image.index && t.next_sibling(c) == xml::kNone)
            c = t.parent(c);
        // Arriving back at the image ends the walk. Without this test it would go on into the
        // image's own siblings.
        if (c == xml::kNone || c == image.index) break;
        c = t.next_sibling(c);
    }
    if (too_large) {
        notes.emplace_back(kImageTooLarge);
        return Value::Empty{};
    }
    std::vector<std::uint8_t> data;
    const auto encoding = image.attr("transferEncoding");
    // A missing transferEncoding counts as base64. With another name the gathered characters
    // themselves become the bytes.
    if (!encoding || *encoding == "base64") {
        auto decoded = quorvant_core::base64::decode(gathered);
        if (!decoded) {
            notes.emplace_back(kImageUndecodable);
            return Value::Empty{};
        }
        data = std::move(*decoded);
    } else {
        data.assign(gathered.begin(), gathered.end());
    }
    // The check on the text length is not enough. 44,739,244 characters without padding decode to
    // 33,554,433 bytes, one over the limit, and text taken over undecoded may be as long as
    // kMaxImageText.
    if (data.size() > kMaxImageData) {
        notes.emplace_back(kImageTooLarge);
        return Value::Empty{};
    }
    Value::Image out;
    if (const auto type = image.attr("contentType")) out.content_type = std::string(*type);
    out.data = std::move(data);
    return out;
}

} // namespace

Edge parse_edge(El e) {
    Edge edge;
    edge.presence = parse_presence(e.attr("presence"));
    if (const auto v = e.attr("thickness")) {
        // A zero, negative or NaN thickness becomes 0, while one that measure cannot read leaves
        // the default of Edge.
        if (const auto m = measure(*v)) edge.thickness = *m > 0 ? *m : 0;
    }
    edge.color = color_of(e).value_or(Color{});
    // Several names share one style: the three dash patterns become Dashed and the four raised or
    // sunken looks become Relief. An unknown name keeps the default stroke.
    if (const auto s = e.attr("stroke")) {
        if (*s == "dashed" || *s == "dashDot" || *s == "dashDotDot")
            edge.stroke = Stroke::Dashed;
        else if (*s == "dotted")
            edge.stroke = Stroke::Dotted;
        else if (*s == "raised" || *s == "lowered" || *s == "etched" || *s == "embossed")
            edge.stroke = Stroke::Relief;
    }
    return edge;
}

// None means that nothing is painted, either because there is no fill element or because it is not
// visible. A visible fill without a color value is white.
std::optional<Fill> parse_fill(std::optional<El> e) {
    if (!e) return std::nullopt;
    const Presence p = parse_presence(e->attr("presence"));
    if (p != Presence::Visible) return std::nullopt;
    Fill f;
    f.color = color_of(e).value_or(Color{1, 1, 1});
    return f;
}

std::optional<Border> parse_border(std::optional<El> e) {
    if (!e) return std::nullopt;
    Border b;
    b.presence = parse_presence(e->attr("presence"));
    std::vector<Edge> edges;
    std::vector<Corner> corners;
    const xml::Tree& t = *e->tree;
    for (xml::Index c = t.first_child(e->index); c != xml::kNone; c = t.next_sibling(c)) {
        if (t.kind(c) != xml::Kind::Element) continue;
        const El el{&t, c};
        // Edges and corners after the fourth are ignored. For corners this also keeps the index
        // below 4 in the copying loop further down.
        if (el.name() == "edge" && edges.size() < 4) {
            edges.push_back(parse_edge(el));
        } else if (el.name() == "corner" && corners.size() < 4) {
            Corner k;
            k.presence = parse_presence(el.attr("presence"));
            if (const auto r = el.attr("radius")) {
                const auto m = measure(*r);
                if (m && std::isfinite(*m) && *m > 0) k.radius = *m;
            }
            const auto inv = el.attr("inverted");
            k.inverted = inv && *inv == "1";
            corners.push_back(k);
        }
    }
    // Missing edges are taken from the opposite side: A gives A A A A, A B gives A B A B, and A B
    // C gives A B C B. Without edges the defaults of Border stay.
    switch (edges.size()) {
    case 0:
        break;
    case 1:
        b.edges = {edges[0], edges[0], edges[0], edges[0]};
        break;
    case 2:
        b.edges = {edges[0], edges[1], edges[0], edges[1]};
        break;
    case 3:
        b.edges = {edges[0], edges[1], edges[2], edges[1]};
        break;
    default:
        b.edges = {edges[0], edges[1], edges[2], edges[3]};
        break;
    }
    for (std::size_t i = 0; i < corners.size(); ++i)
        b.corners[i] = corners[i];
    // Corners are filled up differently from edges, by repeating the last one given: A B becomes A
    // B B B. The test for an empty list is needed because back() requires an element.
    if (!corners.empty())
        for (std::size_t i = corners.size(); i < 4; ++i)
            b.corners[i] = corners.back();
    b.fill = parse_fill(child(*e, "fill"));
    return b;
}

Font parse_font(std::optional<El> e) {
    Font f;
    if (!e) return f;
    f.size = positive_measure(*e, "size");
    f.color = color_of(child(*e, "fill"));
    if (const auto s = e->attr("fontHorizontalScale")) f.horizontal_scale = scale(*s);
    if (const auto s = e->attr("typeface")) f.typeface = std::string(trim(*s));
    // Weight, posture and underline are set just when their attribute is present. Bold and italic
    // need the exact word, whereas underline is on for anything but "0", so a value of "2" turns
    // it on too.
    if (const auto s = e->attr("weight")) f.bold = *s == "bold";
    if (const auto s = e->attr("posture")) f.italic = *s == "italic";
    if (const auto s = e->attr("underline")) f.underline = *s != "0";
    return f;
}

Para parse_para(std::optional<El> e) {
    Para p;
    if (!e) return p;
    // The line height has to be positive. The margins, spaces and indent below may be zero or
    // negative, as a hanging indent needs.
    p.line_height = positive_measure(*e, "lineHeight");
    p.margin_left = any_measure(*e, "marginLeft");
    p.margin_right = any_measure(*e, "marginRight");
    p.space_above = any_measure(*e, "spaceAbove");
    p.space_below = any_measure(*e, "spaceBelow");
    p.text_indent = any_measure(*e, "textIndent");
    if (const auto v = e->attr("vAlign")) {
        const auto t = trim(*v);
        if (t == "top")
            p.v_align = VAlign::Top;
        else if (t == "middle")
            p.v_align = VAlign::Middle;
        else if (t == "bottom")
            p.v_align = VAlign::Bottom;
    }
    p.h_align = parse_h_align(e->attr("hAlign"));
    return p;
}

// The flag is set here but not cleared, so parse_field can pass one flag through two lists and
// learn whether either was cut. The limit is tested when a further element turns up, so a list of
// exactly kMaxItems items counts as complete.
std::vector<std::string> parse_items(El items, bool& truncated) {
    std::vector<std::string> out;
    const xml::Tree& t = *items.tree;
    for (xml::Index c = t.first_child(items.index); c != xml::kNone; c = t.next_sibling(c)) {
        if (t.kind(c) != xml::Kind::Element) continue;
        if (out.size() == kMaxItems) {
            truncated = true;
            break;
        }
        out.push_back(text_of(El{&t, c}));
    }
    return out;
}

namespace {

std::optional<double> angle(El e, std::string_view name) {
    const auto v = e.attr(name);
    if (!v) return std::nullopt;
    const auto d = text::decimal(trim(*v), true);
    // Infinity has to be refused because fmod would turn it into NaN, which would then end up in
    // the arc.
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

Value::Arc parse_arc(El e) {
    Value::Arc a;
    if (const auto edge = child(e, "edge")) a.edge = parse_edge(*edge);
    a.fill = parse_fill(child(e, "fill"));
    if (const auto start = angle(e, "startAngle")) {
        // fmod keeps the sign of its first argument: -90 stays -90 and is raised to 270 below,
        // while 450 becomes 90.
        a.start_angle = std::fmod(*start, 360.0);
        if (a.start_angle < 0) a.start_angle += 360;
    }
    // The sweep keeps its sign and is cut rather than wrapped: 450 becomes 360, a full turn, where
    // a remainder would leave 90.
    if (const auto sweep = angle(e, "sweepAngle")) a.sweep_angle = std::clamp(*sweep, -360.0, 360.0);
    a.circular = boolean_attr(e, "circular");
    if (const auto hand = e.attr("hand")) {
        if (trim(*hand) == "left")
            a.hand = Hand::Left;
        else if (trim(*hand) == "right")
            a.hand = Hand::Right;
    }
    return a;
}

} // namespace

// The first child element with a known name decides and unknown ones are skipped. An arc is held
// back until the end, so an arc followed by text gives the text, and of several arcs the first
// stays.
Value parse_value(std::optional<El> e, Notes& notes) {
    if (!e) return Value::Empty{};
    // An arc gives way to any other content the value holds.
    std::optional<Value::Arc> arc;
    const xml::Tree& t = *e->tree;
    for (xml::Index c = t.first_child(e->index); c != xml::kNone; c = t.next_sibling(c)) {
        if (t.kind(c) != xml::Kind::Element) continue;
        const El el{&t, c};
        const auto name = el.name();
        if (name == "text" || name == "date" || name == "time" || name == "dateTime" ||
            name == "float" || name == "decimal" || name == "integer" || name == "boolean")
            return Value::Text{text_of(el)};
        if (name == "exData") {
            const auto type = el.attr("contentType");
            const auto body = child(el, "body");
            // Either sign is enough for rich text: a content type that contains html, or a body
            // child. With neither, the content is read as plain text.
            if ((type && type->find("html") != std::string_view::npos) || body)
                return Value::Rich{parse_rich(body ? *body : el)};
            return Value::Text{text_of(el)};
        }
        if (name == "image") return image_value(el, notes);
        if (name == "line") {
            Value::Line line;
            const auto slope = el.attr("slope");
            line.rising = slope && *slope == "/";
            if (const auto edge = child(el, "edge")) line.edge = parse_edge(*edge);
            return line;
        }
        // A rectangle is described by the same edges, corners and fill as a border. parse_border
        // gives none just for an absent element, so the dereference holds here.
        if (name == "rectangle") return Value::Rectangle{*parse_border(el)};
        if (name == "arc" && !arc) arc = parse_arc(el);
    }
    if (arc) return *arc;
    return Value::Empty{};
}

// The steps are not independent: numeric and the choice settings need the ui kind, and the scroll
// policy needs multi_line. Missing children leave the defaults, so a bare field becomes a text
// edit with an empty value.
Field parse_field(El e, Notes& notes) {
    Field f;
    // 1. The ui element: the first child of ui that is neither extras nor picture.
    const auto ui = child(e, "ui");
    std::optional<El> widget;
    if (ui) {
        const xml::Tree& t = *ui->tree;
        for (xml::Index c = t.first_child(ui->index); c != xml::kNone; c = t.next_sibling(c)) {
            if (t.kind(c) != xml::Kind::Element) continue;
            const auto n = t.name(c);
            if (n == "extras" || n == "picture") continue;
            widget = El{&t, c};
            break;
        }
    }
    f.ui = widget ? ui_kind(widget->name()) : UiKind::TextEdit;

    // 2. The most characters: value/text maxChars, else value/exData maxLength.
    const auto value = child(e, "value");
    if (value) {
        bool readable = false;
        if (const auto text = child(*value, "text"))
            f.max_chars = max_count(*text, "maxChars", readable);
        // The fallback depends on readable and not on max_chars. A maxChars of 0 gives no limit
        // and still keeps maxLength from being read, while a missing or malformed maxChars lets
        // maxLength decide.
        if (!readable) {
            if (const auto ex = child(*value, "exData"))
                f.max_chars = max_count(*ex, "maxLength", readable);
        }
    }

    // 3. Events; 4. numeric.
    f.events = parse_events(e);
    // A field with another ui kind counts as numeric too if its value holds a float, decimal or
    // integer element.
    f.numeric =
        f.ui == UiKind::NumericEdit ||
        (value && (child(*value, "float") || child(*value, "decimal") || child(*value, "integer")));

    // 5. Item lists.
    const auto lists = children(e, "items");
    if (!lists.empty()) {
        // A list of stored values is recognized by save="1" or by being hidden; one of the two is
        // enough.
        const auto marked = [](El items) {
            const auto save = items.attr("save");
            const auto presence = items.attr("presence");
            return (save && *save == "1") || (presence && *presence == "hidden");
        };
        // Stays 0 if every list is marked, so there is still one to show. A marked list before a
        // plain one gives display 1 and saved 0, two marked lists give 0 and 1, and two plain ones
        // give no saved list.
        std::size_t display = 0;
        const auto shown =
            std::find_if(lists.begin(), lists.end(), [&](El i) { return !marked(i); });
        if (shown != lists.end()) display = static_cast<std::size_t>(shown - lists.begin());
        std::optional<std::size_t> saved;
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (i != display && marked(lists[i])) {
                saved = i;
                break;
            }
        bool truncated = false;
        f.items = parse_items(lists[display], truncated);
        if (saved) f.save_items = parse_items(lists[*saved], truncated);
        // A shorter save list is filled up with the display texts at the same positions: items A,
        // B, C with saved 1, 2 give 1, 2, C. An empty save list stays empty and a longer one is
        // not cut.
        if (!f.save_items.empty() && f.save_items.size() < f.items.size())
            f.save_items.insert(f.save_items.end(),
                                f.items.begin() + static_cast<std::ptrdiff_t>(f.save_items.size()),
                                f.items.end());
        // The size covers notes of every kind gathered so far, so many overlong lists cannot flood
        // the notes.
        if (truncated && notes.size() < kMaxNotesForItems) {
            const auto name = e.attr("name");
            notes.push_back(fmt::format("{} has more than {} items; the rest are left out",
                                        name ? "the choice list " + std::string(*name)
                                             : std::string("a choice list"),
                                        kMaxItems));
        }
    }

    if (const auto bind = child(e, "bindItems")) {
        const auto ref = bind->attr("ref");
        // A binding without a ref is dropped, whereas labelRef and valueRef may be missing.
        if (ref && !trim(*ref).empty())
            f.bind_items = ItemsBinding{std::string(trim(*ref)), attr_text(*bind, "labelRef"),
                                        attr_text(*bind, "valueRef")};
    }

    // 6. Choice settings, then multiLine for every kind with a ui element.
    if (widget) {
        if (f.ui == UiKind::ChoiceList) {
            const auto open = widget->attr("open");
            // Multiple selection also keeps the list open, so both flags are set. Other values of
            // open leave both at their defaults.
            if (open && *open == "multiSelect")
                f.multi_select = f.open_always = true;
            else if (open && *open == "always")
                f.open_always = true;
            f.text_entry = boolean_attr(*widget, "textEntry");
        }
        f.multi_line = boolean_attr(*widget, "multiLine");
    }

    // 7. The validation message: the "scriptTest" text, else the first text.
    if (const auto validate = child(e, "validate")) {
        if (const auto message = child(*validate, "message")) {
            const auto texts = children(*message, "text");
            auto chosen = std::find_if(texts.begin(), texts.end(), [](El x) {
                const auto n = x.attr("name");
                return n && *n == "scriptTest";
            });
            // A text named scriptTest wins wherever it stands. If it is blank, the message stays
            // unset and the first text is not tried in its place.
            if (chosen == texts.end() && !texts.empty()) chosen = texts.begin();
            if (chosen != texts.end()) {
                const std::string whole = text_of(*chosen);
                const auto t = trim(whole);
                if (!t.empty()) f.validate_message = std::string(t);
            }
        }
    }

    // 8. Common; 9. the ui element's own settings.
    f.common = parse_common(e);
    if (widget) {
        f.ui_border = parse_border(child(*widget, "border"));
        f.ui_margin = parse_margin(child(*widget, "margin"));
        f.check_size = positive_measure(*widget, "size");
        const auto shape = widget->attr("shape");
        f.round = shape && *shape == "round";
        // Text overflows downwards in a field with several lines and sideways in one with a single
        // line, so multi_line has to be read before the policy is chosen.
        const auto policy = widget->attr(f.multi_line ? "vScrollPolicy" : "hScrollPolicy");
        f.no_scroll = policy && *policy == "off";
    }

    // 10. Caption; 11. value.
    if (const auto caption = child(e, "caption")) {
        Caption c;
        if (const auto p = caption->attr("placement")) {
            if (*p == "right")
                c.placement = Placement::Right;
            else if (*p == "top")
                c.placement = Placement::Top;
            else if (*p == "bottom")
                c.placement = Placement::Bottom;
            else if (*p == "inline")
                c.placement = Placement::Inline;
        }
        c.reserve = positive_measure(*caption, "reserve");
        c.presence = parse_presence(caption->attr("presence"));
        // The caption's value is read like the field's own, so it may hold rich text or an image
        // and can add notes.
        c.value = parse_value(child(*caption, "value"), notes);
        c.font = parse_font(child(*caption, "font"));
        c.para = parse_para(child(*caption, "para"));
        f.caption = std::move(c);
    }
    f.value = parse_value(value, notes);

    // 12. The rest.
    f.tool_tip = nested_text(e, "assist", "toolTip");
    if (const auto a = e.attr("access")) {
        if (*a == "readOnly")
            f.access = Access::ReadOnly;
        else if (*a == "protected")
            f.access = Access::Protected;
        else if (*a == "nonInteractive")
            f.access = Access::NonInteractive;
    }
    // This is the picture that step 1 passed over when it looked for the ui element. The bind and
    // format elements hold the pictures for data and display.
    f.edit_picture = nested_text(e, "ui", "picture");
    f.data_picture = nested_text(e, "bind", "picture");
    if (const auto calc = child(e, "calculate"))
        if (const auto script = child(*calc, "script"))
            f.calculate = parse_script(*script, "calculate");
    // The validate element is read a second time here: step 7 took its message and this takes its
    // script, and either may be present without the other.
    if (const auto validate = child(e, "validate"))
        if (const auto script = child(*validate, "script"))
            f.validate = parse_script(*script, "validate");
    f.display_picture = nested_text(e, "format", "picture");
    return f;
}

} // namespace quorvant_xfa::parse
