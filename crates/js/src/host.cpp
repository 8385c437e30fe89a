/*
 * Collects what a script run asks for and changes: requests, messages, console lines and field
 * writes. The three kinds of output have separate count limits but share one byte total, so a
 * flood of messages can also shut out later requests. Field writes go to a private copy of the
 * list, and the changed indexes tell run_here which fields to report.
 */
#include "quorvant_js/host.hpp"

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "quorvant_js/xfa/model.hpp"

namespace quorvant_js {

namespace model {

Event Event::field(std::string name, std::string target, std::string value) {
    Event e;
    e.name = std::move(name);
    e.type = "Field";
    e.value = std::move(value);
    // Only the name is stored; push_event looks it up in the field list and gives the script a
    // null target when no field has it.
    e.target_name = std::move(target);
    e.will_commit = true;
    return e;
}

}  // namespace model

namespace host {

namespace {

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    // The test subtracts instead of adding, so it cannot wrap around itself.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Clips the request's texts and gives its cost in bytes.
std::uint64_t clip_and_cost(model::Request& r) {
    return std::visit(
        [](auto& v) -> std::uint64_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, model::LaunchUrl> || std::is_same_v<T, model::SubmitForm>) {
                v.url = xfa::model::clip(v.url);
                return v.url.size();
            } else if constexpr (std::is_same_v<T, model::SetFocus>) {
                v.name = xfa::model::clip(v.name);
                return v.name.size();
            } else if constexpr (std::is_same_v<T, model::ResetForm>) {
                std::uint64_t cost = 0;
                for (auto& name : v.names) {
                    name = xfa::model::clip(name);
                    // The flat 24 per name makes even empty names cost something: three names of
                    // 10 bytes cost 102.
                    cost = add_saturating(cost, add_saturating(name.size(), 24));
                }
                return cost;
            } else {
                // Other requests cost no bytes but still count towards kMaxRequests.
                return 0;
            }
        },
        r);
}

}  // namespace

Host::Host(model::DocInfo doc_info, model::SharedFields field_list)
    : doc(std::move(doc_info)), fields(std::move(field_list)) {
    // A null list becomes an empty one, so later code can dereference the pointer without a test.
    if (!fields) fields = std::make_shared<const std::vector<model::FieldState>>();
}

void Host::request(model::Request r) {
    // Clipping comes first, so the request is charged for the text it will really keep.
    std::uint64_t cost = clip_and_cost(r);
    if (requests.size() >= kMaxRequests || !fits(cost)) return drop();
    total += cost;
    requests.push_back(std::move(r));
}

void Host::message(std::string text) {
    if (messages.size() >= kMaxMessages || !fits(text.size())) return drop();
    total += text.size();
    messages.push_back(std::move(text));
}

void Host::console_line(std::string text) {
    if (console.size() >= kMaxConsoleLines || !fits(text.size())) return drop();
    total += text.size();
    console.push_back(std::move(text));
}

Borrowed::Borrowed(Host& host) : host_(host) {
    // A second borrow means a native function ran script code while holding the first.
    if (host_.borrowed_) throw std::logic_error("the script host is borrowed twice");
    // Set only after the check: a refused borrow leaves the flag as the first borrower set it.
    host_.borrowed_ = true;
}

model::FieldState& Host::write(std::size_t index) {
    if (!own_) {
        // The run's own copy: the engine's list is never written.
        own_ = std::make_shared<std::vector<model::FieldState>>(*fields);
        // Reads go through this pointer too, so the script sees its own writes from here on.
        fields = own_;
    }
    changed.insert(index);
    // An index past the end throws here, after it was recorded; run_here skips such indexes.
    return own_->at(index);
}

}  // namespace host
}  // namespace quorvant_js
