/*
 * Converts settings between JSON and the program's own types: sessions, recent files, reading
 * colours, digital IDs, stamps, actions and signatures. The readers of single records give an
 * empty optional when a required member is missing or has the wrong type, and leave the fallback
 * to the caller; read_last_session instead skips entries it can't read. Lookups go through
 * member() and string_member(), which accept values that are not objects. Nothing is shared
 * between calls, so the functions can be used in whatever order suits the caller.
 */
#include "quorvant_ui/persist/settings_json.hpp"

#include "quorvant_core/base64.hpp"
#include "quorvant_engine/signature_image.hpp"
#include "quorvant_sign/x509.hpp"

#include <cmath>
#include <limits>

namespace quorvant_ui::persist::settings {
namespace {

// Null means that j is not an object or lacks the key. A member holding JSON null still gives a
// pointer, a difference read_reading_colors relies on. The pointer leads into j.
const Json* member(const Json& j, std::string_view key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const Json& j, std::string_view key) {
    const Json* v = member(j, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// Takes whole numbers from 0 to 255; 256, -1 and 3.0 are refused, not clamped.
std::optional<std::uint8_t> channel(const Json& j) {
    if (!j.is_number_unsigned()) return std::nullopt;
    const auto v = j.get<std::uint64_t>();
    if (v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

// Takes a pointer so that the result of member() can be passed straight in, null included.
std::optional<quorvant_render::reading::Rgb> rgb255(const Json* j) {
    if (!j || !j->is_array() || j->size() != 3) return std::nullopt;
    quorvant_render::reading::Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto c = channel((*j)[i]);
        if (!c) return std::nullopt;
        out[i] = *c;
    }
    return out;
}

Json bytes_json(std::span<const std::uint8_t> bytes) { return base64_encode(bytes); }

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    return quorvant_core::base64::encode(bytes);
}

void base64_append(std::string& out, std::span<const std::uint8_t> bytes) {
    quorvant_core::base64::append(out, bytes);
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    return quorvant_core::base64::decode(text);
}

std::string to_pem(std::span<const std::uint8_t> der) {
    // The writer reads only the encoding, so the trust store's bytes are written as they are,
    // without a second parse that could refuse one.
    quorvant_sign::x509::Certificate cert;
    cert.der.assign(der.begin(), der.end());
    return quorvant_sign::x509::to_pem(cert);
}

// Components are fractions of 1, and whole numbers are accepted too. Out-of-range values are
// clamped, so [1.5, 0.5, -2] becomes [1.0, 0.5, 0.0].
std::optional<std::array<double, 3>> rgb_triple(const Json& j) {
    if (!j.is_array() || j.size() != 3) return std::nullopt;
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!j[i].is_number()) return std::nullopt;
        const double v = j[i].get<double>();
        // Tested before the clamp, which would let NaN through unchanged.
        if (!std::isfinite(v)) return std::nullopt;
        out[i] = std::clamp(v, 0.0, 1.0);
    }
    return out;
}

// Negative numbers, fractions such as 2.0 and other types all give 0.
std::uint64_t page_or_zero(const Json& j) {
    return j.is_number_unsigned() ? j.get<std::uint64_t>() : 0;
}

// JSON has no notation for NaN or infinity.
Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// ---- remembered views and the session ----

std::optional<SessionFile> read_session_file(const Json& j) {
    auto path = string_member(j, "path");
    // An entry without a path is useless and refused, while a missing or odd page just becomes 0.
    if (!path || path->empty()) return std::nullopt;
    SessionFile f{std::move(*path), 0};
    if (const Json* p = member(j, "page")) f.page = page_or_zero(*p);
    return f;
}

LastSession read_last_session(const Json& j) {
    LastSession s;
    if (const Json* files = member(j, "files"); files && files->is_array()) {
        for (const auto& e : *files) {
            // Counts accepted entries, so unreadable ones do not use up the limit.
            if (s.files.size() >= kMaxSessionFiles) break;
            if (auto f = read_session_file(e)) s.files.push_back(std::move(*f));
        }
    }
    // Missing, null and non-text values all leave active empty. It is not compared with the files
    // that were read.
    s.active = string_member(j, "active");
    return s;
}

Json to_json(const LastSession& s) {
    Json files = Json::array();
    for (const auto& f : s.files) files.push_back(Json{{"page", f.page}, {"path", f.path}});
    return Json{{"active", s.active ? Json(*s.active) : Json(nullptr)}, {"files", std::move(files)}};
}

std::optional<state::RecentFile> read_recent_file(const Json& j) {
    auto name = string_member(j, "name");
    auto path = string_member(j, "path");
    const Json* pages = member(j, "pages");
    const Json* size = member(j, "size");
    // All four members are required; the page count and size must be non-negative integers.
    if (!name || !path || !pages || !pages->is_number_unsigned() || !size ||
        !size->is_number_unsigned()) {
        return std::nullopt;
    }
    return state::RecentFile{std::move(*name), std::move(*path), pages->get<std::uint64_t>(),
                             size->get<std::uint64_t>()};
}

Json to_json(const state::RecentFile& r) {
    return Json{{"name", r.name}, {"pages", r.pages}, {"path", r.path}, {"size", r.size}};
}

// ---- reading colours ----

std::optional<quorvant_render::reading::ReadingColors> read_reading_colors(const Json& j) {
    const Json* params = member(j, "params");
    if (!params) return std::nullopt;
    quorvant_render::reading::ReadingColors out;
    // An explicit null is a valid setting without parameters, which to_json writes for an empty
    // c.params. A missing "params" is an error instead.
    if (params->is_null()) return out;
    auto text = rgb255(member(*params, "text"));
    auto background = rgb255(member(*params, "background"));
    const Json* only_black = member(*params, "only_black");
    const Json* line_art = member(*params, "line_art");
    if (!text || !background || !only_black || !only_black->is_boolean() || !line_art ||
        !line_art->is_boolean()) {
        return std::nullopt;
    }
    out.params = quorvant_render::reading::ReadingParams{*text, *background, only_black->get<bool>(),
                                                         line_art->get<bool>()};
    return out;
}

Json to_json(const quorvant_render::reading::ReadingColors& c) {
    if (!c.params) return Json{{"params", nullptr}};
    const auto& p = *c.params;
    return Json{{"params",
                 {{"background", p.background}, {"line_art", p.line_art},
                  {"only_black", p.only_black}, {"text", p.text}}}};
}

// ---- digital IDs ----

std::optional<std::vector<DigitalIdEntry>> read_digital_ids(const Json& j) {
    // Entries come in two layouts: an object with named members, or an array of five or six values
    // in the order of kNames, the sixth being the reason. One unreadable entry refuses the whole
    // list.
    if (!j.is_array()) return std::nullopt;
    std::vector<DigitalIdEntry> out;
    for (const auto& e : j) {
        DigitalIdEntry d;
        // texts and kNames are matched by index, so their orders have to change together. For the
        // array layout that order is also the stored format.
        std::array<std::string*, 5> texts{&d.path, &d.name, &d.issuer, &d.email, &d.expires};
        constexpr std::array<std::string_view, 5> kNames{"path", "name", "issuer", "email",
                                                         "expires"};
        const Json* reason = nullptr;
        if (e.is_object()) {
            for (std::size_t i = 0; i < kNames.size(); ++i) {
                auto v = string_member(e, kNames[i]);
                if (!v) return std::nullopt;
                *texts[i] = std::move(*v);
            }
            reason = member(e, "unusable");
        } else if (e.is_array() && (e.size() == 5 || e.size() == 6)) {
            for (std::size_t i = 0; i < kNames.size(); ++i) {
                if (!e[i].is_string()) return std::nullopt;
                *texts[i] = e[i].get<std::string>();
            }
            if (e.size() == 6) reason = &e[5];
        } else {
            return std::nullopt;
        }
        // An absent or null reason leaves d.unusable empty; a reason of another type refuses the
        // list.
        if (reason && !reason->is_null()) {
            if (!reason->is_string()) return std::nullopt;
            d.unusable = reason->get<std::string>();
        }
        out.push_back(std::move(d));
    }
    return out;
}

bool is_system_identity(std::string_view path) {
    return path.starts_with("keychain:") || path.starts_with("windows:");
}

// Writes the object layout, whichever one the entries were read from.
Json digital_ids_json(const std::vector<DigitalIdEntry>& ids) {
    Json out = Json::array();
    for (const auto& d : ids) {
        // Entries from a system store are left out, so "keychain:abc" is not saved while a plain
        // file path is.
        if (is_system_identity(d.path)) continue;
        Json e{{"email", d.email}, {"expires", d.expires}, {"issuer", d.issuer},
               {"name", d.name},   {"path", d.path}};
        if (d.unusable) e["unusable"] = *d.unusable;
        out.push_back(std::move(e));
    }
    return out;
}

// ---- custom stamps and actions ----

std::optional<CustomStamp> decode_stamp(const Json& j) {
    auto category = string_member(j, "category");
    auto name = string_member(j, "name");
    auto file = string_member(j, "file");
    auto data = string_member(j, "data");
    const Json* page = member(j, "page");
    if (!category || !name || !file || !data || !page || !page->is_number_unsigned()) {
        return std::nullopt;
    }
    // Decoded last, once the cheaper checks have passed; data that is not valid base64 refuses the
    // stamp.
    auto bytes = base64_decode(*data);
    if (!bytes) return std::nullopt;
    return CustomStamp{std::move(*category), std::move(*name), std::move(*file),
                       page->get<std::uint64_t>(), std::move(*bytes)};
}

Json to_json(const CustomStamp& s) {
    return Json{{"category", s.category}, {"data", bytes_json(s.data)}, {"file", s.file},
                {"name", s.name}, {"page", s.page}};
}

Json to_json(const quorvant_engine::actions::Action& a) {
    Json steps = Json::array();
    for (const auto& s : a.steps) {
        // A step is an [id, text] pair. The text of a step that carries none is written as an
        // empty string, whatever its field holds, so the pair has two elements in both cases.
        steps.push_back(Json::array({std::string(s.id()), s.carries_text() ? s.text : std::string()}));
    }
    return Json{{"description", a.description}, {"name", a.name}, {"steps", std::move(steps)}};
}

// ---- signatures ----

std::optional<std::vector<std::vector<std::array<float, 2>>>> read_strokes(const Json& j) {
    if (!j.is_array()) return std::nullopt;
    // One inner vector per stroke, in stored order; a stroke without points is kept as an empty
    // one.
    std::vector<std::vector<std::array<float, 2>>> out;
    out.reserve(j.size());
    for (const auto& stroke : j) {
        if (!stroke.is_array()) return std::nullopt;
        auto& points = out.emplace_back();
        points.reserve(stroke.size());
        for (const auto& p : stroke) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) {
                return std::nullopt;
            }
            const auto x = static_cast<float>(p[0].get<double>());
            const auto y = static_cast<float>(p[1].get<double>());
            // Checked after narrowing, because a number such as 1e39 is finite as a double but
            // becomes infinite as a float.
            if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
            points.push_back({x, y});
        }
    }
    return out;
}

// Writes the nesting read_strokes expects: strokes, then points, then an [x, y] pair. Widening a
// float to double is exact, so finite coordinates come back as the same floats.
Json strokes_json(const std::vector<std::vector<std::array<float, 2>>>& strokes) {
    Json out = Json::array();
    for (const auto& stroke : strokes) {
        Json points = Json::array();
        for (const auto& p : stroke) {
            points.push_back(Json::array({number_or_null(static_cast<double>(p[0])),
                                          number_or_null(static_cast<double>(p[1]))}));
        }
        out.push_back(std::move(points));
    }
    return out;
}

// Accepts "Name", {"Name": null} and {"Image": "<base64 text>"}, and the first two forms likewise
// for "FillSign". An object with a second member is refused, since it would not name one clear
// choice.
std::optional<SignGraphic> read_sign_graphic(const Json& j) {
    // A unit variant is its name, or an object whose one member is that name with null.
    auto unit = [](std::string_view t) -> std::optional<SignGraphic> {
        if (t == "Name") return SignGraphic::name();
        if (t == "FillSign") return SignGraphic::fill_sign();
        return std::nullopt;
    };
    if (j.is_string()) return unit(j.get_ref<const std::string&>());
    if (!j.is_object() || j.size() != 1) return std::nullopt;
    const auto it = j.begin();
    // {"Image": null} also lands here and is refused, as unit() does not know that name.
    if (it.value().is_null()) return unit(it.key());
    if (it.key() != "Image" || !it.value().is_string()) return std::nullopt;
    const auto& text = it.value().get_ref<const std::string&>();
    // Refused before it is decoded: 4 MiB of bytes take at most this many characters.
    if (text.size() > kMaxImageText) return std::nullopt;
    auto bytes = base64_decode(text);
    if (!bytes) return std::nullopt;
    // Valid base64 is not enough; bytes that do not make a signature image refuse the graphic as
    // well.
    auto image = quorvant_engine::signature_image::SignatureImage::from_bytes(*bytes);
    if (!image) return std::nullopt;
    return SignGraphic::of_image(std::move(*image));
}

Json to_json(const SignGraphic& g) {
    switch (g.kind) {
        case SignGraphic::Kind::Name: return "Name";
        case SignGraphic::Kind::FillSign: return "FillSign";
        case SignGraphic::Kind::Image:
            // An Image choice always holds its picture; one without falls back to the name.
            if (!g.image || !g.image->png()) return "Name";
            return Json{{"Image", bytes_json(*g.image->png())}};
    }
    // The cases above all return. A new Kind needs its own case, as reaching this line is
    // undefined behaviour.
    std::unreachable();
}

}  // namespace quorvant_ui::persist::settings
