// Parses and runs arbitrary bytes as a FormCalc script against a small live form (fields, a
// repeated row set, a subform), with 1,000 loop passes and a 100 ms deadline: every run ends
// with a value or one of the interpreter's and built-ins' texts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorvant_js/formcalc/interp.hpp"
#include "quorvant_js/formcalc/parser.hpp"
#include "quorvant_js/xfa/host.hpp"

namespace {

bool has_word(std::string_view text, std::string_view word) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.find(word) != std::string::npos;
}

bool known(std::string_view e) {
    using namespace quorvant_js::formcalc;
    if (is_limit(e)) return true;
    for (std::string_view t : {"division by zero", "bad for loop bounds", "cannot assign to that",
                               "not a function", "Pmt needs a positive number of periods",
                               "Rate needs positive arguments", "Term needs positive arguments",
                               "CTerm needs positive arguments", "Apr needs positive arguments"}) {
        if (e == t) return true;
    }
    for (std::string_view p : {"unknown name ", "unknown function ", "no object to call ",
                               "no object to take ", "unknown instance manager _"}) {
        if (e.rfind(p, 0) == 0) return true;
    }
    // A built-in called with too few or too many arguments, and a financial function asked
    // for more periods than it computes.
    if (e.find(" takes ") != std::string_view::npos && e.find(" argument") != std::string_view::npos)
        return true;
    return e.find(": too many periods") != std::string_view::npos ||
           e.find(" has no method ") != std::string_view::npos ||
           e.find(" has no property ") != std::string_view::npos ||
           e.find(" is not a field") != std::string_view::npos ||
           e.find(" to assign to") != std::string_view::npos ||
           e.find(": network access is not available to form scripts") != std::string_view::npos;
}

quorvant_js::xfa::model::XfaNode field(std::string name, std::string som, std::string value) {
    quorvant_js::xfa::model::XfaNode n;
    n.name = std::move(name);
    n.som = std::move(som);
    n.value = std::move(value);
    n.numeric = true;
    n.kind = static_cast<std::uint8_t>(quorvant_js::xfa::model::NodeKind::field);
    return n;
}

quorvant_js::xfa::model::XfaNode live_form() {
    using quorvant_js::xfa::model::XfaNode;
    XfaNode root;
    root.name = "form1";
    root.som = "form1";
    root.children.push_back(field("Number1", "form1.Number1", "1"));
    root.children.push_back(field("Number2", "form1.Number2", ""));
    for (int i = 0; i < 3; ++i) {
        XfaNode row;
        row.name = "items";
        row.som = "form1.items[" + std::to_string(i) + "]";
        row.index = static_cast<std::uint32_t>(i);
        row.repeatable = true;
        row.children.push_back(field("amount", row.som + ".amount", std::to_string(i)));
        root.children.push_back(std::move(row));
    }
    XfaNode sub;
    sub.name = "sub";
    sub.som = "form1.sub";
    root.children.push_back(std::move(sub));
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvant_js;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tree = formcalc::parser::parse(text);
    if (!tree) return 0;
    xfa::host::XHost host(live_form(), "form1.items[1].amount", {"title", 0, 1});
    formcalc::Interp in(host, {}, 1'000, 64, std::chrono::milliseconds(100));
    auto r = in.block(*tree);
    if (!r) {
        // A thrown text may say anything; every other failure is one of the known texts.
        // Eval passes the parser's texts on.
        if (!has_word(text, "throw") && !has_word(text, "eval") && !known(r.error()))
            std::abort();
        return 0;
    }
    (void)in.to_str(r->last);
    (void)in.cost(r->last);
    return 0;
}
