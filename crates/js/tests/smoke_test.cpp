/*
 * Evaluates one addition end to end, a quick sign that scripts run at all.
 */
#include <gtest/gtest.h>

#include "host_fixture.hpp"

namespace quorvant_js {
namespace {

using testing::run_script;
using testing::value_of;

TEST(RunSmoke, OnePlusOne) {
    auto o = run_script("1 + 1");
    EXPECT_EQ(value_of(o), "2");
}

}  // namespace
}  // namespace quorvant_js
