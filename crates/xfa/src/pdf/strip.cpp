#include "quorvant_xfa/pdf/strip.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/script.hpp"

#include "dict_of.hpp"

#include <cmath>
#include <limits>

namespace quorvant_xfa::pdf::strip {

using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

bool is_true(const quorvant_cos::document::Document& doc, const Dict& dict, std::string_view key) {
    const Object* entry = dict.get(key);
    if (!entry) return false;
    return doc.resolve(*entry)->as_bool() == true;
}

} // namespace

std::optional<XfaShape> xfa_shape(const quorvant_cos::document::Document& doc) {
    const auto form = script::acroform(doc);
    if (!form) return std::nullopt;
    const Dict& acro = form->second;
    if (!acro.get("XFA")) return std::nullopt;
    XfaShape shape;
    // The AcroForm was found through the catalog, so both are there.
    const auto catalog = doc.get(doc.trailer().get("Root")->as_ref()->num);
    const Dict* cat = objects::dict_of(catalog.get());
    shape.needs_rendering =
        is_true(doc, *cat, "NeedsRendering") || is_true(doc, acro, "NeedsRendering");
    if (const Object* fields = acro.get("Fields")) {
        const auto list = doc.resolve(*fields);
        shape.has_fields = list->as_array() && !list->as_array()->empty();
    }
    shape.laid_out = acro.get("QVXfaLayout") != nullptr;
    return shape;
}

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using Document = quorvant_cos::document::Document;

constexpr std::size_t kMaxWarnings = 100;
constexpr std::uint64_t kMaxPages = 100'000;
constexpr std::uint64_t kMaxFields = 1'000'000;

std::optional<Dict> dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return *d;
    if (const auto* s = o.as_stream()) return s->dict;
    return std::nullopt;
}

std::optional<Dict> resolved_dict(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return std::nullopt;
    return dict_of(*doc.resolve(*v));
}

// An integer, or a finite whole real saturated to 64 bits; read as stored, never resolved.
std::uint64_t figure(const Dict& record, std::string_view key, std::uint64_t cap) {
    const auto* v = record.get(key);
    if (!v) return 0;
    std::int64_t n = 0;
    if (const auto* i = std::get_if<std::int64_t>(&v->value)) {
        n = *i;
    } else if (const auto* r = std::get_if<double>(&v->value)) {
        if (!std::isfinite(*r) || std::trunc(*r) != *r) return 0;
        if (*r >= 9.2e18) n = std::numeric_limits<std::int64_t>::max();
        else if (*r <= -9.2e18) n = std::numeric_limits<std::int64_t>::min();
        else n = static_cast<std::int64_t>(*r);
    } else {
        return 0;
    }
    if (n < 1) return 0;
    return std::min(static_cast<std::uint64_t>(n), cap);
}

} // namespace

std::optional<Report> existing_layout(const Document& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto catalog = dict_of(*doc.get(root->num));
    if (!catalog) return std::nullopt;
    const auto form = resolved_dict(doc, *catalog, "AcroForm");
    if (!form) return std::nullopt;
    const auto record = resolved_dict(doc, *form, "QVXfaLayout");
    if (!record) return std::nullopt;
    Report report;
    if (const auto* w = record->get("Warnings")) {
        const auto list = doc.resolve(*w);
        if (const auto* a = list->as_array()) {
            for (const auto& e : *a) {
                if (report.warnings.size() >= kMaxWarnings) break;
                if (const auto* s = e.as_string()) report.warnings.push_back(s->to_text());
            }
        }
    }
    report.pages = figure(*record, "Pages", kMaxPages);
    report.fields = figure(*record, "Fields", kMaxFields);
    return report;
}

bool drop_usage_rights(Document& doc, Dict& catalog) {
    const auto* value = catalog.get("Perms");
    if (!value) return false;
    const Object stored = *value;
    auto perms = dict_of(*doc.resolve(stored));
    if (!perms) return false;
    if (!perms->get("UR3") && !perms->get("UR")) return false;
    (void)perms->remove("UR3");
    (void)perms->remove("UR");
    if (perms->empty()) {
        (void)catalog.remove("Perms");
    } else if (const auto ref = stored.as_ref()) {
        doc.set(ref->num, ref->generation, std::move(*perms));
    } else {
        catalog.set("Perms", std::move(*perms));
    }
    return true;
}

} // namespace quorvant_xfa::pdf::strip
