#include "quorvant_engine/xfa_runner.hpp"

#include "quorvant_xfa/script.hpp"

namespace quorvant_engine::xfa {

namespace {
std::unexpected<std::string> not_built() { return std::unexpected(std::string("not built yet")); }
}  // namespace

struct Runner::State {
    quorvant_xfa::script::LiveForm form;
    std::map<std::string, std::string> som_names;
    std::map<std::string, FieldInfo> field_cache;
    Changes changes;
};

Runner::Runner(Doc&, const quorvant_xfa::Template&, XfaCtx&, std::uint64_t)
    : s_(std::make_unique<State>()) {}
Runner::~Runner() = default;
Runner::Runner(Runner&&) noexcept = default;

quorvant_core::Result<std::optional<XfaOutcome>, std::string> Runner::run(const ScriptEvent&,
                                                                         std::string_view) {
    return not_built();
}
std::vector<ScriptEvent> Runner::events_of(std::string_view, std::string_view) { return {}; }
quorvant_core::Result<void, std::string> Runner::calculates() { return not_built(); }
const quorvant_xfa::script::LiveForm& Runner::live() { return s_->form; }
quorvant_core::Result<Changes, std::string> Runner::finish() && { return not_built(); }
void Runner::restart_budget(std::uint64_t) {}
quorvant_core::Result<void, std::string> Runner::apply(const XfaEvent&,
                                                       std::span<const XfaEffect>) {
    return not_built();
}
quorvant_core::Result<void, std::string> Runner::set_value(std::string_view, std::string_view) {
    return not_built();
}
quorvant_core::Result<void, std::string> Runner::set_override(bool, std::string_view,
                                                              std::string_view) {
    return not_built();
}
quorvant_core::Result<void, std::string> Runner::reset(std::span<const std::string>) {
    return not_built();
}
void Runner::data_op(quorvant_xfa::data::DataOp) {}
quorvant_core::Result<void, std::string> Runner::flush() { return not_built(); }
quorvant_core::Result<void, std::string> Runner::relayout() { return not_built(); }
void Runner::console(std::span<const std::string>) {}
const std::map<std::string, std::string>& Runner::by_som() { return s_->som_names; }
const std::map<std::string, FieldInfo>& Runner::fields() { return s_->field_cache; }
std::uint64_t Runner::runs() const { return 0; }
std::uint64_t Runner::skipped() const { return 0; }
std::uint64_t Runner::relayouts() const { return 0; }
std::uint64_t Runner::left_out() const { return 0; }
bool Runner::relayout_pending() const { return false; }
const Changes& Runner::changes() const { return s_->changes; }

quorvant_core::Result<void, std::string> on_event(Doc&, const quorvant_xfa::Template&,
                                                  std::string_view, std::string_view, XfaCtx&) {
    return not_built();
}
std::shared_ptr<const quorvant_xfa::Template> scripted_template(const Doc&) { return nullptr; }
std::string Changes::describe() const { return {}; }
std::map<std::string, FieldInfo> field_infos(std::span<const quorvant_forms::Field>) {
    return {};
}
XfaNode to_js(const quorvant_xfa::script::FormNode&) { return {}; }
std::optional<InstanceSplit> split_instance(const quorvant_xfa::Template&, std::string_view) {
    return std::nullopt;
}
std::string plain_som(std::string_view) { return {}; }
bool reset_matches(std::string_view, std::string_view) { return false; }
const quorvant_xfa::script::FormNode* find_container(const quorvant_xfa::script::FormNode&,
                                                     std::string_view, std::size_t) {
    return nullptr;
}

}  // namespace quorvant_engine::xfa
