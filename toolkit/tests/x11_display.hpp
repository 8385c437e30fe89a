#pragma once
// Points a real-window test at the virtual X server its CTest fixture started. Outside CI a
// missing server skips the test; under CI it fails, since the fixture should have started one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

inline bool use_x11_display() {
    const char* state = std::getenv("QV_XVFB_STATE");
    std::string display;
    if (state) std::ifstream(state) >> display;
    if (display.empty() || display == "skip") {
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") {
            ADD_FAILURE() << "no virtual X server: the Xvfb fixture did not run";
        }
        return false;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}
