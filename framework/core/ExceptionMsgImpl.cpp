/*
 * Instantiates the two builder sizes once for the whole program.
 */
#include "framework/core/ExceptionMsgImpl.h"

namespace Corvane
{

template class ExceptionMsgImpl<2048>;
template class ExceptionMsgImpl<256>;

} // namespace Corvane
