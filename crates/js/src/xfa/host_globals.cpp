// The native functions behind xfa.host, xfa.layout, xfa, app and console. None of them acts:
// each records an effect for the runner, or answers from the page information of the run.

#include <cmath>
#include <string>
#include <variant>

#include "members.hpp"
#include "script.hpp"
#include "xfa/js_host.hpp"
#include "xfa/objects.hpp"
#include "xfa/table.hpp"

#include "quorvant_js/xfa/globals.hpp"

namespace quorvant_js::xfa::globals {

namespace {

namespace effect = model::effect;

// The effect is built first, so that a missing host loses only the effect.
void record(duk_context* ctx, model::XfaEffect e) {
    // An exclusive borrow throws a logic error while any other borrow is alive, so a caller must
    // let go of its own borrow before it records. For this reason set_focus keeps its table
    // lookups in inner blocks.
    auto& cell = host::host(ctx);
    const auto h = cell.exclusive();
    h->push(std::move(e));
}

}  // namespace

duk_ret_t message_box(duk_context* ctx) {
    std::string text = ::quorvant_js::host::text_line(ctx, 0);
    record(ctx, effect::MessageBox{std::move(text)});
    // The box is only recorded, so no real answer exists yet; the script gets the fixed answer 1
    // and goes on.
    duk_push_int(ctx, 1);
    return 1;
}

duk_ret_t reset_data(duk_context* ctx) {
    std::string text = ::quorvant_js::host::text(ctx, 0);
    record(ctx, effect::ResetData{model::reset_names(text)});
    return 0;
}

duk_ret_t print(duk_context* ctx) {
    record(ctx, effect::Print{});
    return 0;
}

duk_ret_t beep(duk_context* ctx) {
    record(ctx, effect::Beep{});
    return 0;
}

duk_ret_t goto_url(duk_context* ctx) {
    std::string url = ::quorvant_js::host::text(ctx, 0);
    record(ctx, effect::OpenUrl{std::move(url)});
    return 0;
}

// Takes either a node object or a SOM text and reduces both to the SOM path of an entry, since the
// effect carries a path and not an index.
duk_ret_t set_focus(duk_context* ctx) {
    std::optional<std::size_t> node;
    if (duk_is_object(ctx, 0)) {
        (void)duk_get_prop_string(ctx, 0, "__xfaNode");
        // For a node object this read goes through node_get, which answers with the entry's index.
        // An object whose property is not a number is treated as text further down.
        if (duk_is_number(ctx, -1)) {
            const double d = duk_get_number(ctx, -1);
            if (std::isfinite(d) && d >= 0) node = index_of(d);
        }
        duk_pop(ctx);
    }
    std::string target;
    if (node) {
        auto& cell = host::host(ctx);
        const auto h = cell.shared();
        // An index past the table leaves the target empty; the effect is recorded all the same.
        if (*node < h->nodes.size()) target = h->nodes[*node].som;
    } else {
        std::string text = ::quorvant_js::host::text(ctx, 0);
        std::uint64_t visited = 0;
        {
            auto& cell = host::host(ctx);
            const auto h = cell.shared();
            // The search starts from the current node and the first match wins. A text that
            // resolves to nothing is passed on as the script wrote it.
            auto found = nodes::resolve_som(h->nodes, h->current, text, &visited);
            if (!found.empty() && found.front() < h->nodes.size()) {
                target = h->nodes[found.front()].som;
            } else {
                target = std::move(text);
            }
        }
        nodes::charge_visits(ctx, visited);
    }
    record(ctx, effect::SetFocus{std::move(target)});
    return 0;
}

duk_ret_t exec_menu_item(duk_context* ctx) {
    const std::string name = ::quorvant_js::host::text(ctx, 0);
    auto request = ::quorvant_js::globals::menu_item(name);
    // A name without a request does nothing, and the script gets undefined.
    if (!request) return 0;
    model::XfaEffect e;
    if (std::holds_alternative<::quorvant_js::model::Print>(*request)) {
        e = effect::Print{};
    } else if (std::holds_alternative<::quorvant_js::model::SaveAs>(*request)) {
        e = effect::Save{};
    } else if (const auto* p = std::get_if<::quorvant_js::model::ShowPanel>(&*request)) {
        e = effect::ShowPanel{p->panel};
    } else {
        // Only printing, saving and showing a panel have an XFA effect here; other requests are
        // dropped without a record.
        return 0;
    }
    record(ctx, std::move(e));
    return 0;
}

duk_ret_t console_println(duk_context* ctx) {
    std::string line = ::quorvant_js::host::text_line(ctx, 0);
    auto& cell = host::host(ctx);
    const auto h = cell.exclusive();
    h->console_line(line);
    return 0;
}

duk_ret_t recalculate(duk_context* ctx) {
    record(ctx, effect::Recalculate{});
    return 0;
}

duk_ret_t relayout(duk_context* ctx) {
    record(ctx, effect::Relayout{});
    return 0;
}

duk_ret_t layout_page(duk_context* ctx) {
    auto& cell = host::host(ctx);
    const auto h = cell.shared();
    // A stored page of 0 is reported as 1 here and as 0 by layout_page0, so the two always differ
    // by one.
    duk_push_number(ctx, static_cast<double>(h->page) + 1);
    return 1;
}

duk_ret_t layout_page0(duk_context* ctx) {
    auto& cell = host::host(ctx);
    const auto h = cell.shared();
    duk_push_number(ctx, static_cast<double>(h->page));
    return 1;
}

duk_ret_t layout_page_count(duk_context* ctx) {
    auto& cell = host::host(ctx);
    const auto h = cell.shared();
    duk_push_number(ctx, static_cast<double>(h->page_count));
    return 1;
}

duk_ret_t zero(duk_context* ctx) {
    duk_push_int(ctx, 0);
    return 1;
}

duk_ret_t response(duk_context* ctx) {
    // Nothing is recorded and no answer can come, so the script sees null and not a string.
    duk_push_null(ctx);
    return 1;
}

// Pushes a function that resolves a SOM text to a list. The current node is read once, now, so the
// function keeps starting from it even if the host's current node changes later.
void xfa_resolve(duk_context* ctx) {
    std::size_t current = 0;
    {
        auto& cell = host::host(ctx);
        const auto h = cell.shared();
        current = h->current;
    }
    nodes::resolver(ctx, current, true);
}

std::vector<ScopeEntry> install(const std::vector<host::HNode>& table, std::size_t node) {
    std::vector<ScopeEntry> out;
    if (node >= table.size()) return out;
    for (std::size_t c : table[node].children) {
        if (c >= table.size()) continue;
        // A removed child still gets its entry, but with the last value false, as does one that is
        // not repeatable.
        out.push_back({c, table[c].name, table[c].repeatable && !table[c].removed});
    }
    return out;
}

// Accepts ASCII names only: "a1" and "$x" pass, while "1a", "a-b" and the listed word "for" fail.
bool is_identifier(std::string_view name) {
    if (name.empty()) return false;
    auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    };
    // The empty name was ruled out above, so front() has a character to read.
    if (!letter(name.front())) return false;
    for (char c : name.substr(1)) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    static constexpr std::string_view kReserved[] = {
        "if",   "var",   "let",    "for",    "new",      "else",     "null",  "true",
        "const", "while", "false", "return", "typeof", "function", "undefined"};
    for (auto r : kReserved) {
        if (r == name) return false;
    }
    return true;
}

}  // namespace quorvant_js::xfa::globals
