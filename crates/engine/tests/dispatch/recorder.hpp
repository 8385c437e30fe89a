#pragma once
// What the hand-written service fakes of these tests share: the calls they saw, one text each
// ("name arg arg …"), and the failure the next operation answers with.

#include <string>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

namespace dispatch_test {

struct Recorder {
    std::vector<std::string> calls;
    // Non-empty: every edit operation fails with this message.
    std::string fail;

    template <class... A>
    void note(std::string_view name, const A&... args) {
        std::string line(name);
        ((line += " " + fmt::format("{}", args)), ...);
        calls.push_back(std::move(line));
    }
};

}  // namespace dispatch_test
