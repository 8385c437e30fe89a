/*
 * Checks the service interface from both sides: the default service really runs scripts and
 * refuses texts nested too deeply, and the fake returns an outcome prepared by the test. Callers
 * can therefore be tested against the interface without an interpreter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvant_js/service.hpp"
#include "quorvant_js/testing/fake.hpp"

#include "host_fixture.hpp"

namespace quorvant_js {

namespace service_test {

namespace {

TEST(Service, DefaultServiceRunsTheHost) {
    auto service = default_service();
    testing::pin_zone();
    std::vector<model::FieldState> fields{testing::field("a")};
    auto o = service->run("getNthFieldName(0) + numFields", testing::console_event(),
                          testing::doc(), fields, {}, Limits{}, kInstructionBudget);
    // The first field's name followed by the field count: "a" + 1.
    EXPECT_EQ(testing::value_of(o), "a1");
    auto shared = std::make_shared<const std::vector<model::FieldState>>(fields);
    auto s = service->run_shared("console.println('x')", testing::console_event(), testing::doc(),
                                 shared, {}, Limits{}, kInstructionBudget);
    EXPECT_EQ(s.console, std::vector<std::string>{"x"});
    EXPECT_EQ(service->refuse(std::string(65, '(')),
              "the script is nested too deeply to run safely");
    // No value means the text is not refused.
    EXPECT_EQ(service->refuse("1"), std::nullopt);
}

TEST(Service, FakeStandsInCannedOutcomes) {
    ::testing::NiceMock<testing::FakeService> fake;
    model::Outcome canned;
    canned.result = "canned";
    canned.requests = {model::Beep{}};
    // Only the script text is matched; the other arguments may be anything. The expectation covers
    // exactly one call.
    EXPECT_CALL(fake, run(::testing::Eq("go"), ::testing::_, ::testing::_, ::testing::_,
                          ::testing::_, ::testing::_, ::testing::_))
        .WillOnce(::testing::Return(canned));
    // Calling through the base reference goes the way real callers do.
    Service& service = fake;
    auto o = service.run("go", testing::console_event(), testing::doc(), {}, {}, Limits{},
                         kInstructionBudget);
    EXPECT_EQ(o.result, "canned");
    EXPECT_EQ(o.requests, std::vector<model::Request>{model::Beep{}});
}

}  // namespace

}  // namespace service_test

}  // namespace quorvant_js
