// The updater's test program never reaches the network: every test starts with ALL_PROXY naming
// a closed port on the loopback address, so that a stray connection fails at once, and with the
// desktop settings read from memory unless a test writes its own settings file.

#include "quorvant_core/log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace update_test {

namespace {

class Offline : public testing::Environment {
  public:
    void SetUp() override {
        ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        // The proxy choice is logged at info level; the tests read those lines.
        (void)quorvant_core::log::set_filter("warn,quorvant*=info,morvo_update*=info");
    }
};

[[maybe_unused]] testing::Environment* const kOffline =
    testing::AddGlobalTestEnvironment(new Offline);

} // namespace

} // namespace update_test
