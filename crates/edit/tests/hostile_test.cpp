// Generated hostile page content: every bound of the analysis before placing on top, met and
// passed. Each case places or refuses as the bounds say, in bounded memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_edit/place.hpp"
#include "support.hpp"

namespace hostile_test {

namespace {

using namespace edit_test;
namespace place = quorvant_edit::place;
using Kind = place::Isolation::Kind;

// Builds one-page documents whose content sits at a bound of the analysis and then just past it,
// checking both the verdict of place::isolation and the wrapper that placing writes. Past the
// bounds on entries, decoded size, operators and open saves the verdict falls back to unbalanced,
// and placing still works with a plain wrapper. Marked content nested too deeply is different:
// nothing may go on top, only below. Within a test the order of steps matters, because
// set_contents replaces the page's entry list and close_after_placing then adds to it, so the
// verdict is read before placing.
std::string repeat(std::string_view s, std::size_t times) {
    std::string out;
    out.reserve(s.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += s;
    return out;
}

// Places "x" on top and returns the closing wrapper's data, or "-" when no wrapper was added.
std::string close_after_placing(Doc& doc) {
    // Placing adds either one entry, the new content alone, or three: an opening wrapper in front,
    // a closing wrapper after the old content, and the new content last. The count taken
    // beforehand tells the two apart, and the closing wrapper is then second from the end.
    const std::size_t before = content_refs(doc).size();
    const auto r = place::place_tagged(doc, {3, 0}, "Added", bytes_of("x"), false);
    EXPECT_TRUE(r.has_value());
    const auto refs = content_refs(doc);
    if (refs.size() == before + 1) return "-";
    EXPECT_EQ(refs.size(), before + 3);
    EXPECT_EQ(data_of(doc, refs.front()), "q %Quorvant\n");
    return data_of(doc, refs[refs.size() - 2]);
}

TEST(Hostile, TooManyEntriesCountAsUnbalanced) {
    Doc doc = one_page();
    const ObjRef s = add_stream(doc, "q Q");
    // One small balanced stream listed many times is enough, since the bound counts entries in the
    // list and not distinct objects.
    std::vector<ObjRef> refs(place::kMaxEntries, s);
    set_contents(doc, refs);
    EXPECT_EQ(place::isolation(doc, place::contents(doc, {3, 0})).kind, Kind::NoWrap);
    refs.push_back(s);
    set_contents(doc, refs);
    EXPECT_EQ(place::isolation(doc, place::contents(doc, {3, 0})).kind, Kind::Unbalanced);
    EXPECT_EQ(close_after_placing(doc), "\nQ %Quorvant\n");
    // The page held kMaxEntries + 1 entries before placing, and the wrapper pair and the new
    // content add three.
    EXPECT_EQ(content_refs(doc).size(), place::kMaxEntries + 4);
}

TEST(Hostile, DecodedContentIsLimitedInAll) {
    // Two streams of 70 MiB of spaces each: either alone fits under the limit, both do not.
    const std::vector<std::uint8_t> spaces(70u << 20, ' ');
    Doc doc = one_page();
    const ObjRef bomb = doc.add(Object(Stream::flate({}, spaces)));
    set_contents(doc, {bomb});
    EXPECT_EQ(place::isolation(doc, place::contents(doc, {3, 0})).kind, Kind::NoWrap);
    // The same object listed twice is counted twice: 70 MiB passes and 140 MiB does not, so
    // sharing one object does not get round the total.
    set_contents(doc, {bomb, bomb});
    EXPECT_EQ(place::isolation(doc, place::contents(doc, {3, 0})).kind, Kind::Unbalanced);
    EXPECT_EQ(close_after_placing(doc), "\nQ %Quorvant\n");
}

TEST(Hostile, DamagedOrUnreadableStreamsAreWrapped) {
    Doc doc = one_page();
    // A Flate stream cut short: what it recovers reads as balanced, the rest is unknown.
    const std::string ops = "q 0 0 m 9 9 l S Q " + repeat("q Q ", 2000);
    auto whole = Stream::flate({}, bytes_of(ops));
    const auto raw = whole.data.view();
    // Half of the packed bytes go under the unchanged dictionary, so decoding stops early. The
    // recovered text alone would give NoWrap, which is why the verdict has to come from the
    // damage.
    std::vector<std::uint8_t> cut(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(raw.size() / 2));
    const ObjRef damaged = doc.add(Object(Stream::from_raw(whole.dict, std::move(cut))));
    set_contents(doc, {damaged});
    EXPECT_EQ(place::isolation(doc, place::contents(doc, {3, 0})).kind, Kind::Unbalanced);
    // An entry that is no stream.
    Doc other = one_page();
    set_contents(other, {other.add(Object::integer(3)), add_stream(other, "q Q")});
    EXPECT_EQ(place::isolation(other, place::contents(other, {3, 0})).kind, Kind::Unbalanced);
    EXPECT_EQ(close_after_placing(other), "\nQ %Quorvant\n");
    // A missing object.
    Doc missing = one_page();
    set_contents(missing, {ObjRef{900, 0}});
    EXPECT_EQ(close_after_placing(missing), "\nQ %Quorvant\n");
}

TEST(Hostile, TooManyOperatorsCountAsUnbalanced) {
    Doc doc = one_page();
    // Each "q Q " holds two operators, so half the bound in repeats meets it exactly. The lone "n"
    // in a second stream then passes it, which shows that operators are summed over the streams.
    const ObjRef at_bound = add_stream(doc, repeat("q Q ", place::kMaxOperators / 2));
    set_contents(doc, {at_bound});
    EXPECT_EQ(place::isolation(doc, place::contents(doc, {3, 0})).kind, Kind::NoWrap);
    set_contents(doc, {at_bound, add_stream(doc, "n")});
    EXPECT_EQ(place::isolation(doc, place::contents(doc, {3, 0})).kind, Kind::Unbalanced);
    EXPECT_EQ(close_after_placing(doc), "\nQ %Quorvant\n");
}

TEST(Hostile, OpenSavesUpToTheBound) {
    Doc doc = one_page();
    set_contents(doc, {add_stream(doc, repeat("q ", place::kMaxSaves))});
    const auto iso = place::isolation(doc, place::contents(doc, {3, 0}));
    EXPECT_EQ(iso.kind, Kind::Unbalanced);
    EXPECT_EQ(iso.saves, place::kMaxSaves);
    // The closing wrapper first writes one Q for each save the page left open, then the Q that
    // matches the wrapper's own q.
    EXPECT_EQ(close_after_placing(doc), repeat("\nQ", place::kMaxSaves) + "\nQ %Quorvant\n");
    // One more save is past what can be followed: the saves no longer count.
    Doc past = one_page();
    set_contents(past, {add_stream(past, repeat("q ", place::kMaxSaves + 1))});
    // Saves is zero here although the page leaves many open, so the closing wrapper holds just its
    // own Q. Code that reads saves must not take zero as proof of balance.
    EXPECT_EQ(place::isolation(past, place::contents(past, {3, 0})).saves, 0u);
    EXPECT_EQ(close_after_placing(past), "\nQ %Quorvant\n");
}

TEST(Hostile, NestedMarkedContentPastTheBoundGoesOnlyBelow) {
    Doc doc = one_page();
    set_contents(doc, {add_stream(doc, repeat("/P <<>> BDC ", place::kMaxMarkedDepth))});
    const auto iso = place::isolation(doc, place::contents(doc, {3, 0}));
    EXPECT_EQ(iso.kind, Kind::NeedsWrap);
    EXPECT_EQ(iso.marked, place::kMaxMarkedDepth);
    // Open marked content is closed with one EMC per level, before the Q that restores the
    // wrapper's state.
    EXPECT_EQ(close_after_placing(doc), repeat("\nEMC", place::kMaxMarkedDepth) + "\nQ %Quorvant\n");

    Doc deep = one_page();
    set_contents(deep, {add_stream(deep, repeat("/P <<>> BDC ", place::kMaxMarkedDepth + 1))});
    EXPECT_EQ(place::isolation(deep, place::contents(deep, {3, 0})).kind, Kind::TooDeep);
    // The snapshot is taken after the page is set up, so the comparison further down sees only
    // what the refused calls might have changed.
    const auto before = deep.modified_objects();
    const auto contents_before = content_refs(deep);
    const std::string message =
        "the page's marked content is nested too deeply to add anything on top of it";
    const auto checked = place::check_on_top(deep, {3, 0});
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), message);
    const auto on_top = place::place_tagged(deep, {3, 0}, "Added", bytes_of("x"), false);
    ASSERT_FALSE(on_top);
    EXPECT_EQ(on_top.error().message(), message);
    const auto stamped = place::stamp(deep, 0, "OCR", bytes_of("x"));
    ASSERT_FALSE(stamped);
    EXPECT_EQ(stamped.error().message(), message);
    EXPECT_EQ(deep.modified_objects(), before);  // nothing changed
    const auto below = place::place_tagged(deep, {3, 0}, "Background", bytes_of("x"), true);
    ASSERT_TRUE(below);
    // Going below needs no wrapper even at this depth: the new stream becomes the first entry and
    // the list grows by exactly one.
    EXPECT_EQ(content_refs(deep).front(), *below);
    EXPECT_EQ(content_refs(deep).size(), contents_before.size() + 1);
}

}  // namespace

}  // namespace hostile_test
