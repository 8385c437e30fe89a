#pragma once
// What the drawing of missing appearances makes of one indirect annotation, worked out ahead
// of the walk that draws them.

namespace quorvant_annot::draw {

struct AppearanceNeed {
    // It lacks the appearance the walk draws: it is no link, pop-up or widget and has no /AP /N.
    bool draws = false;
    // The walk passes it over for what its dictionary alone says (no subtype; a link, pop-up
    // or widget; an appearance given in the dictionary itself), so the answer holds while the
    // annotation's object reads as it did.
    bool from_dict = false;
};

} // namespace quorvant_annot::draw
