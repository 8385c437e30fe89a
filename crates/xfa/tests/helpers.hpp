#pragma once
// Parsing small templates written in the test.

#include "quorvant_xfa/parse.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace xfa_test {

struct Parsed {
    quorvant_xfa::model::Template form;
    quorvant_xfa::parse::Notes notes;
};

// The template of `body` inside a template element; the test fails when it does not parse.
inline Parsed parse_body(const std::string& body) {
    auto r = quorvant_xfa::parse::parse(quorvant_xfa::testing::template_packet(body));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    if (!r) return {};
    return {std::move(r->first), std::move(r->second)};
}

// A form that asks to be laid out, with the usual packets around `body` and `data`.
inline quorvant_xfa::testing::XfaPdf dynamic_form(std::string_view body, std::string_view data = {}) {
    quorvant_xfa::testing::XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(body, data);
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    return pdf;
}

// The first node of the root subform.
inline const quorvant_xfa::model::Node& first_node(const Parsed& p) {
    static const quorvant_xfa::model::Node none{quorvant_xfa::model::Draw{}};
    return p.form.root.children.empty() ? none : p.form.root.children.front();
}

// The first field of the root subform, from a field element.
inline quorvant_xfa::model::Field field_of(const std::string& field_xml,
                                           quorvant_xfa::parse::Notes* notes = nullptr) {
    auto p = parse_body("<subform>" + field_xml + "</subform>");
    if (notes) *notes = p.notes;
    const auto* f = first_node(p).field();
    EXPECT_NE(f, nullptr);
    return f ? *f : quorvant_xfa::model::Field{};
}

} // namespace xfa_test
