#pragma once
// Batch actions as the window keeps them: the stored form of the user's actions, and a run of
// one action over files read from disk into a folder, on a thread of its own with one engine
// session per file, reporting through a progress record the window polls.

#include "quorvant_core/result.hpp"
#include "quorvant_engine/actions.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::workflows::actions_ui {

using quorvant_engine::actions::Action;
using quorvant_engine::actions::Step;

// The user actions stored under "actions": none unless it is an array; an element counts only
// when it is an object with a string "name" and an array "steps"; a step only when it is an
// array whose first element is a known id, exactly; its text is the second element when that
// is a string (and the kind carries one). Names are kept as stored.
std::vector<Action> decode(const nlohmann::json& actions);

// A step's English label ("Set document title"), as messages and the wizard show it.
std::string_view label(const Step& step);

// Shared between the window and the run's thread; `outcome` is the final message once the run
// has ended, `done` the files finished with, `total` the files of the run.
struct RunProgress {
    std::mutex mutex;
    std::optional<std::string> outcome;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

using InputFiles = std::vector<std::pair<std::string, quorvant_engine::doc_state::Bytes>>;

// Everything a run owns from start to end.
struct RunInput {
    Action action;
    InputFiles files;  // (file name, whole file) in the order chosen
    std::filesystem::path folder;
    bool javascript_off = false;  // the window's switch, copied into each file's session
    i18n::Lang lang{};            // the interface language when the run started
};

// The whole run on the calling thread: every file in turn, then the final message, which it
// stores in `progress` (and returns). Nothing escapes it: a failure inside a file becomes that
// file's message, one outside them the message "{action}: the action stopped: {e}".
std::string run(const RunInput& input, RunProgress& progress);

// Makes `folder`, with the folders above it, when nothing is there yet: a folder picker answers
// a path the user typed as it was typed, and a new folder is what that asks for. Whatever is
// there already (a folder, a file, a link) is left as it is. The error is the system's text.
quorvant_core::Result<void, std::string> make_folder(const std::filesystem::path& folder);

// The result's path for `name` in `folder` (made first when it is not there yet), written with
// `bytes` under the first free name ("a.pdf", "a (2).pdf" … "a (10000).pdf"); a name taken at
// the moment of writing counts as taken. The error is the system's text.
quorvant_core::Result<std::filesystem::path, std::string> write_result(
    const std::filesystem::path& folder, std::string_view name,
    std::span<const std::uint8_t> bytes);

// The candidate names for `name`, in order, before any is tested: `name`, then
// "{stem} ({n}).{ext}" (no dot without an extension); none for an empty name, "." or "..".
std::optional<std::string> candidate(std::string_view name, std::uint32_t n);

// For tests: called on the run's thread before each file (with its index) and right before a
// result is written to a free-looking name (with that path). Empty in the program.
struct RunHooks {
    std::function<void(std::size_t)> before_file;
    std::function<void(const std::filesystem::path&)> before_write;
};
RunHooks& run_hooks();

}  // namespace quorvant_ui::workflows::actions_ui
