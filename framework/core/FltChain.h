// FltChain<Source,Stage>: the text readers; a FilterRead over a source it owns (a SeqFileInput shares
// its handle) with the filter the stage names: strict UTF-8 decoding, or any filter F.
#pragma once

#include "framework/core/FilterRead.h"
#include "framework/core/Utf8ToWideFilter.h"

namespace Corvane
{

template <class Source> struct Utf8ToWideReader
{
    using FilterType = Utf8ToWideFilter;
};

template <class F> struct Filter
{
    template <class Source> struct Read
    {
        using FilterType = F;
    };
};

template <class Source, class Stage> class FltChain : public FilterRead<Source, typename Stage::FilterType>
{
public:
    explicit FltChain(const Source& source) : FilterRead<Source, typename Stage::FilterType>(source) {}
    FltChain(const FltChain&) = default;
};

} // namespace Corvane
