// TextFormatBuffer<T,Alloc>: a TextFormat with an output array of its own; render() hands back the
// rendered text, which stays valid until the next render.
#pragma once

#include "framework/core/TextFormat.h"

namespace Corvane
{

// A formatter with its own output array; render() hands back the rendered text.
template <class T, class Alloc> class TextFormatBuffer : public TextFormat<T, Alloc>
{
public:
    TextFormatBuffer() = default;
    explicit TextFormatBuffer(IRuntimeAlloc* alloc) : TextFormat<T, Alloc>(alloc), output(alloc) {}

    // Valid until the next render.
    ConstStringT<T> render()
    {
        output.clear();
        typename AutoArrayT<T, Alloc>::WriteIter w(output, 0xFFFFFFFFu);
        TextFormat<T, Alloc>::render(w);
        return ConstStringT<T>(output.getData(), output.getCount());
    }

private:
    AutoArrayT<T, Alloc> output;
};

} // namespace Corvane
