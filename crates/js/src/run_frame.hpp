#pragma once
// The run proper, with a seam for tests that add their own natives to a run.

#include <cstdint>
#include <string>
#include <vector>

#include "quorvant_js/model.hpp"
#include "quorvant_js/run.hpp"

#include "duktape.h"

namespace quorvant_js::frame {

// Called after the globals are installed, on the run's thread, with the global object on top.
using Install = void (*)(duk_context* ctx);

model::Outcome run_shared_with(std::string_view script, const model::Event& event,
                               const model::DocInfo& doc, model::SharedFields fields,
                               const std::vector<std::string>& doc_scripts, Limits limits,
                               std::uint64_t instruction_budget, Install extra);

// The hooks every document-script context is created with: no code from strings at all.
struct NoCodeFromStrings {
    static void check(duk_context* ctx, std::string_view params, std::string_view body,
                      bool direct_eval);
};

}  // namespace quorvant_js::frame
