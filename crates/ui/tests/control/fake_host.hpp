/*
 * Stands in for the application behind the control channel: each override appends one line to
 * `calls` and then returns a canned answer. Tests steer it through the public fields and read back
 * what was asked with `count`. Nothing is carried out, so `set` or `open` changes no state beyond
 * the record.
 */
#pragma once
// A host for the control channel's tests: fixed epochs the test may change, and a record of
// every operation the channel asked of it.

#include "quorvant_ui/control/host.hpp"

#include "quorvant_core/json.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvant_test {

class RecordingHost final : public quorvant_ui::control::Host {
public:
    std::uint64_t input = 0;
    std::uint64_t capture = 0;
    bool fail_cancel = false;  // cancel_pointer_gestures throws, as a broken host might
    // Mutable because the const queries, such as the epochs and `state`, record themselves too.
    mutable std::vector<std::string> calls;

    std::uint64_t input_epoch() const override {
        calls.push_back("input_epoch");
        return input;
    }
    std::uint64_t capture_epoch() const override {
        calls.push_back("capture_epoch");
        return capture;
    }
    void cancel_pointer_gestures() override {
        // Recorded before the throw, so a failing cancel still counts as asked for.
        calls.push_back("cancel_pointer_gestures");
        if (fail_cancel) throw std::runtime_error("gesture state broken");
    }
    quorvant_ui::control::Answer set(std::string_view key, std::string_view value) override {
        calls.push_back("set " + std::string(key) + " " + std::string(value));
        return nlohmann::json{{"set", key}, {"value", value}};
    }
    quorvant_ui::control::Answer open(std::string_view path) override {
        calls.push_back("open " + std::string(path));
        return nlohmann::json{{"path", path}};
    }
    bool quit(quorvant_toolkit::Context&) override {
        calls.push_back("quit");
        return true;
    }
    nlohmann::json state() const override {
        calls.push_back("state");
        return nlohmann::json::object();
    }
    quorvant_ui::control::Answer command(std::string_view id) override {
        calls.push_back("command " + std::string(id));
        return nlohmann::json(true);
    }
    nlohmann::json commands() const override {
        calls.push_back("commands");
        return nlohmann::json::array();
    }

    quorvant_ui::control::Answer panel_command(bool reset, const nlohmann::json& params) override {
        // A reset leaves the bare text "dock.reset" and ignores `params`. Otherwise the compact
        // JSON follows "panel ", with its keys in alphabetical order, as nlohmann's default object
        // sorts them.
        calls.push_back(std::string(reset ? "dock.reset" : "panel ") + (reset ? "" : params.dump()));
        return nlohmann::json{{"side_panels", reset ? "reset" : "changed"}};
    }

    // How many times the operation was asked for.
    std::size_t count(std::string_view call) const {
        // Compares whole entries: "set" does not match "set zoom 150".
        std::size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

}  // namespace quorvant_test
