#pragma once
// Errors are values: every fallible function returns a Result that the caller must look at.

#include <expected>
#include <utility>

namespace quorvant_core {

// std::expected that may not be ignored. g++ 12's std::expected has no and_then/transform:
// write the early return, usually through QV_TRY.
template <class T, class E>
class [[nodiscard]] Result : public std::expected<T, E> {
public:
    using std::expected<T, E>::expected;
    Result(const std::expected<T, E>& e) : std::expected<T, E>(e) {}
    Result(std::expected<T, E>&& e) : std::expected<T, E>(std::move(e)) {}
};

}  // namespace quorvant_core

// Evaluates a Result; on error returns it from the enclosing function (converting the error
// type through its implicit constructor), otherwise yields the value.
#define QV_TRY(expr)                                                                   \
    __extension__({                                                                    \
        auto&& qv_try_result_ = (expr);                                                \
        if (!qv_try_result_) return ::std::unexpected(::std::move(qv_try_result_).error()); \
        ::std::move(qv_try_result_).value();                                           \
    })
