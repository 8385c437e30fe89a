#pragma once
// The session: every open document under its DocId, and the settings every operation reads.
// Used from the window's main thread only; a second session may run on another thread (the
// action wizard), so nothing here is global.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_engine::session {

using doc_state::DocId;

// A calendar date: year, month 1–12, day 1–31.
struct CalendarDate {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

class Session {
public:
    explicit Session(Services services = Services::defaults());

    std::vector<document::Document> documents;
    std::shared_ptr<const quorvant_sign::TrustStore> trust;
    std::optional<std::string> date_format;    // absent: "m/d/yyyy"
    std::optional<std::string> date_language;  // absent: English
    std::optional<std::uint32_t> xfa_time_factor;
    std::uint64_t last_id = 0;
    // Seconds since 1970-01-01 UTC; absent: the system clock.
    std::function<std::int64_t()> clock;
    // The local offset from UTC in seconds; absent: the system's (0 when `clock` is set).
    std::function<std::int32_t()> utc_offset;
    bool javascript_off = false;

    const Services& services() const { return services_; }

    // Hands out the next DocId and appends the document. Cannot fail.
    DocId adopt(document::Document document);
    // The first document with this id, or NoSuchDocument.
    quorvant_core::Result<document::Document*, EditError> find(DocId id);

    // The clock (see the dates header for the formats).
    std::int64_t now_secs() const;
    CalendarDate today() const;
    quorvant_core::Result<std::string, std::string> today_text(
        const std::optional<std::string>& format, const std::optional<std::string>& language) const;
    quorvant_core::Result<std::string, std::string> today_text_for_pdf(
        const std::optional<std::string>& format, const std::optional<std::string>& language) const;
    quorvant_core::Result<void, std::string> set_date_format(std::string_view text);
    quorvant_core::Result<void, std::string> set_date_language(
        const std::optional<std::string>& code);
    std::string stamp_by_line(std::string_view author) const;

private:
    Services services_;
};

}  // namespace quorvant_engine::session

namespace quorvant_engine {
using session::Session;
}  // namespace quorvant_engine
