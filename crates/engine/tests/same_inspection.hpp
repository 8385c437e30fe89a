#pragma once
// Field-by-field comparison of two inspections, naming the field that differs: the tests of
// kept, deferred and partly refreshed inspections hold them against a whole walk of the bytes.

#include <gtest/gtest.h>

#include "quorvant_render/inspect.hpp"

namespace engine_test {

// `notes` also compares the notes (repairs and messages made at open).
inline void expect_same_inspection(const quorvant_render::inspect::DocInfo& held,
                                   const quorvant_render::inspect::DocInfo& walked,
                                   bool notes = false) {
#define QV_SAME(field) EXPECT_TRUE(held.field == walked.field) << #field
    QV_SAME(title);
    QV_SAME(author);
    QV_SAME(subject);
    QV_SAME(keywords);
    QV_SAME(creator);
    QV_SAME(producer);
    QV_SAME(info);
    QV_SAME(version);
    QV_SAME(file_size);
    QV_SAME(encrypted);
    QV_SAME(tagged);
    QV_SAME(has_javascript);
    QV_SAME(xfa_dynamic);
    QV_SAME(pages);
    QV_SAME(outline);
    QV_SAME(outline_truncated);
    QV_SAME(annotations);
    QV_SAME(fields);
    QV_SAME(links);
    QV_SAME(layers);
    QV_SAME(layer_groups);
    QV_SAME(fonts);
    QV_SAME(attachments);
    QV_SAME(transitions);
    QV_SAME(open_action);
    if (notes) {
        QV_SAME(notes);
    }
#undef QV_SAME
}

}  // namespace engine_test
