// qv-first-page: the measuring half of bench/compare-first-page.sh, on the X display in DISPLAY.
//
//   qv-first-page watch [--timeout S] [--stable S] -- PROGRAM ARGS...
//     Starts the program and takes screenshots of the whole screen until the picture has not
//     changed for --stable seconds (2); that last picture is the page as the program shows it.
//     Prints first_ms, the time from the start of the process to the first screenshot from which
//     on every screenshot shows that picture (a grid of 80 × 50 cells whose mean brightness is
//     within 6 of it), then ends the program. With --changes, first prints each screenshot that
//     differs from the one before it: its time and how many cells changed.
//   qv-first-page gl
//     What a window with an OpenGL context costs alone on this display's driver: SDL's video
//     start, the window, the context, and the first cleared frame on screen.

#include <SDL.h>
#include <SDL_opengl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCols = 80, kRows = 50, kTolerance = 6;

using Thumb = std::array<std::uint8_t, kCols * kRows>;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The mean brightness of each cell of the screen.
bool shoot(Display* d, Thumb& out) {
    const Window root = XDefaultRootWindow(d);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, root, &a)) return false;
    XImage* img = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), ~0UL, ZPixmap);
    if (!img) return false;
    std::vector<std::uint64_t> sum(out.size(), 0), count(out.size(), 0);
    for (int y = 0; y < a.height; y += 2) {
        const int row = y * kRows / a.height;
        for (int x = 0; x < a.width; x += 2) {
            const unsigned long p = XGetPixel(img, x, y);
            const unsigned long r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            const std::size_t cell = static_cast<std::size_t>(row * kCols + x * kCols / a.width);
            sum[cell] += (r * 3 + g * 6 + b) / 10;
            count[cell] += 1;
        }
    }
    XDestroyImage(img);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(count[i] ? sum[i] / count[i] : 0);
    return true;
}

int cells_changed(const Thumb& a, const Thumb& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::abs(int{a[i]} - int{b[i]}) > kTolerance) ++n;
    }
    return n;
}

bool same(const Thumb& a, const Thumb& b) { return cells_changed(a, b) == 0; }

double number(std::string_view s, double fallback) {
    double v = fallback;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

int watch(int argc, char** argv) {
    double timeout = 60, stable = 2;
    bool changes = false;
    int i = 2;
    for (; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--timeout" && i + 1 < argc) timeout = number(argv[++i], timeout);
        else if (a == "--stable" && i + 1 < argc) stable = number(argv[++i], stable);
        else if (a == "--changes") changes = true;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: qv-first-page watch [--timeout S] [--stable S] [--changes] -- PROGRAM ARGS...\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "qv-first-page: no X display\n");
        return 1;
    }
    Thumb blank{};
    (void)shoot(d, blank);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[i], argv + i);
        _exit(127);
    }
    std::vector<std::pair<double, Thumb>> shots;
    Clock::time_point last_change = start;
    bool ended = false;
    while (true) {
        Thumb t{};
        if (!shoot(d, t)) break;
        const auto now = Clock::now();
        if (shots.empty() || !same(shots.back().second, t)) last_change = now;
        shots.emplace_back(ms_between(start, now), t);
        if (!same(t, blank) && ms_between(last_change, now) >= stable * 1000) break;
        if (ms_between(start, now) >= timeout * 1000) break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) {
        kill(child, SIGTERM);
        int status = 0;
        for (int k = 0; k < 200 && waitpid(child, &status, WNOHANG) == 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    XCloseDisplay(d);
    if (ended || shots.empty() || same(shots.back().second, blank)) {
        std::printf("first_ms=? shots=%zu (the program %s)\n", shots.size(),
                    ended ? "ended early" : "showed nothing");
        return 1;
    }
    for (std::size_t k = 1; changes && k < shots.size(); ++k) {
        const int n = cells_changed(shots[k - 1].second, shots[k].second);
        if (n > 0) std::printf("change_ms=%.0f cells=%d\n", shots[k].first, n);
    }
    const Thumb& final_shot = shots.back().second;
    std::size_t first = shots.size() - 1;
    while (first > 0 && same(shots[first - 1].second, final_shot)) --first;
    std::printf("first_ms=%.0f shots=%zu\n", shots[first].first, shots.size());
    return 0;
}

int gl() {
    const auto t0 = Clock::now();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    const auto t1 = Clock::now();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* w = SDL_CreateWindow("qv-first-page gl", SDL_WINDOWPOS_UNDEFINED,
                                     SDL_WINDOWPOS_UNDEFINED, 1280, 800, SDL_WINDOW_OPENGL);
    if (!w) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return 1;
    }
    const auto t2 = Clock::now();
    SDL_GLContext c = SDL_GL_CreateContext(w);
    if (!c) {
        std::fprintf(stderr, "SDL_GL_CreateContext: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(w, c);
    const auto t3 = Clock::now();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(w);
    glFinish();
    const auto t4 = Clock::now();
    std::printf("sdl_init_ms=%.1f window_ms=%.1f context_ms=%.1f first_frame_ms=%.1f total_ms=%.1f "
                "renderer=%s\n",
                ms_between(t0, t1), ms_between(t1, t2), ms_between(t2, t3), ms_between(t3, t4),
                ms_between(t0, t4), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "watch") return watch(argc, argv);
    if (mode == "gl") return gl();
    std::fprintf(stderr, "usage: qv-first-page watch|gl ...\n");
    return 2;
}
