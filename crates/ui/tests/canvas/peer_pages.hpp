/*
 * Runs an external tool on a file and turns its text output into page records by plain string
 * search, without an XML parser. peer_pages cuts the output into one slice per page, and attr
 * reads single numbers within a slice, with a fallback for each value that is absent.
 */
#pragma once
// Page records of a corpus file read through the peer rasteriser's command-line tool, for tests
// that compare our geometry with its pictures.

#include <charconv>
#include <string>
#include <vector>

#include "quorvant_render/inspect.hpp"
#include "quorvant_testkit/tool.hpp"

namespace canvas_test {

// One number attribute (name="...") after `from` in `text`, or `fallback`.
inline double attr(const std::string& text, std::size_t from, std::size_t to, const char* tag,
                   const char* name, double fallback) {
    // Both searches have to end before the limit, so a page that lacks a tag gets the fallback and
    // not the value of a later page.
    const std::size_t t = text.find(tag, from);
    if (t == std::string::npos || t >= to) return fallback;
    const std::string key = std::string(name) + "=\"";
    const std::size_t k = text.find(key, t);
    if (k == std::string::npos || k >= to) return fallback;
    double v = fallback;
    const char* b = text.data() + k + key.size();
    // Parsing stops at the closing quote. If no number can be read, v is left as it was and the
    // fallback is returned.
    std::from_chars(b, text.data() + text.size(), v);
    return v;
}

// The pages as inspection describes them: visible box, displayed size with UserUnit, rotation.
inline std::vector<quorvant_render::inspect::PageInfo> peer_pages(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"mutool", "pages", path});
    std::vector<quorvant_render::inspect::PageInfo> out;
    std::size_t at = 0;
    while ((at = r.out.find("<page ", at)) != std::string::npos) {
        std::size_t end = r.out.find("</page>", at);
        // A last page without a closing tag extends to the end of the output.
        if (end == std::string::npos) end = r.out.size();
        const double mx0 = attr(r.out, at, end, "<MediaBox", "l", 0);
        const double my0 = attr(r.out, at, end, "<MediaBox", "b", 0);
        const double mx1 = attr(r.out, at, end, "<MediaBox", "r", 612);
        const double my1 = attr(r.out, at, end, "<MediaBox", "t", 792);
        // The crop box falls back edge by edge to the media box, so a page without one shows its
        // whole media box.
        const double cx0 = attr(r.out, at, end, "<CropBox", "l", mx0);
        const double cy0 = attr(r.out, at, end, "<CropBox", "b", my0);
        const double cx1 = attr(r.out, at, end, "<CropBox", "r", mx1);
        const double cy1 = attr(r.out, at, end, "<CropBox", "t", my1);
        const double unit = attr(r.out, at, end, "<UserUnit", "v", 1);
        // The remainder of a negative number is negative in C++, hence the second step: -90 stays
        // -90, becomes 270 after adding 360, and remains 270.
        const int rot = ((static_cast<int>(attr(r.out, at, end, "<Rotate", "v", 0)) % 360) + 360) % 360;
        quorvant_render::inspect::PageInfo p;
        // The visible box is the overlap of both boxes. The outer max stops a negative width:
        // media 0 to 612 with crop 700 to 800 gives x0 = 700 and x1 = 700, a width of 0.
        const double x0 = std::max(mx0, cx0), x1 = std::max(std::min(mx1, cx1), x0);
        const double y0 = std::max(my0, cy0), y1 = std::max(std::min(my1, cy1), y0);
        p.visible_box = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                         static_cast<float>(y1)};
        p.rotation = static_cast<std::uint16_t>(rot);
        // The unit scales only the displayed size, while visible_box stays in unscaled page units.
        // At unit 2 and rotation 90, a 612 by 792 box gives a size of 1584 by 1224.
        double w = (x1 - x0) * unit, h = (y1 - y0) * unit;
        if (rot == 90 || rot == 270) std::swap(w, h);
        p.size = {static_cast<float>(w), static_cast<float>(h)};
        p.label = std::to_string(out.size() + 1);
        out.push_back(p);
        at = end;
    }
    return out;
}

}  // namespace canvas_test
