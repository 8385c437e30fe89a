// The wheel over the pages of the application's window: one notch down scrolls the column by
// one line of 40 points, one notch up brings it back.

#include "app_fixture.hpp"

namespace wheel_notch_test {

namespace {

using namespace app_test;

TEST(WheelNotch, OneNotchScrollsTheColumnFortyPoints) {
    Fixture f;
    f.open("twenty.pdf", 20);
    f.settle();
    auto& v = f.app->docs.front();
    const double top = v.last_offset_y;
    f.h->move_to({500, 400});
    f.step();
    f.h->wheel({0, -1});
    for (int i = 0; i < 10; ++i) f.step();
    EXPECT_DOUBLE_EQ(v.last_offset_y, top + 40);
    f.h->wheel({0, 1});
    for (int i = 0; i < 10; ++i) f.step();
    EXPECT_DOUBLE_EQ(v.last_offset_y, top);
}

}  // namespace

}  // namespace wheel_notch_test
