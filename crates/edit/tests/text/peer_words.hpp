#pragma once
// What peers make of a written page: the words pdftotext finds with their boxes, and the dark
// pixels Poppler draws in a box, to tell a drawn word from a gap.

#include "quorvant_testkit/tool.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace peer_words {

namespace tk = quorvant_testkit;

struct Word {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // points, y downwards
};

inline std::string attr(const std::string& line, const std::string& name) {
    const auto at = line.find(name + "=\"");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 2;
    return line.substr(from, line.find('"', from) - from);
}

inline std::vector<Word> words_of(const std::string& path) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-enc", "UTF-8", "-f", "1", "-l", "1",
                                 path, "-"});
    std::vector<Word> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find("<word ");
        if (open == std::string::npos) continue;
        const auto from = line.find('>', open) + 1;
        Word w;
        w.text = line.substr(from, line.find("</word>") - from);
        w.x0 = std::stod(attr(line, "xMin"));
        w.y0 = std::stod(attr(line, "yMin"));
        w.x1 = std::stod(attr(line, "xMax"));
        w.y1 = std::stod(attr(line, "yMax"));
        out.push_back(std::move(w));
    }
    return out;
}

// Page 1 drawn by Poppler in grey at 144 dpi.
struct Grey {
    int width = 0, height = 0;
    std::string pixels;
};

inline Grey grey(const std::string& path, const std::string& base) {
    tk::run_tool({"pdftoppm", "-q", "-gray", "-r", "144", "-f", "1", "-l", "1", "-singlefile",
                  path, base});
    const std::string data = tk::read_file(base + ".pgm");
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    Grey g;
    in >> magic >> g.width >> g.height >> maxval;
    in.get();
    g.pixels = data.substr(static_cast<std::size_t>(in.tellg()));
    return g;
}

// Dark pixels within a word's box.
inline std::size_t ink(const Grey& g, const Word& w) {
    std::size_t n = 0;
    const int x0 = std::max(0, static_cast<int>(w.x0 * 2));
    const int x1 = std::min(g.width, static_cast<int>(w.x1 * 2) + 1);
    const int y0 = std::max(0, static_cast<int>(w.y0 * 2));
    const int y1 = std::min(g.height, static_cast<int>(w.y1 * 2) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += static_cast<unsigned char>(g.pixels[static_cast<std::size_t>(y * g.width + x)]) < 128;
    return n;
}

} // namespace peer_words
