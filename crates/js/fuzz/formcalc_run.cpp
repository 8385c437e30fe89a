// Parses and runs arbitrary bytes as a FormCalc script without a form, with 1,000 loop passes
// and a 100 ms deadline: every run ends with a value or one of the interpreter's texts.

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
                               "not a function"}) {
        if (e == t) return true;
    }
    for (std::string_view p : {"unknown name ", "unknown function ", "no object to call ",
                               "no object to take "}) {
        if (e.rfind(p, 0) == 0) return true;
    }
    return e.find(" has no method ") != std::string_view::npos ||
           e.find(" has no property ") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvant_js;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tree = formcalc::parser::parse(text);
    if (!tree) return 0;
    xfa::host::XHost host(xfa::model::XfaNode{}, "", {});
    formcalc::Interp in(host, {}, 1'000, 64, std::chrono::milliseconds(100));
    auto r = in.block(*tree);
    if (!r) {
        // A thrown text may say anything; every other failure is one of the known texts.
        if (!has_word(text, "throw") && !known(r.error())) std::abort();
        return 0;
    }
    (void)in.to_str(r->last);
    (void)in.cost(r->last);
    return 0;
}
