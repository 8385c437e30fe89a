/*
 * Turns a requested shape into an annotation dictionary, adds it to the document and enters it in
 * the page's list, then offers that function as the default action of a mock service. Tests hand
 * the service to the measurement library, which extends what was created here, so rectangles
 * expected in the tests depend on the padding used below.
 */
#pragma once
// Stands in for the annotation library's creation, which the measurement annotation is built
// on: a plain Line, PolyLine or Polygon with its rectangle, points, colour and contents,
// appended to the page's /Annots. The measurement library adds everything else.

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <variant>

#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/testing/fake.hpp"
#include "quorvant_cos/document/document.hpp"

namespace measure_test {

namespace shape = quorvant_annot::types::shape;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;

// Returns the position in the page's /Annots, counted from 0, and not an object number.
inline quorvant_annot::Result<std::uint64_t> create_plain(quorvant_cos::document::Document& doc,
                                                          const quorvant_annot::NewAnnotation& a,
                                                          const quorvant_annot::Meta& meta) {
    auto pages = quorvant_annot::lookup::page_refs(doc);
    // Checked before anything is added, so a page that does not exist leaves the document as it
    // was.
    if (!pages || a.page >= pages->size()) return std::unexpected(quorvant_annot::AnnotError::no_page(a.page));
    std::vector<std::pair<double, double>> points;
    const char* subtype = "Line";
    Dict d;
    d.set("Type", Object::name("Annot"));
    if (const auto* line = std::get_if<shape::Line>(&a.shape)) {
        points = {line->from, line->to};
    } else if (const auto* poly = std::get_if<shape::PolyLine>(&a.shape)) {
        subtype = "PolyLine";
        points = poly->points;
    } else if (const auto* polygon = std::get_if<shape::Polygon>(&a.shape)) {
        subtype = "Polygon";
        points = polygon->points;
    }
    d.set("Subtype", Object::name(subtype));
    // The bounds start inside out, so the first point replaces all four.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    Array coords;
    for (auto [x, y] : points) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        coords.push_back(Object::real(x));
        coords.push_back(Object::real(y));
    }
    // With a width of 1 the padding is 4.5: a line from (100,100) to (172,100) gets the rectangle
    // 95.5 95.5 176.5 104.5.
    const double pad = a.width / 2 + 4;
    d.set("Rect", Object(Array{Object::real(x0 - pad), Object::real(y0 - pad),
                               Object::real(x1 + pad), Object::real(y1 + pad)}));
    d.set(std::string_view(subtype) == "Line" ? "L" : "Vertices", Object(std::move(coords)));
    d.set("C", Object(Array{Object::real(a.color[0]), Object::real(a.color[1]),
                            Object::real(a.color[2])}));
    d.set("Contents", Object(PdfString::text(a.contents)));
    if (!a.author.empty()) d.set("T", Object(PdfString::text(a.author)));
    if (!meta.name.empty()) d.set("NM", Object(PdfString::text(meta.name)));
    d.set("P", Object((*pages)[a.page]));
    // Added as an object of its own, so that the page's list can hold a reference; the measurement
    // lookup refuses dictionaries written inline.
    const auto ref = doc.add(Object(std::move(d)));
    auto list = quorvant_annot::lookup::annots(doc, (*pages)[a.page]);
    list.push_back(Object(ref));
    // Read before the list is moved from in the next step.
    const auto position = list.size() - 1;
    if (auto set = quorvant_annot::lookup::set_annots(doc, (*pages)[a.page], std::move(list)); !set)
        return std::unexpected(set.error());
    return position;
}

// An annotation service whose creation is create_plain.
inline std::shared_ptr<quorvant_annot::testing::FakeService> plain_annotations() {
    // NiceMock keeps quiet about calls that no test expects. Because the creation is only a
    // default action, a test can still set its own expectation, such as no call at all.
    auto fake = std::make_shared<::testing::NiceMock<quorvant_annot::testing::FakeService>>();
    ON_CALL(*fake, add_annotation).WillByDefault(create_plain);
    return fake;
}

}  // namespace measure_test
