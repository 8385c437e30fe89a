#pragma once
// Environment variables set or removed for the length of a scope, restored afterwards. Only for
// the test's own thread: the variables are the process's.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_testkit {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    ScopedEnv& set(const std::string& name, const std::string& value);
    ScopedEnv& unset(const std::string& name);
    // `dir` in front of the search path.
    ScopedEnv& prepend_path(const std::string& dir);

private:
    void remember(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Writes an executable shell script `name` into `dir` ("#!/bin/sh" and `body`), for stub
// commands placed first on the search path.
std::string write_script(const std::string& dir, const std::string& name, const std::string& body);

}  // namespace quorvant_testkit
