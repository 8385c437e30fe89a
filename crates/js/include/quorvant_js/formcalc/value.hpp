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
#include <variant>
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

class Val {
public:
    // The variants in their fixed order.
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
    using Variant = std::variant<Null, double, Text, Node, List, Host, Layout, Event, Xfa,
                                 InstanceManager, Undefined>;

    Val() = default;
    Val(Null) {}                                    // NOLINT: values convert implicitly
    Val(double n) : v_(n) {}                        // NOLINT
    Val(Text t) : v_(std::move(t)) {}               // NOLINT
    Val(Node n) : v_(n) {}                          // NOLINT
    Val(List l) : v_(std::move(l)) {}               // NOLINT
    Val(Host h) : v_(h) {}                          // NOLINT
    Val(Layout l) : v_(l) {}                        // NOLINT
    Val(Event e) : v_(e) {}                         // NOLINT
    Val(Xfa x) : v_(x) {}                           // NOLINT
    Val(InstanceManager m) : v_(std::move(m)) {}    // NOLINT
    Val(Undefined u) : v_(u) {}                     // NOLINT
    static Val str(std::string s) { return Val(Text(std::move(s))); }
    static Val str(std::string_view s) { return Val(Text(s)); }
    static Val str(const char* s) { return Val(Text(s)); }
    static Val list(std::vector<Val> items) { return Val(List(std::move(items))); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is(Kind k) const { return kind() == k; }
    const Variant& variant() const { return v_; }

    // The payloads; each must only be asked of a value of that kind.
    double num() const { return std::get<double>(v_); }
    const Text& text() const { return std::get<Text>(v_); }
    std::size_t node() const { return std::get<Node>(v_).index; }
    const List& items() const { return std::get<List>(v_); }
    const InstanceManager& manager() const { return std::get<InstanceManager>(v_); }

    friend bool operator==(const Val& a, const Val& b) { return a.v_ == b.v_; }

private:
    Variant v_;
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
