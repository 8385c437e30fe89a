/*
 * Turns one accessibility rule and an optional typed value into an edit, which the caller still
 * has to apply. The language and title repairs start from the current initial view and change one
 * field of it, so its other settings carry over. A blank language, or a rule with no automatic
 * repair, gives an error text instead of an edit.
 */
#include "quorvant_engine/accessibility_fix.hpp"

#include <fmt/format.h>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "utf8.hpp"

namespace quorvant_engine::queries {

// Strips repeatedly, so "report.pdf.pdf" becomes "report".
std::string without_pdf_suffixes(std::string name) {
    for (std::string_view suffix : {".pdf", ".PDF"})
        while (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
    return name;
}

quorvant_core::Result<Edit, std::string> accessibility_fix(const Services& services,
                                                           const document::Document& doc,
                                                           quorvant_a11y::Rule rule,
                                                           const std::optional<std::string>& value) {
    const std::string given = value ? std::string(utf8::trim(*value)) : std::string();
    switch (rule) {
    case quorvant_a11y::Rule::PrimaryLanguage: {
        if (given.empty())
            return std::unexpected(std::string("give the document language (for example en-US)"));
        auto view = initial_view(services, doc);
        view.lang = given;
        return Edit(edit::SetInitialView{std::move(view)});
    }
    case quorvant_a11y::Rule::Title: {
        std::string title = given;
        // A typed title wins, then the document's own title if it is more than blanks, then the
        // file name; the own title is considered while doc.editor is set.
        if (title.empty() && doc.editor && doc.info.title && !utf8::trim(*doc.info.title).empty())
            title = *doc.info.title;
        if (title.empty()) title = without_pdf_suffixes(doc.name);
        auto view = initial_view(services, doc);
        view.display_doc_title = true;
        // Batched so that the title and the flag that displays it form one edit.
        edit::Batch batch;
        batch.label = "Set document title";
        batch.edits.emplace_back(edit::SetInfoEntry{"Title", std::move(title)});
        batch.edits.emplace_back(edit::SetInitialView{std::move(view)});
        return Edit(std::move(batch));
    }
    case quorvant_a11y::Rule::TabOrder: {
        edit::SetTabOrder order;
        for (std::uint64_t p = 0; p < doc.info.pages.size(); ++p) order.pages.push_back(p);
        order.order = 2;  // the structure order, /S
        return Edit(std::move(order));
    }
    default:
        return std::unexpected(
            fmt::format("\"{}\" has no automatic fix", quorvant_a11y::rule_name(rule)));
    }
}

}  // namespace quorvant_engine::queries
