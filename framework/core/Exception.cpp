#include "framework/core/Exception.h"

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionMsgImpl.h"
#include "framework/core/String.h"
#include "framework/core/TypeName.h"

namespace Corvane
{

const char* const Exception::noStaticDesc = "This execption has no static description";
const char* const Exception::whatFallback = "Corvane::Exception (the message could not be composed)";

namespace
{

const char* const patternLongHeader = "%1(%2)%3";
const char* const patternLongClass = " (%1, %2)";
// "%1\n%2" with the reason's message as %2, rendered as the separator followed by the reason's pieces.
const char* const patternReasonSeparator = "%1\n";
const wchar_t* const textException = L": Exception: ";
const wchar_t* const textBecause = L", because:";

using Builder = ExceptionMsgImpl<2048>;

// Each level is composed with the settings of a fresh builder.
void resetOptions(Builder& b)
{
    b.setRadix(10).setPrecision(6).setLowerExponent(-3).setUpperExponent(10);
}

} // namespace

Exception::Exception() noexcept = default;

Exception::Exception(const CodeLocation& location) noexcept : m_location(location) {}

// A copy starts its own reference count.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
Exception::Exception(const Exception& other)
    : IException(other), RefCntObj(), m_location(other.m_location), m_reason(other.m_reason),
      m_context(other.m_context)
{
    if (other.m_whatSize != 0)
    {
        m_whatText = new char[other.m_whatSize];
        std::memcpy(m_whatText, other.m_whatText, other.m_whatSize);
        m_whatSize = other.m_whatSize;
    }
    if (m_reason)
        m_reason->addRef();
    if (m_context)
        m_context->addRef();
}

Exception::~Exception() noexcept
{
    setReason(nullptr);
    setContext(nullptr);
    delete[] m_whatText;
}

namespace
{

// Holds link in slot (one more holder) and lets go of what slot held.
void holdLink(Exception*& slot, Exception* link)
{
    if (link)
        link->addRef();
    Exception* old = slot;
    slot = link;
    // Last holder: the old link goes, and with it the rest of its chain.
    if (old && old->release())
        delete old;
}

} // namespace

void Exception::setReason(Exception* reason)
{
    holdLink(m_reason, reason);
}

void Exception::setContext(Exception* context)
{
    holdLink(m_context, context);
}

void Exception::copyExceptionPart(const Exception& src)
{
    if (this == &src)
        return;
    char* text = nullptr;
    if (src.m_whatSize != 0)
    {
        text = new char[src.m_whatSize];
        std::memcpy(text, src.m_whatText, src.m_whatSize);
    }
    delete[] m_whatText;
    m_whatText = text;
    m_whatSize = src.m_whatSize;
    m_location = src.m_location;
    setReason(src.m_reason);
    setContext(src.m_context);
}

const char* Exception::getStaticDesc() const
{
    return noStaticDesc;
}

String Exception::getOwnMessage() const
{
    Builder b;
    message(b);
    return b.getText();
}

// The chain is walked link by link into one builder: the same text as composing each reason's message
// and appending it, without one builder per level on the stack. Each link's contexts come before it.
template <class Piece> String Exception::composeChain(Piece piece) const
{
    Builder b;
    for (const Exception* link = this; link; link = link->m_reason)
    {
        // The newest context stands first: the list runs from the newest to the oldest.
        for (const Exception* context = link->m_context; context; context = context->m_reason)
        {
            piece(b, *context);
            b.setPattern(patternReasonSeparator) << textBecause;
        }
        piece(b, *link);
        if (link->m_reason)
            b.setPattern(patternReasonSeparator) << textBecause;
    }
    return b.getText();
}

String Exception::getMessage() const
{
    return composeChain(
        [](Builder& b, const Exception& link)
        {
            resetOptions(b);
            link.message(b);
        });
}

String Exception::getLongMessage() const
{
    return composeChain(
        [](Builder& b, const Exception& link)
        {
            const CodeLocation& loc = link.m_location;
            b.setPattern(patternLongHeader)
                << (loc.file ? loc.file : "") << static_cast<std::int32_t>(loc.line) << textException;
            resetOptions(b);
            link.message(b);
            const std::string cls = _intr::readableTypeName(typeid(link));
            b.setPattern(patternLongClass) << cls.c_str() << (loc.function ? loc.function : "");
        });
}

const char* Exception::what() const noexcept
{
    if (m_whatSize != 0)
        return m_whatText;
    try
    {
        StringCore<char> utf8 = getLongMessage().getUtf8();
        const std::size_t len = utf8.getLength();
        char* text = new char[len + 1];
        if (len)
            std::memcpy(text, utf8.getData(), len);
        text[len] = 0;
        delete[] m_whatText;
        m_whatText = text;
        m_whatSize = static_cast<std::uint32_t>(len + 1);
        return m_whatText;
    }
    catch (...)
    {
        return whatFallback;
    }
}

Exception* Exception::cloneChainDeep() const
{
    // Copies every link of this chain, so the copy shares no link with anything.
    Exception* head = clone();
    Exception* tail = head;
    try
    {
        for (const Exception* link = m_reason; link; link = link->m_reason)
        {
            Exception* copy = link->clone();
            tail->setReason(copy);
            tail = copy;
        }
        tail->setReason(nullptr);
    }
    catch (...)
    {
        delete head;
        throw;
    }
    return head;
}

void Exception::appendAsReasonTo(Exception& target) const
{
    // A chain of this exception that shares a link with the target's chain would close a cycle.
    bool sharesLink = false;
    for (const Exception* mine = m_reason; mine && !sharesLink; mine = mine->m_reason)
        for (const Exception* theirs = &target; theirs; theirs = theirs->m_reason)
            if (mine == theirs)
            {
                sharesLink = true;
                break;
            }

    Exception* copy = sharesLink ? cloneChainDeep() : clone();
    copy->addRef(); // local holder
    Exception* end = &target;
    while (end->m_reason)
        end = end->m_reason;
    end->setReason(copy);
    if (copy->release())
        delete copy;
}

void Exception::addContext(const Exception& context)
{
    Exception* copy = context.clone();
    // A context is its own message alone; the contexts before it follow it in the list.
    copy->setContext(nullptr);
    copy->setReason(m_context);
    copy->addRef(); // local holder
    setContext(copy);
    if (copy->release())
        delete copy;
}

void rethrowUnlessUnwinding()
{
    if (std::uncaught_exceptions() > 0)
        return;
    throw;
}

void rethrowUnlessUnwinding(int uncaughtAtCreation)
{
    if (std::uncaught_exceptions() > uncaughtAtCreation)
        return;
    throw;
}

} // namespace Corvane
