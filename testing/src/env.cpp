/*
 * Changes process environment variables through an object that first notes their old state and
 * puts it back on destruction, and writes stub scripts. Each change goes through remember() before
 * touching the variable. Prepending to the search path is just a set() of a longer value, so it is
 * undone the same way.
 */
#include "quorvant_testkit/env.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "quorvant_testkit/tool.hpp"

namespace quorvant_testkit {

void ScopedEnv::remember(const std::string& name) {
    const bool known = std::any_of(saved_.begin(), saved_.end(),
                                   [&](const auto& s) { return s.first == name; });
    // Only the first state is kept: a second set() of a name must not overwrite the original with
    // the test's own value.
    if (known) return;
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
    return *this;
}

ScopedEnv& ScopedEnv::prepend_path(const std::string& dir) {
    const char* old = std::getenv("PATH");
    // An empty PATH gets no colon, since an empty entry would mean the current folder.
    return set("PATH", old && *old ? dir + ":" + old : dir);
}

ScopedEnv::~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

std::string write_script(const std::string& dir, const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace quorvant_testkit
