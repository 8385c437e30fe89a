// The staged entries: their sort keys, the assessment of a file's PDF bytes and the pages an
// entry's range text takes.

#include "quorvant_ui/workflows/combine_ui/files.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/sources.hpp"
#include "quorvant_print/range.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace quorvant_ui::workflows::combine_ui::files {
namespace {

constexpr const char* kTarget = "quorvant_ui::workflows::combine_ui";
constexpr std::size_t kMaxNotes = 5;

// Indexed by the numeric value of SortKey, so the order here must follow the enum.
constexpr std::array<std::string_view, 5> kLabels{"File name", "Pages", "Size", "Modified",
                                                  "Warnings"};

using Problem = quorvant_engine::error::SourceProblem;

// The source problem of step one, or none when the file opens as a page source.
std::optional<Problem> source_problem(const Bytes& pdf, const std::optional<std::string>& password) {
    // An exception becomes an Unreadable problem, so assess has one kind of result to judge.
    try {
        auto doc = quorvant_engine::sources::source_document(pdf, password);
        if (doc) return std::nullopt;
        return doc.error();
    } catch (const std::exception& e) {
        return Problem{Problem::Kind::Unreadable, e.what()};
    }
}

std::string pages_error(const quorvant_print::PrintError& e) {
    // Gives the same words as a range that parses but selects nothing, so both cases read alike to
    // the user.
    if (e.kind == quorvant_print::PrintError::Kind::NoPages) {
        return std::string(i18n::t("No pages selected"));
    }
    return e.message();
}

// A range of nothing but blanks stands for every page, in pages_taken and checked_range alike.
bool blank(std::string_view range) { return quorvant_print::range::trim(range).empty(); }

}  // namespace

std::string_view label(SortKey key) { return i18n::t(kLabels[std::to_underlying(key)]); }

std::optional<SortKey> sort_key_named(std::string_view name) {
    for (std::size_t i = 0; i < kSortKeyNames.size(); ++i) {
        // The position found becomes the key, so kSortKeyNames must be in the order of the enum.
        if (kSortKeyNames[i] == name) return static_cast<SortKey>(i);
    }
    return std::nullopt;
}

// A problem together with Lock::Ready is what marks an entry as unreadable elsewhere. The page
// sizes are an empty list rather than null.
Assessed unreadable(std::string_view text) {
    Assessed a;
    a.problem = i18n::fmt(i18n::t("Can't be read: {e}"), {{"e", text}});
    a.page_sizes = std::make_shared<const std::vector<std::pair<float, float>>>();
    a.page_count = 0;
    a.lock = Lock::Ready;
    return a;
}

// Ends in one of three ways: WrongPassword, Unreadable, or Assessed with the facts. An Assessed
// result can still carry a problem, for instance when the file needs a password.
Assessment assess(const quorvant_engine::Services& services, const Bytes& pdf,
                  const std::optional<std::string>& password) {
    try {
        // 1. As a page source; only whether it opens matters.
        const std::optional<Problem> problem = source_problem(pdf, password);
        if (problem && problem->kind == Problem::Kind::WrongPassword) return WrongPassword{};
        // 2. The inspection.
        std::optional<quorvant_render::inspect::DocInfo> info;
        // A failed inspection is only logged; info stays empty and the page count is then sought
        // another way.
        try {
            if (auto r = quorvant_render::inspect::core::inspect(pdf, password)) info = std::move(*r);
        } catch (const std::exception& e) {
            QV_LOG_WARN(kTarget, "inspecting a staged file failed: {}", e.what());
        }
        // 3.
        if (problem && problem->kind == Problem::Kind::Unreadable && !info) {
            // Given up only when both ways of reading fail. If the inspection worked, its page
            // facts are kept and the problem is reported along with them.
            return Unreadable{problem->text};
        }
        // 4. The facts.
        auto sizes = std::make_shared<std::vector<std::pair<float, float>>>();
        Assessed out;
        bool encrypted = false;
        std::vector<std::string> notes;
        if (info) {
            sizes->reserve(info->pages.size());
            for (const auto& p : info->pages) sizes->push_back(p.size);
            out.page_count = info->pages.size();
            encrypted = info->encrypted;
            notes = std::move(info->notes);
        } else {
            // Without an inspection only a count is to be had, so page_count may be 12 while
            // page_sizes is empty. An unknown count becomes 0.
            std::optional<std::uint64_t> count;
            try {
                count = quorvant_engine::sources::source_page_count(services, pdf, password);
            } catch (const std::exception& e) {
                QV_LOG_WARN(kTarget, "counting a staged file's pages failed: {}", e.what());
            }
            out.page_count = count.value_or(0);
        }
        out.page_sizes = std::move(sizes);
        const bool given = password.has_value();
        const bool is_protected = given || encrypted;
        // 5. Problem, lock and warnings.
        if (problem) {
            switch (problem->kind) {
            case Problem::Kind::PasswordProtected:
                out.problem = std::string(i18n::t("Password-protected"));
                out.lock = Lock::Locked;
                break;
            case Problem::Kind::CopyForbidden:
                // With a password given, the file did open but still forbids copying, so the text
                // asks for the permissions password instead.
                out.problem = std::string(
                    given ? i18n::t("Opened, but its security settings don't allow combining. "
                                    "Enter the permissions password.")
                          : i18n::t("Its security settings don't allow copying pages"));
                out.lock = Lock::Restricted;
                break;
            case Problem::Kind::Unreadable:
            // A wrong password has already returned in step 1; only Unreadable arrives here at run
            // time.
            case Problem::Kind::WrongPassword:
                out.problem = i18n::fmt(i18n::t("Can't be read: {e}"), {{"e", problem->message()}});
                out.lock = Lock::Ready;
                break;
            }
        } else if (given) {
            out.warnings.emplace_back(i18n::t("Unlocked: the combined file won't be password-protected"));
        } else if (is_protected) {
            // Reached only without a password, so here the file is encrypted yet opens by itself.
            out.warnings.emplace_back(
                i18n::t("Protected: the combined file won't keep its security settings"));
        }
        // 6. The first notes of the inspection.
        const std::size_t kept = std::min(notes.size(), kMaxNotes);
        // Of 8 notes the first 5 are kept. They come after the protection warning, if there is
        // one.
        for (std::size_t i = 0; i < kept; ++i) out.warnings.push_back(std::move(notes[i]));
        return out;
    } catch (const std::exception& e) {
        return Unreadable{e.what()};
    }
}

// Replaces what is known of the file after a new assessment. The range text stays as the user
// typed it, and the entry's own note goes ahead of the new warnings.
void CombineFile::take(const Assessed& assessed, std::optional<quorvant_crypt::SecretBytes> with) {
    page_count = assessed.page_count;
    page_sizes = assessed.page_sizes;
    problem = assessed.problem;
    lock = assessed.lock;
    password = std::move(with);
    auth = next_auth::take();
    warnings.clear();
    if (note) warnings.push_back(*note);
    warnings.insert(warnings.end(), assessed.warnings.begin(), assessed.warnings.end());
    // The cached check is matched by range text alone, so it must go here, where the page count
    // may change under the same text.
    range_check.reset();
}

// Page numbers count from 0: a blank range over 3 pages gives 0, 1, 2. A blank range over a file
// of no pages gives an empty list, not an error, so callers must allow for that.
quorvant_core::Result<std::vector<std::uint64_t>, std::string> CombineFile::pages_taken() const {
    if (blank(range)) {
        std::vector<std::uint64_t> all(page_count);
        for (std::uint64_t i = 0; i < page_count; ++i) all[i] = i;
        return all;
    }
    auto pages = quorvant_print::range::select_pages(page_count, range, {},
                                                     quorvant_print::range::Subset::All, false);
    if (!pages) return std::unexpected(pages_error(pages.error()));
    if (pages->empty()) return std::unexpected(std::string(i18n::t("No pages selected")));
    return std::move(*pages);
}

// Gives the number of pages taken and the first of them; a blank range over 10 pages is {10, 0}.
// Unlike pages_taken it builds no full list for a blank range.
RangeResult CombineFile::checked_range() {
    if (range_check && range_check->text == range) return range_check->result;
    RangeResult result;
    if (blank(range)) {
        result = std::pair<std::uint64_t, std::uint64_t>{page_count, 0};
    } else {
        auto pages = quorvant_print::range::select_pages(page_count, range, {},
                                                         quorvant_print::range::Subset::All, false);
        if (!pages) {
            result = std::unexpected(pages_error(pages.error()));
        } else if (pages->empty()) {
            result = std::unexpected(std::string(i18n::t("No pages selected")));
        } else {
            result = std::pair<std::uint64_t, std::uint64_t>{pages->size(), pages->front()};
        }
    }
    // Errors are cached as well, so an unchanged bad range isn't parsed again at the next call.
    range_check = RangeCheck{range, result};
    return result;
}

}  // namespace quorvant_ui::workflows::combine_ui::files
