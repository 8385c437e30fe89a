#pragma once
// Runs scripts on the real host with the engine's limits, for the host's tests.

#include <cstdlib>
#include <string>
#include <vector>

#include "quorvant_js/model.hpp"
#include "quorvant_js/run.hpp"

namespace quorvant_js::testing {

// Date uses local time: the tests pin the zone.
inline void pin_zone() {
    ::setenv("TZ", "UTC", 1);
}

inline model::FieldState field(std::string name, std::uint8_t kind = 0,
                               std::vector<std::string> value = {}) {
    model::FieldState f;
    f.name = std::move(name);
    f.kind = kind;
    f.value = std::move(value);
    return f;
}

inline model::DocInfo doc(std::uint64_t pages = 10) {
    model::DocInfo d;
    d.file_name = "form.pdf";
    d.page_count = pages;
    return d;
}

inline model::Event console_event() {
    model::Event e;
    e.name = "Console";
    e.type = "Console";
    return e;
}

struct Case {
    std::vector<model::FieldState> fields;
    model::DocInfo doc = testing::doc();
    model::Event event = console_event();
    std::vector<std::string> doc_scripts;
    Limits limits{};
};

inline model::Outcome run_script(const std::string& script, const Case& c = {}) {
    pin_zone();
    return run(script, c.event, c.doc, c.fields, c.doc_scripts, c.limits);
}

// The completion value's text, or "error: " and the error's text.
inline std::string value_of(const model::Outcome& o) {
    if (o.error) return "error: " + *o.error;
    return o.result ? *o.result : std::string("(none)");
}

}  // namespace quorvant_js::testing
