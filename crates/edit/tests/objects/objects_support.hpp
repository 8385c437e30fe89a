#pragma once
// Small pages for the object listing and moving tests: a Helvetica font /F1, an image /Im0 and a
// form /Fm0 in the resources, content streams given one by one, and added text boxes written as
// the added-content store writes them.

#include <string>
#include <vector>

#include "quorvant_edit/objects/select.hpp"
#include "support.hpp"

namespace objects_test {

using namespace edit_test;
namespace obj = quorvant_edit::objects;
using obj::ObjectTarget;

// Page object 3; the font is 4, the image 5, the form 6.
inline Doc page_with_resources() {
    Doc doc = one_page(
        "/Resources << /Font << /F1 4 0 R >> /XObject << /Im0 5 0 R /Fm0 6 0 R >> >>");
    Dict font;
    font.set("Type", Object::name("Font"));
    font.set("Subtype", Object::name("Type1"));
    font.set("BaseFont", Object::name("Helvetica"));
    font.set("Encoding", Object::name("WinAnsiEncoding"));
    EXPECT_EQ(doc.add(Object(std::move(font))), (ObjRef{4, 0}));
    Dict image;
    image.set("Type", Object::name("XObject"));
    image.set("Subtype", Object::name("Image"));
    image.set("Width", Object::integer(1));
    image.set("Height", Object::integer(1));
    image.set("ColorSpace", Object::name("DeviceGray"));
    image.set("BitsPerComponent", Object::integer(8));
    EXPECT_EQ(add_stream(doc, "\x80", std::move(image)), (ObjRef{5, 0}));
    Dict form;
    form.set("Subtype", Object::name("Form"));
    Array bbox{Object::integer(0), Object::integer(0), Object::integer(50), Object::integer(50)};
    form.set("BBox", Object(std::move(bbox)));
    EXPECT_EQ(add_stream(doc, "0 0 50 50 re f", std::move(form)), (ObjRef{6, 0}));
    return doc;
}

inline Array numbers(const std::vector<double>& values) {
    Array out;
    for (double v : values) out.push_back(Object::real(v));
    return out;
}

// The /QVAdded of a text box with `rect`, and with /MoveOrigin when `origin` is not empty.
inline Dict text_box(const std::string& text, const std::vector<double>& rect,
                     const std::vector<double>& origin = {}) {
    Dict d;
    d.set("Kind", Object::name("Text"));
    d.set("Text", Object(quorvant_cos::PdfString::text(text)));
    d.set("Font", Object::name("Helvetica"));
    d.set("Size", Object::real(12));
    d.set("Rect", Object(numbers(rect)));
    if (!origin.empty()) d.set("MoveOrigin", Object(numbers(origin)));
    return d;
}

// An added item's stream: `data` under the /QVMark /Added tag with `properties`.
inline ObjRef added_stream(Doc& doc, const std::string& data, Dict properties) {
    Dict d = tag("Added");
    d.set("QVAdded", Object(std::move(properties)));
    return add_stream(doc, data, std::move(d));
}

// The usual added text box: placed by `cm`, drawing its text at its rectangle's lower left.
inline ObjRef added_text(Doc& doc, const std::string& cm, const std::string& text,
                         const std::vector<double>& rect,
                         const std::vector<double>& origin = {}) {
    const std::string data = "q " + cm + " cm\nBT /F1 12 Tf " + std::to_string(rect[0]) + " " +
                             std::to_string(rect[1]) + " Td (" + text + ") Tj ET\nQ\n";
    return added_stream(doc, data, text_box(text, rect, origin));
}

inline std::string error_of(const quorvant_edit::Result<std::vector<obj::EditableObject>>& r) {
    return r ? "<listed>" : r.error().message();
}
template <class T>
std::string error_of(const quorvant_edit::Result<T>& r) {
    return r ? "<ok>" : r.error().message();
}

inline std::vector<obj::EditableObject> listed(const Doc& doc) {
    auto r = obj::editable_objects(doc, 0);
    EXPECT_TRUE(r.has_value()) << error_of(r);
    return r ? *r : std::vector<obj::EditableObject>{};
}

}  // namespace objects_test
