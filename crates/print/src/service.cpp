#include "quorvant_print/service.hpp"

#include "quorvant_core/log.hpp"

#include <fmt/format.h>

#include <string_view>

namespace quorvant_print {

namespace {

// The text as a quoted literal: quotes, backslashes and control characters escaped, so that
// what was typed can be told apart from the message around it.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += fmt::format("\\u{{{:x}}}", c);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string PrintError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "printing isn't available yet";
    case Kind::Message: return text;
    case Kind::NotAPage: return quoted(text) + " is not a page number or label";
    case Kind::OutOfRange: return fmt::format("page {} is out of range (1\u2013{})", number, count);
    }
    return text;
}

std::string PrintError::said() const {
    return message();
}

namespace {

constexpr const char* kTarget = "quorvant_print";

class Unbuilt final : public Service {
public:
    Result<std::vector<std::uint8_t>> impose(const Doc&, const Settings&) override {
        return std::unexpected(PrintError::unavailable());
    }

    Result<Pages> select_pages(std::uint64_t, const std::string&) override {
        return std::unexpected(PrintError::unavailable());
    }

    bool text_reads_up(const Doc&, std::uint64_t) override {
        QV_LOG_DEBUG(kTarget, "text_reads_up isn't available yet: nothing to report");
        return {};
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_print
