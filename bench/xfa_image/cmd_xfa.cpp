// `qv-bench xfa [--dump] FILE...`: lays out a dynamic XFA form as it is laid out when opened:
// the packets read and the template parsed (parse_ms), the datasets read (data_ms), the layout
// run (layout_ms), the laid-out form written into a copy of the document (write_ms); then the
// pages, widgets and warnings. With --dump, every page's texts and
// widgets are printed to standard output. bench/compare-xfa.sh times it beside pdf.js.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"
#include "quorvant_xfa/pdf/emit.hpp"

#include "bench.hpp"

#include <cstdio>
#include <string>

namespace qv_bench {
namespace {

void dump(const quorvant_xfa::layout::items::Form& form) {
    using quorvant_xfa::layout::items::Item;
    for (std::size_t p = 0; p < form.pages.size(); ++p) {
        const auto& page = form.pages[p];
        std::printf("page %zu %.3f x %.3f\n", p + 1, page.width, page.height);
        for (const auto& item : page.items) {
            if (const auto* t = item.get<Item::Text>())
                std::printf("  text %.2f %.2f %s\n", t->x, t->y, t->text.c_str());
            else if (const auto* w = item.widget())
                std::printf("  widget %s %.3f %.3f %.3f %.3f %s\n", w->som.c_str(), w->rect.x,
                            w->rect.y, w->rect.width, w->rect.height,
                            w->value ? w->value->c_str() : "-");
        }
    }
    for (const auto& w : form.warnings)
        std::printf("warning %s\n", w.c_str());
}

std::optional<std::string> xfa(const Args& args, const std::string& file, Fields& fields) {
    const auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read " + file;
    auto doc = quorvant_cos::document::Document::open_as(
        bytes, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const double t0 = now_ms();
    auto packets = quorvant_xfa::packets::read_packets(*doc);
    if (!packets) return packets.error().message();
    if (!*packets) return std::string("not an XFA form");
    auto parsed = quorvant_xfa::parse::parse((*packets)->text);
    if (!parsed) return parsed.error().message();
    const double t1 = now_ms();
    const auto data = quorvant_xfa::data::path::parse_datasets((*packets)->text);
    const double t2 = now_ms();
    auto form = quorvant_xfa::layout::layout(parsed->first, data ? &*data : nullptr);
    const double t3 = now_ms();
    if (!form) return form.error().message();
    auto copy = doc->clone();
    const double t4 = now_ms();
    auto written = quorvant_xfa::pdf::write_form(copy, *form);
    const double t5 = now_ms();
    if (!written) return written.error().message();
    fields.emplace_back("parse_ms", std::to_string(t1 - t0));
    fields.emplace_back("data_ms", std::to_string(t2 - t1));
    fields.emplace_back("layout_ms", std::to_string(t3 - t2));
    fields.emplace_back("write_ms", std::to_string(t5 - t4));
    fields.emplace_back("pages", std::to_string(form->pages.size()));
    fields.emplace_back("widgets", std::to_string(form->widget_count));
    fields.emplace_back("warnings", std::to_string(form->warnings.size()));
    if (args.has("--dump")) dump(*form);
    return std::nullopt;
}

const Registrar kXfa{{.name = "xfa",
                      .usage = "[--dump] FILE...",
                      .run_file = xfa,
                      .data_on_stdout = true,
                      .report_rss = true}};

} // namespace
} // namespace qv_bench
