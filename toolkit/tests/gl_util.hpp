#pragma once
// Runs a real window through the shell and returns its screenshot; shared by the offscreen and
// the X11 tests.

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace gltest {

namespace qt = quorvant_toolkit;

struct Captured {
    qt::Screenshot shot;
    bool on_main_thread = true;
    qt::RendererInfo renderer;
};

// SDL unloads the GL libraries at exit and Mesa's driver leaves a few blocks behind that the
// leak checker can no longer attribute: keep them loaded for the life of the test process.
inline void pin_gl_libraries() {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libGL.so.1",
                            "libGLX.so.0", "libGLdispatch.so.0", "libglapi.so.0",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        ::dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

// The same for whatever the window's GL stack loaded beyond that list: which driver and helper
// libraries Mesa picks depends on the machine (its devices, its processor), and one unloaded at
// exit takes the attribution of its leftover blocks with it. Called while the window is up.
inline void pin_loaded_libraries() {
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            }
            return 0;
        },
        &names);
    // Opened outside the walk, which holds the loader's list lock.
    for (const auto& n : names) ::dlopen(n.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Draws `draw` each pass; in pass `shot_pass` (the third unless told) asks for a screenshot,
// then exits once it came.
class ShotApp : public qt::App {
public:
    ShotApp(qt::CreationContext& cc, std::function<void(qt::Ui&)> draw, Captured& out,
            int shot_pass = 3)
        : draw_(std::move(draw)), out_(out), main_(std::this_thread::get_id()),
          shot_pass_(shot_pass) {
        out_.renderer = cc.renderer;
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
        cc.ctx.style_mut().animation_time = 0;
    }
    void ui(qt::Ui& ui) override {
        if (passes_ == 0) pin_loaded_libraries();
        draw_(ui);
        ++passes_;
        if (passes_ == shot_pass_) {
            ui.ctx().send_command(qt::WindowCommand::screenshot([this](qt::Screenshot s) {
                std::lock_guard lock(m_);
                out_.shot = std::move(s);
                out_.on_main_thread = std::this_thread::get_id() == main_;
                got_ = true;
            }));
        }
        bool got;
        {
            std::lock_guard lock(m_);
            got = got_;
        }
        if (got || passes_ > 500) ui.ctx().send_command(qt::WindowCommand::exit());
        else ui.ctx().request_repaint_after(std::chrono::milliseconds(passes_ < shot_pass_ ? 0 : 5));
    }

private:
    std::function<void(qt::Ui&)> draw_;
    Captured& out_;
    std::thread::id main_;
    int shot_pass_;
    int passes_ = 0;
    std::mutex m_;
    bool got_ = false;
};

// `setup` runs once with the context (to make textures) and returns the drawing function.
inline quorvant_core::Result<Captured, qt::RunError> capture(
    qt::WindowOptions options,
    std::function<std::function<void(qt::Ui&)>(qt::Context&)> setup, int shot_pass = 3) {
    pin_gl_libraries();
    Captured out;
    auto r = qt::run(std::move(options), [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        return std::make_unique<ShotApp>(cc, setup(cc.ctx), out, shot_pass);
    });
    if (!r) return std::unexpected(r.error());
    return out;
}

struct Diff {
    double within = 0;  // fraction of pixels within the tolerance on every channel
    int worst = 0;
};

inline Diff compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance) {
    Diff d;
    if (a.size() != b.size() || a.empty()) return d;
    std::size_t ok = 0, n = a.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            worst = std::max(worst, std::abs(int(a[i * 4 + static_cast<std::size_t>(c)]) - int(b[i * 4 + static_cast<std::size_t>(c)])));
        }
        d.worst = std::max(d.worst, worst);
        if (worst <= tolerance) ++ok;
    }
    d.within = static_cast<double>(ok) / static_cast<double>(n);
    return d;
}

// The straight RGBA of a PNG file (the committed references are opaque).
inline std::optional<std::vector<std::uint8_t>> read_png_rgba(const std::string& path, int& w, int& h) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    auto img = qt::decode_png(bytes);
    if (!img) return std::nullopt;
    w = img->width;
    h = img->height;
    return *img->rgba;  // opaque: premultiplied equals straight
}

}  // namespace gltest
