// Several values bound to a message functor as one value; the pack owns copies of its values.
#pragma once

#include <cstddef>
#include <tuple>

namespace Corvane
{

template <class... T> class VarArgDecl
{
public:
    VarArgDecl(T... v) : values(v...) {}

    template <std::size_t I> [[nodiscard]] const auto& get() const noexcept { return std::get<I>(values); }

private:
    std::tuple<T...> values;
};

} // namespace Corvane
