#pragma once
// The run proper, with a seam for tests that add their own natives to a run, and the policies
// that decide whether a run's scripts may compile code from strings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glue.hpp"
#include "quorvant_js/model.hpp"
#include "quorvant_js/run.hpp"

#include "duktape.h"

namespace quorvant_js::frame {

// The policy every document-script context is created with: no code from strings at all.
struct NoCodeFromStrings {
    static void check(duk_context* ctx, const duk::CodeRequest& request);
};

// The policy of contexts whose scripts may compile code from strings: short enough code that
// passes the same refusal scan as a whole script (`refuse`).
struct CheckedCodeFromStrings {
    // The most UTF-16 code units the parameter texts and the body may hold together.
    static constexpr std::size_t kMaxUnits = 262'144;

    static void check(duk_context* ctx, const duk::CodeRequest& request);

    // The scan a request's joined text is handed to; `check` passes `refuse`.
    using Scan = std::optional<std::string> (*)(std::string_view text);
    static void check_with(duk_context* ctx, const duk::CodeRequest& request, Scan scan);
};

// Called after the globals are installed, on the run's thread, with the global object on top.
using Install = void (*)(duk_context* ctx);

// A run whose context is created with `policy` and gets `extra` natives; the product runs
// document scripts only with the defaults.
model::Outcome run_shared_with(std::string_view script, const model::Event& event,
                               const model::DocInfo& doc, model::SharedFields fields,
                               const DocScripts& doc_scripts, Limits limits,
                               std::uint64_t instruction_budget, Install extra,
                               duk::CodeFromStrings policy = &NoCodeFromStrings::check);

}  // namespace quorvant_js::frame
