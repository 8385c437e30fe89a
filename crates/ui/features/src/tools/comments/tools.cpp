/*
 * Holds the comment preferences' logic: the starting author and tool styles, style lookup, and the
 * conversion to and from JSON. Defaults come first and from_json is then laid over them, so a
 * missing or unusable field leaves the present value in place instead of failing the whole load.
 * Numbers and text from outside are clamped or cut to valid ranges on the way in. Writing adds to
 * an existing object, so other keys in it survive.
 */
#include "quorvant_ui/tools/comments/tools.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "quorvant_core/json.hpp"

namespace quorvant_ui::tools::comments {

namespace {

using Json = nlohmann::json;
using Rgb = std::array<double, 3>;

// Counts UTF-8 characters, not bytes, so a stored name may take up to 800 bytes.
constexpr std::size_t kMaxAuthorChars = 200;

// The length of the UTF-8 sequence that starts `s` at `i`; 0 when it is not a valid one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t sequence_length(std::string_view s, std::size_t i) {
    // Reads without a bounds check: i must be inside s, and later bytes are read after the length
    // test below.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    // Range for the second byte, narrowed for certain lead bytes; later bytes use the full 80 to
    // BF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out, as they could start overlong forms only.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would be a
        // surrogate.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid. E2 82 AC gives 3, but E2 82 alone
    // gives 0.
    if (i + n > s.size()) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(k) < 0x80 || b(k) > 0xBF) return 0;
    return n;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A fixed ASCII set, so the result does not depend on the locale.
bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // Still a view into the caller's text, which must outlive it.
    return s;
}

std::optional<std::string> process_env(const char* name) {
    // Copied at once, since the environment's own storage may change later.
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
}

std::optional<Rgb> triple(const Json& j) {
    // All or nothing: one bad component rejects the colour. Values out of range are clamped, so
    // [2, 0.5, -1] gives (1, 0.5, 0).
    if (!j.is_array() || j.size() != 3) return std::nullopt;
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!j[i].is_number()) return std::nullopt;
        const double v = j[i].get<double>();
        if (!std::isfinite(v)) return std::nullopt;
        out[i] = std::clamp(v, 0.0, 1.0);
    }
    return out;
}

std::optional<double> finite_number(const Json& e, const char* key) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// A non-finite number cannot be written as JSON: it is stored as null, which restoring skips.
Json tool_number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
Json rgb_json(const Rgb& c) {
    return Json::array({tool_number(c[0]), tool_number(c[1]), tool_number(c[2])});
}

}  // namespace

std::string default_author(const EnvReader& env) {
    for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
        // An empty reader is allowed and leads to "Guest".
        std::optional<std::string> v = env ? env(name) : std::nullopt;
        // Trimming serves the blank test alone; the name is returned with its spaces as found.
        if (v && valid_utf8(*v) && !trimmed(*v).empty()) return *v;
    }
    return "Guest";
}

std::string restored_author(std::string_view stored) {
    const std::string_view s = trimmed(stored);
    std::size_t cut = 0;
    for (std::size_t chars = 0; cut < s.size() && chars < kMaxAuthorChars; ++chars) {
        const std::size_t n = sequence_length(s, cut);
        // Keeps what came before the first invalid byte, and by advancing whole sequences never
        // splits a character at the length limit.
        if (n == 0) break;
        cut += n;
    }
    return std::string(s.substr(0, cut));
}

std::vector<ToolStyle> default_styles() {
    using T = CommentTool;
    const Rgb yellow{1, 0.82, 0}, black{0, 0, 0}, bright{1, 0.94, 0}, blue{0, 0.47, 0.84},
        red{0.89, 0.13, 0.13}, green{0.18, 0.62, 0.36}, ink{0, 0.4, 0.87};
    // Each tool starts without a fill and fully opaque. The text box's width of 0 means no border,
    // a value styles_from_json takes care to keep.
    const auto s = [](T t, Rgb c, double w) { return ToolStyle{t, std::nullopt, c, 1.0, w}; };
    return {s(T::Eraser, ink, 2),       s(T::Replace, red, 1),     s(T::Attach, blue, 1),
            s(T::Polygon, red, 2),      s(T::Polyline, red, 2),    s(T::Cloud, red, 2),
            s(T::Callout, black, 1),    s(T::Caret, blue, 1),      s(T::Note, yellow, 1),
            s(T::FreeText, black, 0),   s(T::Highlight, bright, 1), s(T::Underline, blue, 1),
            s(T::Strikeout, red, 1),    s(T::Squiggly, green, 1),  s(T::Ink, ink, 2),
            s(T::Line, red, 2),         s(T::Arrow, red, 2),       s(T::Square, red, 2),
            s(T::Circle, red, 2)};
}

CommentPrefs CommentPrefs::defaults() { return defaults(process_env); }

// Takes the reader as a parameter, so the author can be determined without the process
// environment.
CommentPrefs CommentPrefs::defaults(const EnvReader& env) {
    CommentPrefs p;
    p.author = default_author(env);
    p.styles = default_styles();
    return p;
}

ToolStyle CommentPrefs::style(CommentTool tool) const {
    auto it = std::find_if(styles.begin(), styles.end(),
                           [&](const ToolStyle& s) { return s.tool == tool; });
    if (it != styles.end()) return *it;
    // The fallback is not stored, so reading a style leaves the list unchanged.
    return ToolStyle{tool};
}

ToolStyle& CommentPrefs::style_mut(CommentTool tool) {
    auto it = std::find_if(styles.begin(), styles.end(),
                           [&](const ToolStyle& s) { return s.tool == tool; });
    if (it != styles.end()) return *it;
    // Adding may move the vector's storage, which invalidates references and pointers into styles
    // obtained earlier.
    return styles.emplace_back(ToolStyle{tool});
}

// One tool is kept per group, and a later one replaces it.
void CommentPrefs::remember(CommentTool tool) { last_tools[tool.group()] = tool; }

Json styles_to_json(const std::vector<ToolStyle>& styles) {
    Json out = Json::array();
    for (const ToolStyle& s : styles) {
        // Values past the known tools are skipped instead of being given a command id.
        if (s.tool.value >= CommentTool::kCount) continue;
        out.push_back(Json{{"color", rgb_json(s.colour)},
                           {"fill", s.fill ? rgb_json(*s.fill) : Json(nullptr)},
                           {"opacity", tool_number(s.opacity)},
                           {"tool", s.tool.command_id()},
                           {"width", tool_number(s.width)}});
    }
    return out;
}

void styles_from_json(std::vector<ToolStyle>& styles, const Json& v) {
    if (!v.is_array()) return;
    for (const Json& e : v) {
        if (!e.is_object()) continue;
        auto t = e.find("tool");
        if (t == e.end() || !t->is_string()) continue;
        const auto tool = CommentTool::from_command(t->get_ref<const std::string&>());
        // An unknown command is passed over and the remaining entries are still read.
        if (!tool) continue;
        auto it = std::find_if(styles.begin(), styles.end(),
                               [&](const ToolStyle& s) { return s.tool == *tool; });
        // Updates the tool's entry in place or appends a new one. Tools absent from the JSON keep
        // their styles, and for repeated entries the later values win.
        ToolStyle& s = it != styles.end() ? *it : styles.emplace_back(ToolStyle{*tool});
        if (auto c = e.find("color"); c != e.end())
            if (auto rgb = triple(*c)) s.colour = *rgb;
        if (auto o = finite_number(e, "opacity")) s.opacity = std::clamp(*o, 0.1, 1.0);
        // Width 0 is the text box's "no border" default: clamping it up to 0.5 would give
        // every text box a border after the preferences were saved once.
        if (auto w = finite_number(e, "width")) s.width = *w == 0 ? 0 : std::clamp(*w, 0.5, 12.0);
        // Three outcomes: null clears the fill, a valid triple sets it, and a missing key or
        // malformed value leaves it as it was.
        if (auto f = e.find("fill"); f != e.end()) {
            if (f->is_null()) s.fill.reset();
            else if (auto rgb = triple(*f)) s.fill = *rgb;
        }
    }
}

void to_json(Json& out, const CommentPrefs& prefs) {
    // An object passed in keeps its other keys; anything else is replaced by an empty object
    // first.
    if (!out.is_object()) out = Json::object();
    out["author"] = prefs.author;
    out["comment_styles"] = styles_to_json(prefs.styles);
    out["comment_tool_pinned"] = prefs.comment_tool_pinned;
    out["hide_empty_highlight_hover"] = prefs.hide_empty_highlight_hover;
}

void from_json(const Json& in, CommentPrefs& prefs) {
    if (!in.is_object()) return;
    if (auto a = in.find("author"); a != in.end() && a->is_string()) {
        std::string author = restored_author(a->get_ref<const std::string&>());
        // A name that is blank or starts with an invalid byte comes back empty, and the current
        // author then stays.
        if (!author.empty()) prefs.author = std::move(author);
    }
    // No type test is needed here, since styles_from_json ignores anything but an array.
    if (auto s = in.find("comment_styles"); s != in.end()) styles_from_json(prefs.styles, *s);
    if (auto p = in.find("comment_tool_pinned"); p != in.end() && p->is_boolean())
        prefs.comment_tool_pinned = p->get<bool>();
    if (auto h = in.find("hide_empty_highlight_hover"); h != in.end() && h->is_boolean())
        prefs.hide_empty_highlight_hover = h->get<bool>();
}

}  // namespace quorvant_ui::tools::comments
