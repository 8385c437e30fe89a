#pragma once
// The value of the FormCalc interpreter and the conversions between numbers and text that every
// part of the language shares.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_js::formcalc::value {

// An immutable text. Copies share one buffer, so a copy costs nothing and behaves as a deep
// copy: nothing can change the text through any of them.
class Text {
public:
    Text() = default;
    explicit Text(std::string s)
        : s_(s.empty() ? nullptr : std::make_shared<const std::string>(std::move(s))) {}
    explicit Text(std::string_view s) : Text(std::string(s)) {}
    explicit Text(const char* s) : Text(std::string(s)) {}

    std::string_view view() const { return s_ ? std::string_view(*s_) : std::string_view(); }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return s_ ? s_->size() : 0; }
    bool empty() const { return size() == 0; }
    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }

private:
    std::shared_ptr<const std::string> s_;
};

class Val;

// An immutable list of values, shared as `Text` is.
class List {
public:
    List() = default;
    explicit List(std::vector<Val> items);

    std::span<const Val> items() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const Val& operator[](std::size_t i) const { return items()[i]; }
    friend bool operator==(const List& a, const List& b);

private:
    std::shared_ptr<const std::vector<Val>> items_;
};

struct Null {
    friend bool operator==(Null, Null) { return true; }
};
// A form node, by its index in the script host's node table. Its value is read from the table
// when it is used, so it always sees the current value.
struct Node {
    std::size_t index = 0;
    friend bool operator==(Node, Node) = default;
};
struct Host {
    friend bool operator==(Host, Host) { return true; }
};
struct Layout {
    friend bool operator==(Layout, Layout) { return true; }
};
struct Event {
    friend bool operator==(Event, Event) { return true; }
};
struct Xfa {
    friend bool operator==(Xfa, Xfa) { return true; }
};
// The instance manager of the repeated nodes called `name` under the node at index `parent`.
struct InstanceManager {
    Text name;
    std::size_t parent = 0;
    friend bool operator==(const InstanceManager&, const InstanceManager&) = default;
};
// What a host object gives for a member it does not have; not Null.
struct Undefined {
    friend bool operator==(Undefined, Undefined) { return true; }
};

// A FormCalc value: one of eleven variants, in a fixed order. Texts and lists are shared and
// immutable, so copies cost little and behave as deep copies. The payload is held flat rather
// than in a std::variant: moving and dropping numbers is most of what a script does.
class Val {
public:
    enum class Kind : std::uint8_t {
        Null,
        Num,
        Str,
        Node,
        List,
        Host,
        Layout,
        Event,
        Xfa,
        InstanceManager,
        Undefined,
    };

    Val() = default;
    Val(Null) {}                                             // NOLINT: values convert implicitly
    Val(double n) : kind_(Kind::Num), num_(n) {}             // NOLINT
    Val(Text t) : kind_(Kind::Str), text_(std::move(t)) {}   // NOLINT
    Val(Node n) : kind_(Kind::Node), index_(n.index) {}      // NOLINT
    Val(List l) : kind_(Kind::List), list_(std::move(l)) {}  // NOLINT
    Val(Host) : kind_(Kind::Host) {}                         // NOLINT
    Val(Layout) : kind_(Kind::Layout) {}                     // NOLINT
    Val(Event) : kind_(Kind::Event) {}                       // NOLINT
    Val(Xfa) : kind_(Kind::Xfa) {}                           // NOLINT
    Val(InstanceManager m)                                   // NOLINT
        : kind_(Kind::InstanceManager), index_(m.parent), text_(std::move(m.name)) {}
    Val(Undefined) : kind_(Kind::Undefined) {}  // NOLINT
    static Val str(std::string s) { return Val(Text(std::move(s))); }
    static Val str(std::string_view s) { return Val(Text(s)); }
    static Val str(const char* s) { return Val(Text(s)); }
    static Val list(std::vector<Val> items) { return Val(List(std::move(items))); }

    Kind kind() const { return kind_; }
    bool is(Kind k) const { return kind_ == k; }

    // The payloads; each must only be asked of a value of that kind.
    double num() const { return num_; }
    const Text& text() const { return text_; }
    std::size_t node() const { return index_; }
    const List& items() const { return list_; }
    InstanceManager manager() const { return InstanceManager{text_, index_}; }

    // Makes this value the number `n`; cheap when it is a number already.
    void set_num(double n) {
        if (kind_ == Kind::Num) {
            num_ = n;
        } else {
            *this = Val(n);
        }
    }

    friend bool operator==(const Val& a, const Val& b);

private:
    Kind kind_ = Kind::Null;
    double num_ = 0;
    std::size_t index_ = 0;  // a node, or an instance manager's parent
    Text text_;              // a text, or an instance manager's name
    List list_;
};

// The FormCalc text of a number: "NaN", "Infinity", "-Infinity"; a whole number below 1e15 in
// magnitude as an integer; otherwise 12 fixed decimals of the double's exact value (ties to
// even) with trailing zeros and point removed. Never an exponent; "-0" becomes "0".
std::string num_text(double x);

// The number at the start of `text` (after trimming Unicode white space): the longest prefix of
// an optional sign, digits with at most one point, and an exponent when digits came before it.
// None when there is no digit or the number overflows; an underflow gives 0.
std::optional<double> parse_num(std::string_view text);

// Whether the whole trimmed text is a decimal number literal with a finite value.
bool is_numeric_text(std::string_view text);

// `x` rounded half away from zero to `decimals` places (at most 20 take part in the rounding)
// and written with exactly that many decimals; `x` unchanged when the rounding overflows.
// Infinities and NaN are written "inf", "-inf" and "NaN". Callers pass 0 to 20 decimals.
std::string fixed(double x, unsigned decimals);

// A decimal literal (digits, at most one point, an optional exponent; a leading "-" allowed) as
// the nearest double: an overflow gives an infinity and an underflow zero, of the literal's sign.
// None when `text` as a whole is no such literal.
std::optional<double> decimal_to_double(std::string_view text);

}  // namespace quorvant_js::formcalc::value
