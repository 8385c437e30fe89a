#pragma once
// The Runner's state, shared by the batch (runner.cpp) and the effects (effects.cpp).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_js/xfa_session.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/script.hpp"

namespace quorvant_engine::xfa {

// A data path as a map key: each step's name and index, separated by bytes no name holds.
std::string path_key(const quorvant_xfa::data::DataPath& path);

struct Runner::State {
    State(Doc& d, const quorvant_xfa::Template& t, XfaCtx& c) : doc(d), tmpl(t), ctx(c) {}

    Doc& doc;
    const quorvant_xfa::Template& tmpl;
    XfaCtx& ctx;
    std::optional<quorvant_xfa::script::LiveForm> form;
    std::unique_ptr<quorvant_js::xfa_session::XfaSession> session;
    std::optional<quorvant_xfa::data::DataNode> data;
    quorvant_xfa::script::Overrides overrides;
    std::vector<quorvant_xfa::data::DataOp> data_ops;
    std::map<std::string, std::vector<std::string>> value_changes;
    std::optional<std::map<std::string, std::string>> som_names;
    std::map<std::string, std::vector<std::string>> path_fields;  // by `path_key`
    std::optional<std::map<std::string, FieldInfo>> field_cache;
    std::uint64_t budget_ms = 0;
    std::chrono::steady_clock::time_point started_at;
    std::uint64_t runs = 0;
    std::uint64_t skipped = 0;
    std::uint64_t relayouts = 0;
    std::optional<quorvant_xfa::Report> last_layout;
    std::uint64_t left_out = 0;
    Changes changes;
    bool relayout_pending = false;
    bool crowded_noted = false;
    bool overrides_dirty = false;

    quorvant_js::JsOutput& out() { return *ctx.output; }
    std::uint32_t factor() const { return ctx.time_factor == 0 ? 1 : ctx.time_factor; }
    // The output lists within their limits; what does not fit is counted in `left_out`.
    void console_line(std::string line);
    void error_line(std::string line);
    void message(std::string text);
    void ensure_data();
};

}  // namespace quorvant_engine::xfa
