// `qv-bench formcalc [--data XML] SCRIPT...`: runs each FormCalc script (or, with no script
// given, each line of standard input) in a minimal form and prints one line per script: its
// value with its kind ("number 3", "text Tony Blue", "null", "error <message>"). With --data the
// form holds a field for every leaf element of the data (a file, or the XML text itself), and a
// subform for every element that holds others, so scripts can read them by name.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench.hpp"

#ifdef QV_HAVE_QUORVANT_JS
#include "quorvant_js/formcalc/interp.hpp"
#include "quorvant_js/formcalc/parser.hpp"
#include "quorvant_js/formcalc/value.hpp"
#include "quorvant_js/xfa/host.hpp"
#include "quorvant_platform/xml.hpp"

namespace qv_bench {
namespace cmd_formcalc {
namespace {

namespace fc = quorvant_js::formcalc;
namespace model = quorvant_js::xfa::model;
namespace xml = quorvant_platform::xml;

// Scripts may loop, but never for long.
constexpr std::uint64_t kLoops = 1'000'000;
constexpr std::uint64_t kRecursion = 64;
constexpr auto kTime = std::chrono::seconds(5);
constexpr std::size_t kMaxDataBytes = 64u << 20;

model::XfaNode form_node(std::string name, std::string som, model::NodeKind kind) {
    model::XfaNode n;
    n.name = std::move(name);
    n.som = std::move(som);
    n.kind = static_cast<std::uint8_t>(kind);
    return n;
}

// The form node of data element `e`, its children numbered among same-named siblings.
model::XfaNode from_data(const xml::Tree& tree, xml::Index e, const std::string& som,
                         std::size_t depth) {
    const auto kids = tree.elements(e);
    if (kids.empty() || depth >= 60) {
        model::XfaNode field = form_node(std::string(tree.name(e)), som, model::NodeKind::field);
        field.value = tree.all_text(e);
        field.numeric = fc::value::is_numeric_text(field.value);
        return field;
    }
    model::XfaNode sub = form_node(std::string(tree.name(e)), som, model::NodeKind::subform);
    for (const xml::Index k : kids) {
        const std::string name(tree.name(k));
        std::uint32_t index = 0;
        for (const auto& sibling : sub.children) index += sibling.name == name ? 1 : 0;
        auto child = from_data(tree, k, som + "." + name + "[" + std::to_string(index) + "]",
                               depth + 1);
        child.index = index;
        sub.children.push_back(std::move(child));
    }
    return sub;
}

// The form: "form1", or the data's top element (inside xfa:datasets and xfa:data when present).
std::optional<std::string> make_form(const Args& args, model::XfaNode& form) {
    form = form_node("form1", "form1", model::NodeKind::subform);
    const auto data = args.get("--data");
    if (!data) return std::nullopt;
    std::string text = *data;
    if (text.find('<') == std::string::npos) {
        std::ifstream in(text, std::ios::binary);
        if (!in) return "cannot read " + text;
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (text.size() > kMaxDataBytes) return "the data is larger than 64 MiB";
    }
    auto tree = xml::parse(text, xml::Limits{});
    if (!tree) return "the data is not XML: " + tree.error();
    xml::Index top = tree->root();
    for (int unwrap = 0; unwrap < 2; ++unwrap) {
        const auto name = tree->name(top);
        if (name != "datasets" && name != "data") break;
        const auto kids = tree->elements(top);
        if (kids.empty()) break;
        top = kids.front();
    }
    const std::string name(tree->name(top));
    form = from_data(*tree, top, name, 0);
    if (form.kind != static_cast<std::uint8_t>(model::NodeKind::subform)) {
        model::XfaNode root = form_node(name, name, model::NodeKind::subform);
        form.som = name + "." + form.name;
        root.children.push_back(std::move(form));
        form = std::move(root);
    }
    return std::nullopt;
}

std::string one_line(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// The value of one script with its kind.
std::string evaluate(const model::XfaNode& form, const std::string& script) {
    auto tree = fc::parser::parse(script);
    if (!tree) return "error " + one_line(tree.error());
    quorvant_js::xfa::host::XHost host(form, form.som, {});
    fc::Interp in(host, {}, kLoops, kRecursion, kTime);
    auto ran = in.block(*tree);
    if (!ran) return "error " + one_line(ran.error());
    const fc::Val d = in.deref(ran->last);
    switch (d.kind()) {
    case fc::Val::Kind::Null: return "null";
    case fc::Val::Kind::Num: return "number " + fc::value::num_text(d.num());
    case fc::Val::Kind::Str: return "text " + one_line(d.text().str());
    default: return "object";
    }
}

int formcalc(const Args& args) {
    model::XfaNode form;
    if (auto bad = make_form(args, form)) {
        std::fprintf(stderr, "qv-bench formcalc: %s\n", bad->c_str());
        return 2;
    }
    std::vector<std::string> scripts = args.files;
    if (scripts.empty()) {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            scripts.push_back(line);
        }
    }
    for (const auto& s : scripts) std::printf("%s\n", evaluate(form, s).c_str());
    return 0;
}

const Registrar kFormCalc{{.name = "formcalc",
                           .usage = "[--data XML] SCRIPT...",
                           .valued_options = {"--data"},
                           .run_whole = formcalc,
                           .data_on_stdout = true}};

}  // namespace
}  // namespace cmd_formcalc
}  // namespace qv_bench
#endif
