/*
 * Starts a command by copying its program, arguments and merged environment into the shared
 * helper's Spawn description.
 */
#include "child.hpp"

#include <unistd.h>

#include <string_view>
#include <vector>

namespace morvo_print::child {

namespace {

// The inherited environment with the command's additions set over it.
std::vector<std::string> environment(const Command& command) {
    // Additions replace inherited entries instead of following them, since a name present twice
    // leaves it to the program which value it sees. With LC_ALL=C added, an inherited LC_ALL=de_DE
    // is dropped.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : command.env)
            replaced = replaced || k == name;
        if (!replaced) env.emplace_back(entry);
    }
    // Only the last addition of a name is kept: {A,1}, {B,2}, {A,3} gives B=2, then A=3.
    for (std::size_t i = 0; i < command.env.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < command.env.size(); ++j) {
            later = later || command.env[j].first == command.env[i].first;
        }
        if (!later) env.push_back(command.env[i].first + "=" + command.env[i].second);
    }
    return env;
}

} // namespace

quorvant_core::Result<Child, std::string> spawn(const Command& command, Stdio in, Stdio out,
                                                Stdio err) {
    quorvant_platform::child::Spawn spec;
    // By convention argv[0] is the program itself, so the arguments start at argv[1].
    spec.argv.push_back(command.program);
    spec.argv.insert(spec.argv.end(), command.args.begin(), command.args.end());
    spec.env = environment(command);
    spec.search_path = true;
    spec.in = in;
    spec.out = out;
    spec.err = err;
    return quorvant_platform::child::spawn(spec);
}

} // namespace morvo_print::child
