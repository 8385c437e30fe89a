// `qv-bench camera [--runs N] FILE [PHOTO]`: the camera page operations of an open document.
// Corner proposal on page 1 of FILE; then the enhancement of page 1 of PHOTO (FILE when not
// given) inside the proposed corners (the page's box when none are found), in Colour at level
// 50, with the time of each step and the frame's share: the snapshot taken on the session's
// thread and the replacing batch applied there. Medians of N runs (5 by default).

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_ENGINE)
#include "quorvant_engine/camera_page.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"

namespace qv_bench {
namespace {

namespace camera = quorvant_engine::camera;

// Takes its own copy, so sorting leaves the caller's run order alone. An even count gives the
// upper of the two middle values, not their mean: 10, 20, 30, 40 yields 30. An empty list yields 0
// instead of an out-of-range index.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Returns 2 for bad arguments, 1 when a file can't be opened or an enhancement step fails, and 0
// once both result lines are printed.
int camera_bench(const Args& args) {
    if (args.files.empty() || args.files.size() > 2) {
        fmt::print(stderr, "usage: qv-bench camera [--runs N] FILE [PHOTO]\n");
        return 2;
    }
    int runs = 5;
    if (auto r = args.get("--runs")) {
        // The end check rejects trailing text such as "5x", which from_chars alone would accept as
        // 5. Requiring at least 1 guarantees that every list of times has an entry.
        const auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), runs);
        if (ec != std::errc() || end != r->data() + r->size() || runs < 1) {
            fmt::print(stderr, "--runs wants a positive whole number\n");
            return 2;
        }
    }
    quorvant_engine::Session session;
    // Reports failure only as nullopt; the callers print the error, as they know which argument it
    // was.
    const auto open = [&](const std::string& path) -> std::optional<quorvant_engine::doc_state::DocId> {
        auto bytes = read_file_bytes(path);
        if (!bytes) return std::nullopt;
        auto id = session.open(path, path, std::move(bytes), std::nullopt);
        if (!id) return std::nullopt;
        return *id;
    };
    const auto fixture = open(args.files[0]);
    if (!fixture) {
        fmt::print("camera error=cannot open {}\n", args.files[0]);
        return 1;
    }
    std::vector<double> detect;
    bool found = false;
    for (int i = 0; i < runs; ++i) {
        const double t = now_ms();
        found = camera::detect_camera_corners(session, *fixture, 0).has_value();
        detect.push_back(now_ms() - t);
    }
    fmt::print("camera detect_ms={:.1f} found={}\n", median(detect), found ? 1 : 0);

    // Without PHOTO the same document id is reused, so the file is not opened a second time.
    const auto photo = args.files.size() > 1 ? open(args.files[1]) : fixture;
    if (!photo) {
        fmt::print("camera error=cannot open {}\n", args.files[1]);
        return 1;
    }
    camera::UserCorners corners{};
    // One more detection, outside the timings: its corners stay fixed for all the runs below.
    if (auto c = camera::detect_camera_corners(session, *photo, 0)) {
        corners = *c;
    } else {
        const auto& b = (*session.find(*photo))->info.pages[0].visible_box;
        const double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
        // The corners go round the box from (x0, y1): a box of 0, 0, 612, 792 gives (0,792),
        // (612,792), (612,0), (0,0). Keep this order, which pairs each index with a corner.
        corners[0] = {x0, y1};
        corners[1] = {x1, y1};
        corners[2] = {x1, y0};
        corners[3] = {x0, y0};
    }
    std::vector<double> snap, render, warp, clean, encode, pdf, apply, total;
    for (int i = 0; i < runs; ++i) {
        const double start = now_ms();
        auto job = camera::enhance_job(session, *photo, 0, corners, 1, 50);
        if (!job) {
            fmt::print("camera error={}\n", job.error().message());
            return 1;
        }
        const double snapped = now_ms();
        auto done = camera::run_enhance(*job);
        if (!done) {
            fmt::print("camera error={}\n", done.error().message());
            return 1;
        }
        const double worked = now_ms();
        auto applied = session.apply(*photo, camera::replace_edit(*done));
        if (!applied) {
            fmt::print("camera error={}\n", applied.error().message());
            return 1;
        }
        // The clock stops before the undo at the end of the loop body, which takes the replacement
        // back so that the next run doesn't start from an already enhanced page.
        const double end = now_ms();
        snap.push_back(snapped - start);
        render.push_back(done->times.render);
        warp.push_back(done->times.warp);
        clean.push_back(done->times.clean);
        encode.push_back(done->times.encode);
        pdf.push_back(done->times.pdf);
        apply.push_back(end - worked);
        total.push_back(end - start);
        (void)session.undo(*photo);
    }
    const auto& page = (*session.find(*photo))->info.pages[0];
    // frame_ms adds two separate medians, which may come from different runs. Snapshots of 1, 2, 9
    // with applies of 7, 3, 1 print 2 + 3 = 5, though the median of the per-run sums 8, 5, 10 is
    // 8.
    fmt::print(
        "camera enhance_ms={:.1f} render_ms={:.1f} warp_ms={:.1f} clean_ms={:.1f} encode_ms={:.1f} "
        "pdf_ms={:.1f} snapshot_ms={:.1f} apply_ms={:.1f} frame_ms={:.1f} page_pt={:.0f}x{:.0f}\n",
        median(total), median(render), median(warp), median(clean), median(encode), median(pdf),
        median(snap), median(apply), median(snap) + median(apply),
        static_cast<double>(page.size.first), static_cast<double>(page.size.second));
    return 0;
}

// Uses run_whole, not run_file, because FILE and PHOTO belong to one run and must arrive together.
const Registrar kCamera{{.name = "camera",
                         .usage = "[--runs N] FILE [PHOTO]",
                         .valued_options = {"--runs"},
                         .run_whole = camera_bench}};

}  // namespace
}  // namespace qv_bench
#endif
