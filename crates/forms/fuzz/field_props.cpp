// Applies generated change sets to the fields of arbitrary documents: a damaged or hostile file,
// and any change set, must end in bounded time and memory, never crash, and either succeed or
// refuse with a message.
// The input is 32 bytes that choose the change set, then the bytes opened as a document.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/author/edit.hpp"
#include "quorvant_forms/read.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace af = quorvant_forms::af;
namespace look = quorvant_forms::author::look;

struct Choices {
    const std::uint8_t* at;
    std::size_t left;
    std::uint8_t next() {
        if (left == 0) return 0;
        --left;
        return *at++;
    }
    bool flag() { return (next() & 1) != 0; }
    std::uint64_t index() { return next() % 3u; }
    double real() {
        static constexpr std::array<double, 8> kReals{0, 4, 90.5, -3, 1e308, std::numeric_limits<double>::quiet_NaN(),
                                                      std::numeric_limits<double>::infinity(), 12.5};
        return kReals[next() % kReals.size()];
    }
};

quorvant_forms::FieldProps props_of(Choices& c, const std::vector<quorvant_forms::Field>& fields) {
    quorvant_forms::FieldProps p;
    const std::uint32_t members = static_cast<std::uint32_t>(c.next()) | static_cast<std::uint32_t>(c.next()) << 8 |
                                  static_cast<std::uint32_t>(c.next()) << 16;
    const auto has = [&](int bit) { return (members >> bit & 1) != 0; };
    if (has(0)) {
        const auto pick = c.next();
        p.name = pick % 3 == 0 || fields.empty() ? std::string("x.y") : fields[pick % fields.size()].name + (pick & 1 ? "2" : "");
    }
    if (has(1)) p.tooltip = c.flag() ? "" : "tip";
    if (has(2)) p.caption = {{c.index(), "Go"}};
    if (has(3)) p.read_only = c.flag();
    if (has(4)) p.required = c.flag();
    if (has(5)) p.multiline = c.flag();
    if (has(6)) p.max_len = c.flag() ? std::optional<std::uint64_t>(c.next()) : std::nullopt;
    if (has(7)) p.options = std::vector<std::string>(c.next() % 4, "opt");
    if (has(8)) p.font_size = c.real();
    if (has(9)) p.rect = {{c.index(), {c.real(), c.real(), c.real() + 40, c.real() + 40}}};
    if (has(10)) {
        look::Look lk;
        lk.border_width = c.real();
        lk.font = static_cast<look::FieldFont>(c.next() % 3);
        lk.border_style = static_cast<look::BorderStyle>(c.next() % 5);
        if (c.flag()) lk.fill_colour = quorvant_forms::Rgb{c.real(), 0, 1};
        p.look = lk;
    }
    if (has(11)) {
        look::LookPatch patch;
        if (c.flag()) patch.border_width = c.real();
        if (c.flag()) patch.font = look::FieldFont::Courier;
        if (c.flag()) patch.fill_colour = look::ColourChange::set({0.5, 0.5, c.flag() ? 0.5 : 2});
        p.look_patch = patch;
    }
    if (has(12)) p.format = c.flag() ? af::Format{af::Format::Number{2, 0, 0, "€", true}} : af::Format{af::Format::None{}};
    if (has(13)) p.validate = c.flag() ? std::optional<af::Validate>(af::Validate{0.0, 9.0}) : std::nullopt;
    if (has(14)) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < fields.size() && i < 3; ++i) names.push_back(fields[i].name);
        p.calculate = c.flag() ? af::Calculate{af::Calculate::Simple{0, names}} : af::Calculate{af::Calculate::None{}};
    }
    if (has(15)) p.flag_changes = {{static_cast<std::uint32_t>(1) << (c.next() % 32), c.flag()}};
    if (has(16)) p.alignment = c.next() % 4u;
    if (has(17)) p.default_value = c.flag() ? std::optional<std::string>("Yes") : std::nullopt;
    if (has(18)) p.locked = c.flag();
    if (has(19)) p.check_style = look::CheckStyle{static_cast<look::CheckStyle::Value>(c.next() % 6)};
    if (has(20)) {
        static constexpr std::array<std::int64_t, 6> kDegrees{0, 90, 180, 270, -90, 45};
        p.rotation = {{c.index(), kDegrees[c.next() % kDegrees.size()]}};
    }
    if (has(21)) p.actions = std::vector<std::pair<quorvant_forms::actions::Trigger, quorvant_forms::actions::FieldAction>>{};
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    constexpr std::size_t kHead = 32;
    if (size < kHead) return 0;
    Choices choices{data, kHead};
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data + kHead, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) return 0;
    Document& doc = *opened;
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    if (fields.empty()) return 0;
    for (int round = 0; round < 3; ++round) {
        const auto& field = fields[choices.next() % fields.size()];
        const auto props = props_of(choices, fields);
        const auto r = quorvant_forms::author::edit::set_props(doc, field.name, props);
        if (!r && r.error().message().empty()) std::abort();
    }
    return 0;
}
