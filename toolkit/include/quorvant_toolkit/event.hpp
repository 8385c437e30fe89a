#pragma once
// The ordered input events of one pass. The shell turns window-system events into these; the
// raw-input hook may edit the list before any widget reads it; tests script them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/key.hpp"

namespace quorvant_toolkit {

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Extra1, Extra2 };
inline constexpr int kPointerButtonCount = 5;

enum class WheelUnit : std::uint8_t { Point, Line, Page };
// SDL2 reports no wheel phase: the shell synthesises Start after a gap, Move, and End after
// a quiet spell.
enum class TouchPhase : std::uint8_t { Start, Move, End, Cancel };

enum class AccessAction : std::uint8_t { Click, Focus, Increase, Decrease, SetValue, ScrollIntoView };

namespace event {

struct PointerMoved {
    Vec2 pos;
};
struct PointerButtonChanged {
    Vec2 pos;
    PointerButton button = PointerButton::Primary;
    bool pressed = false;
    Modifiers modifiers;
};
// The pointer left the window.
struct PointerGone {};
struct KeyChanged {
    Key key = Key::A;
    std::optional<Key> physical;  // the key at this position on a US layout
    bool pressed = false;
    bool repeat = false;
    Modifiers modifiers;
};
struct Text {
    std::string text;  // UTF-8, already committed
};
struct Ime {
    enum class Kind : std::uint8_t { Enabled, Preedit, Commit, Disabled };
    Kind kind = Kind::Preedit;
    std::string text;
};
struct Wheel {
    WheelUnit unit = WheelUnit::Line;
    Vec2 delta;  // positive y scrolls content down (towards the top of the document)
    Modifiers modifiers;
    TouchPhase phase = TouchPhase::Move;
};
struct Zoom {
    float factor = 1;  // pinch: > 1 zooms in
};
struct Copy {};
struct Cut {};
struct Paste {
    std::string text;
};
struct Access {
    Id target;
    AccessAction action = AccessAction::Click;
    std::optional<double> number;  // for SetValue
    std::string text;              // for SetValue on text
};
struct WindowFocus {
    bool focused = false;
};
// Sets the modifier keys held from this event on (the shell reports them once a pass).
struct Modifiers {
    quorvant_toolkit::Modifiers held;
};

}  // namespace event

using Event = std::variant<event::PointerMoved, event::PointerButtonChanged, event::PointerGone,
                           event::KeyChanged, event::Text, event::Ime, event::Wheel, event::Zoom,
                           event::Copy, event::Cut, event::Paste, event::Access,
                           event::WindowFocus, event::Modifiers>;

// A file dropped on (or hovering over) the window. The path is kept as the bytes the system
// gave: Linux paths need not be UTF-8.
struct DroppedFile {
    std::string path_bytes;
    // The contents, for a drop that arrives as data rather than as a file on disk.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// Everything the shell (or a test) hands to one pass.
struct RawInput {
    std::vector<Event> events;
    std::optional<Rect> screen_rect;     // in points; none keeps the last
    std::optional<float> pixels_per_point;
    double time = 0;                     // seconds, from the loop's clock
    Modifiers modifiers;                 // held at the start of the pass
    std::vector<DroppedFile> hovered_files;
    std::vector<DroppedFile> dropped_files;
    bool focused = true;
};

}  // namespace quorvant_toolkit
