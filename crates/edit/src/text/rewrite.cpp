#include "quorvant_edit/text/rewrite.hpp"

#include <cmath>
#include <set>

#include "quorvant_content/pieces.hpp"
#include "text/messages.hpp"

namespace quorvant_edit::text::rewrite {

namespace {

using quorvant_cos::Object;

constexpr int kMaxChain = 8;
constexpr std::size_t kMaxCMap = 8'388'608;

std::unexpected<EditError> rewrite_error(const char* message) {
    return std::unexpected(EditError::message_of(message));
}

// 0 or 1 from an Integer or a whole finite Real; anything else is not a writing mode.
std::optional<std::int64_t> mode_of(const Object& o) {
    if (o.kind() == Object::Kind::Integer) return o.as_int();
    if (o.kind() == Object::Kind::Real) {
        const double v = *o.as_f64();
        if (std::isfinite(v) && std::floor(v) == v) return o.as_int();
    }
    return std::nullopt;
}

}  // namespace

Result<bool> vertical_encoding(const quorvant_cos::document::Document& doc,
                               const quorvant_cos::Dict& font) {
    const Object* subtype = font.get("Subtype");
    if (subtype == nullptr || subtype->as_name() != std::optional<std::string_view>("Type0")) {
        return false;
    }
    const Object* encoding = font.get("Encoding");
    if (encoding == nullptr) return false;
    std::optional<Object> current = *encoding;
    std::set<quorvant_cos::ObjRef> followed;
    for (int pass = 0; pass < kMaxChain; ++pass) {
        if (!current) return false;
        if (auto ref = current->as_ref()) {
            if (!followed.insert(*ref).second) return rewrite_error(messages::kEncodingCyclic);
        }
        const auto resolved = doc.resolve(*current);
        if (auto name = resolved->as_name()) {
            return name->size() >= 2 && name->ends_with("-V");
        }
        const auto* stream = resolved->as_stream();
        if (stream == nullptr) return rewrite_error(messages::kEncodingInvalid);
        if (const Object* wmode = stream->dict.get("WMode")) {
            const auto m = mode_of(*wmode);
            if (!m || (*m != 0 && *m != 1)) return rewrite_error(messages::kWritingModeInvalid);
            if (*m == 1) return true;
        }
        auto data = stream->decoded_within(kMaxCMap);
        if (!data) return rewrite_error(messages::kEncodingTooLarge);
        const auto parsed = quorvant_content::parse_pieces(*data, {});
        // The program's last definition of WMode decides.
        for (auto it = parsed.ops.rbegin(); it != parsed.ops.rend(); ++it) {
            if (it->name != "def" || it->operands.empty() ||
                it->operands[0].as_name() != std::optional<std::string_view>("WMode")) {
                continue;
            }
            if (it->operands.size() < 2) return rewrite_error(messages::kWritingModeInvalid);
            const Object& v = it->operands[1];
            if (v.kind() != Object::Kind::Integer && v.kind() != Object::Kind::Real) {
                return rewrite_error(messages::kWritingModeInvalid);
            }
            const double x = *v.as_f64();
            if (x == 0.0) return false;
            if (x == 1.0) return true;
            return rewrite_error(messages::kWritingModeInvalid);
        }
        current.reset();
        if (const Object* use = stream->dict.get("UseCMap")) {
            current = *use;
        } else {
            for (auto it = parsed.ops.rbegin(); it != parsed.ops.rend(); ++it) {
                if (it->name != "usecmap") continue;
                if (!it->operands.empty()) current = it->operands[0];
                break;
            }
        }
    }
    return rewrite_error(messages::kEncodingTooDeep);
}

}  // namespace quorvant_edit::text::rewrite
