// Exception base: composed messages, reason chains, the what() cache, copies and rethrowUnlessUnwinding.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "framework/core/AllocInBuffer.h"
#include "framework/core/AllocatorLimitException.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/ExceptionMsg.h"
#include "framework/core/InterfaceNotImplementedException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/OutOfMemoryException.h"
#include "framework/core/RangeException.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"

using namespace Corvane;

namespace
{

std::wstring text(const String& s)
{
    return std::wstring(s.getData() ? s.getData() : L"", s.getLength());
}

ErrorMessageException error(const char* fn, int line, const wchar_t* msg)
{
    // The name fills both text fields of the location, so it appears twice in a long message: in
    // front of the line number and at the end.
    return ErrorMessageException(CodeLocation{fn, line, fn}, String(msg));
}

// An exception whose message cannot be composed.
class BrokenMessage : public Exception
{
public:
    BrokenMessage() : Exception(CodeLocation{"T::broken", 1, "T::broken"}) {}
    BrokenMessage(const BrokenMessage&) = default;
    CORVANE_EXCEPTION_COPIES(BrokenMessage)
    void message(ExceptionMsg&) const override { throw std::runtime_error("cannot compose"); }
};

} // namespace

TEST(ExceptionTest, MessageWithoutReasonIsOwnMessage)
{
    auto e = error("T::f", 3, L"plain");
    EXPECT_EQ(text(e.getOwnMessage()), L"plain");
    EXPECT_EQ(text(e.getMessage()), L"plain");
    EXPECT_EQ(e.getReason(), nullptr);
}

TEST(ExceptionTest, ChainOfThreeRendersEveryLevel)
{
    auto a = error("T::a", 10, L"a");
    auto b = error("T::b", 20, L"b");
    auto c = error("T::c", 30, L"c");
    // c joins b before b joins a, because attaching clones b with the reason it has at that
    // moment. In the reverse order a would not see c.
    c.appendAsReasonTo(b);
    b.appendAsReasonTo(a);

    EXPECT_EQ(text(a.getMessage()), L"a, because:\r\nb, because:\r\nc");
    EXPECT_EQ(text(a.getOwnMessage()), L"a");
    EXPECT_EQ(text(a.getLongMessage()),
              L"T::a(10): Exception: a (class Corvane::ErrorMessageException, T::a), because:\r\n"
              L"T::b(20): Exception: b (class Corvane::ErrorMessageException, T::b), because:\r\n"
              L"T::c(30): Exception: c (class Corvane::ErrorMessageException, T::c)");
}

TEST(ExceptionTest, ShiftOperatorAttachesAndReturnsTarget)
{
    try
    {
        try
        {
            throw error("T::inner", 1, L"inner");
        }
        catch (const Exception& caught)
        {
            // The operator has to return the target's own type. A throw copies by static type, so
            // a result typed as the base would lose the class, and the handler below would not
            // match.
            throw error("T::outer", 2, L"outer") << caught;
        }
    }
    catch (const ErrorMessageException& e)
    {
        EXPECT_EQ(text(e.getMessage()), L"outer, because:\r\ninner");
        return;
    }
    FAIL() << "nothing raised";
}

TEST(ExceptionTest, AttachingExtendsFarEndAndClonesPerTarget)
{
    auto target = error("T::t", 1, L"t");
    auto r = error("T::r", 2, L"r");
    auto e = error("T::e", 3, L"e");
    auto eReason = error("T::er", 4, L"er");
    eReason.appendAsReasonTo(e);
    r.appendAsReasonTo(target);
    // target already has r as its reason, so e goes behind r at the far end and brings its own
    // reason along: t, r, e, er.
    e.appendAsReasonTo(target);
    EXPECT_EQ(text(target.getMessage()), L"t, because:\r\nr, because:\r\ne, because:\r\ner");

    auto other = error("T::o", 5, L"o");
    e.appendAsReasonTo(other);
    ASSERT_NE(other.getReason(), nullptr);
    // Each target gets a clone of e of its own, so extending one chain does not reach into the
    // other.
    EXPECT_NE(other.getReason(), target.getReason()->getReason());
    // The clones share e's own chain.
    EXPECT_EQ(other.getReason()->getReason(), target.getReason()->getReason()->getReason());
}

// Attaching an exception to a chain that already holds one of its links would close a cycle.
TEST(ExceptionTest, AttachingIntoOwnChainNeverLoops)
{
    struct Case
    {
        const char* name;
        std::wstring expected;
        void (*attach)(ErrorMessageException& x, ErrorMessageException& y);
    };
    // Linking a clone of x is enough in the first case. In the others the clone would share the
    // reason y that it is hung behind, giving y, x, y and so on without end. The expected texts
    // show that y is copied as well and that the chain stops there.
    const Case cases[] = {
        {"self without reason", L"x, because:\r\nx",
         [](ErrorMessageException& x, ErrorMessageException&) { x.appendAsReasonTo(x); }},
        {"self with reason", L"x, because:\r\ny, because:\r\nx, because:\r\ny",
         [](ErrorMessageException& x, ErrorMessageException& y)
         {
             y.appendAsReasonTo(x);
             x.appendAsReasonTo(x);
         }},
        {"onto its own reason", L"y, because:\r\nx, because:\r\ny",
         [](ErrorMessageException& x, ErrorMessageException& y)
         {
             y.appendAsReasonTo(x);
             x.appendAsReasonTo(*x.getReason());
         }},
    };
    for (const Case& c : cases)
    {
        auto x = error("T::x", 1, L"x");
        auto y = error("T::y", 2, L"y");
        c.attach(x, y);
        // The last case attaches to x's reason, so its chain has to be read from there. The
        // expected text tells which: it begins with y only in that case.
        const Exception* start = c.expected.rfind(L'y', 0) == 0 ? x.getReason() : &x;
        EXPECT_EQ(text(start->getMessage()), c.expected) << c.name;
    }
}

// Contexts say where a link happened: they stand before it (the newest first), never after it as causes,
// and go with the link into the chains it joins.
TEST(ExceptionTest, ContextsStandBeforeTheirLink)
{
    auto cause = error("T::cause", 1, L"cause");
    error("T::deeper", 2, L"deeper").appendAsReasonTo(cause);
    cause.addContext(error("T::inner", 3, L"inner"));
    // Copied between the two contexts: it has to carry "inner" but must not see "outer", which is
    // added to the original later.
    const ErrorMessageException before(cause);
    cause.addContext(error("T::outer", 4, L"outer"));

    EXPECT_EQ(text(cause.getMessage()), L"outer, because:\r\ninner, because:\r\ncause, because:\r\ndeeper");
    // Contexts belong to the composed messages only; the link's own message stays as it was.
    EXPECT_EQ(text(cause.getOwnMessage()), L"cause");
    EXPECT_EQ(text(before.getMessage()), L"inner, because:\r\ncause, because:\r\ndeeper");
    EXPECT_EQ(text(cause.getLongMessage()),
              L"T::outer(4): Exception: outer (class Corvane::ErrorMessageException, T::outer), because:\r\n"
              L"T::inner(3): Exception: inner (class Corvane::ErrorMessageException, T::inner), because:\r\n"
              L"T::cause(1): Exception: cause (class Corvane::ErrorMessageException, T::cause), because:\r\n"
              L"T::deeper(2): Exception: deeper (class Corvane::ErrorMessageException, T::deeper)");

    // Converted later, the link keeps its contexts in its place of the new chain; clones share them.
    auto converted = error("T::new", 5, L"new") << cause;
    EXPECT_EQ(text(converted.getMessage()),
              L"new, because:\r\nouter, because:\r\ninner, because:\r\ncause, because:\r\ndeeper");
    RefCntPtr<Exception> copy(converted.clone());
    EXPECT_EQ(text(copy->getMessage()), text(converted.getMessage()));

    // A context given with reasons or contexts of its own adds its own message only.
    auto context = error("T::ctx", 6, L"ctx");
    error("T::ctxReason", 7, L"ctx reason").appendAsReasonTo(context);
    context.addContext(error("T::ctxContext", 8, L"ctx context"));
    auto plain = error("T::plain", 9, L"plain");
    plain.addContext(context);
    // Only "ctx" appears: neither the reason nor the context that it carried is taken along.
    EXPECT_EQ(text(plain.getMessage()), L"ctx, because:\r\nplain");
}

TEST(ExceptionTest, WhatIsCachedAndCopiedWithOwnBuffer)
{
    auto e = error("T::w", 7, L"w\u00e9");
    const char* first = e.what();
    // The text is UTF-8, so the one character U+00E9 becomes the bytes C3 A9.
    EXPECT_STREQ(first, "T::w(7): Exception: w\xc3\xa9 (class Corvane::ErrorMessageException, T::w)");
    EXPECT_EQ(e.what(), first);

    error("T::late", 8, L"late").appendAsReasonTo(e);
    // The text is composed once. A reason attached afterwards does not change it, and pointers
    // handed out earlier stay valid as long as the object lives.
    EXPECT_EQ(e.what(), first);

    // Made with new so that it can be destroyed before its copy. A copy that shared the buffer
    // would be left with a dangling pointer.
    auto* source = new ErrorMessageException(e);
    const char* sourceText = source->what();
    ErrorMessageException copy(*source);
    EXPECT_NE(copy.what(), sourceText);
    EXPECT_STREQ(copy.what(), sourceText);
    delete source;
    // e had gained a reason before it was copied, so equal text also shows that the cached text
    // travelled along and was not composed again.
    EXPECT_STREQ(copy.what(), first);
}

TEST(ExceptionTest, WhatNeverRaises)
{
    BrokenMessage e;
    // The failure while composing is swallowed and a fixed text returned, since what() must not
    // raise. getMessage has no such duty and lets the error through.
    EXPECT_STREQ(e.what(), Exception::whatFallback);
    EXPECT_THROW(e.getMessage(), std::runtime_error);
}

TEST(ExceptionTest, EmptyLocationLongMessage)
{
    InterfaceNotImplementedException e(typeid(std::exception), typeid(int));
    const std::wstring lm = text(e.getLongMessage());
    // Without a location the function names are empty and the line is 0, but the punctuation
    // around them stays: the text starts with "(0)" and ends with a comma, a blank and the closing
    // bracket.
    EXPECT_EQ(lm.rfind(L"(0): Exception: ", 0), 0u) << lm;
    EXPECT_EQ(lm.substr(lm.size() - 3), L", )") << lm;
}

TEST(ExceptionTest, CloneKeepsClassLocationAndSharedReason)
{
    WriteIteratorNoSpace e(CodeLocation{"T::write", 42, "T::write"}, typeid(wchar_t));
    error("T::r", 1, L"reason").appendAsReasonTo(e);

    RefCntPtr<Exception> copy(e.clone());
    EXPECT_NE(dynamic_cast<WriteIteratorNoSpace*>(copy.get()), nullptr);
    EXPECT_EQ(text(copy->getLongMessage()), text(e.getLongMessage()));
    // The same pointer, not just an equal text: a clone shares the reason chain of its source.
    EXPECT_EQ(copy->getReason(), e.getReason());
}

// A combined class holds its Exception part virtually: the placed copy must still carry location and reason.
TEST(ExceptionTest, CloneIntoAllocatorCopiesVirtualExceptionPart)
{
    // Aligned to 16 bytes because the copy is constructed right inside this array.
    alignas(16) unsigned char buffer[1024];
    AllocInBuffer alloc(buffer, sizeof buffer);
    IteratorNoMoreItems e(CodeLocation{"T::next", 9, "T::next"}, typeid(int));
    error("T::r", 1, L"reason").appendAsReasonTo(e);
    (void)e.what();

    // what() was called above, so there is a cached text for the copy to carry.
    Exception* copy = e.cloneInto(alloc);
    // getObjectSize must match the block really taken, because the caller may size a buffer by it.
    EXPECT_EQ(alloc.getUsed(), e.getObjectSize());
    EXPECT_EQ(copy->getLocation().line, 9);
    EXPECT_EQ(copy->getReason(), e.getReason());
    EXPECT_STREQ(copy->what(), e.what());

    // A placed copy has a wrapper class as its dynamic type, and a freshly composed long message
    // names that wrapper. Putting the plain class name back makes the rest comparable. The cached
    // text above needs no such step, as it was composed by the source.
    std::wstring lm = text(copy->getLongMessage());
    const std::wstring expected = text(e.getLongMessage());
    const std::wstring cls = L"class Corvane::IteratorNoMoreItems";
    const std::wstring cloned = L"class Corvane::ICloneable::ClonedObject<" + cls + L">";
    const std::size_t pos = lm.find(cloned);
    ASSERT_NE(pos, std::wstring::npos) << lm;
    lm.replace(pos, cloned.size(), cls);
    EXPECT_EQ(lm, expected);

    // Deleting through the base pointer has to hand the block back to the allocator that gave it,
    // not to the heap; the used count falling to 0 shows it.
    delete copy;
    EXPECT_EQ(alloc.getUsed(), 0u);
}

namespace
{

class CountingAlloc : public IRuntimeAlloc
{
public:
    using IRuntimeAlloc::alloc;
    std::size_t allocated = 0;
    std::size_t freed = 0;
    void* alloc(std::size_t size) override
    {
        // Adds up bytes, not calls, so that a block returned with a wrong size shows as a
        // difference between the two sums.
        allocated += size;
        return ::operator new(size);
    }
    void dealloc(void* block, std::size_t size) override
    {
        freed += size;
        ::operator delete(block);
    }
};

} // namespace

TEST(ExceptionTest, PlacedCloneReturnsExactlyItsBlock)
{
    const CodeLocation loc{"T::p", 3, "T::p"};
    const ErrorMessageException plain(loc, String(L"text"));
    const ErrNoWithDescException combined(loc, 5, String(L"desc"));
    const RangeException<unsigned int> range(loc, 0, 1, 2);
    // Three kinds of class seen through the base pointer: a plain one, a combined one and a
    // template. For each, the size allocated, the size reported and the size freed have to agree.
    const Exception* cases[] = {&plain, &combined, &range};
    for (const Exception* e : cases)
    {
        // A fresh allocator for each case keeps the sums apart.
        CountingAlloc alloc;
        Exception* copy = e->cloneInto(alloc);
        EXPECT_EQ(alloc.allocated, e->getObjectSize()) << typeid(*e).name();
        EXPECT_EQ(copy->getObjectSize(), e->getObjectSize());
        EXPECT_EQ(text(copy->getMessage()), text(e->getMessage()));
        delete copy;
        EXPECT_EQ(alloc.freed, alloc.allocated) << typeid(*e).name();
    }
}

TEST(ExceptionTest, CloneIntoTooSmallBufferChangesNothing)
{
    alignas(16) unsigned char buffer[16];
    AllocInBuffer alloc(buffer, sizeof buffer);
    OutOfMemoryException e(CodeLocation{"T::m", 1, "T::m"}, 10);
    // The refusal comes before anything is constructed, so the buffer counts as untouched
    // afterwards.
    EXPECT_THROW(e.cloneInto(alloc), AllocatorLimitException);
    EXPECT_EQ(alloc.getUsed(), 0u);
}

TEST(ExceptionTest, ThrowCopyRaisesDynamicClass)
{
    RefCntPtr<Exception> kept(error("T::k", 5, L"kept").clone());
    try
    {
        // Throwing *kept directly would copy by static type and raise a bare Exception. The
        // virtual call lets the object raise its own class, which the handler below needs.
        kept->throwCopy();
    }
    catch (const ErrorMessageException& e)
    {
        EXPECT_EQ(text(e.getMessage()), L"kept");
        return;
    }
    FAIL();
}

namespace
{

struct DropsDuringUnwind
{
    bool* dropped;
    // Without noexcept(false) the rethrown exception would end the process at the edge of the
    // destructor.
    ~DropsDuringUnwind() noexcept(false)
    {
        try
        {
            throw std::runtime_error("cleanup failed");
        }
        catch (...)
        {
            // Has to be called inside a handler, since it rethrows the exception being handled.
            // When it returns, that exception is dropped and the next statement records it.
            rethrowUnlessUnwinding();
            *dropped = true;
        }
    }
};

struct CountsAtCreation
{
    // Remembers how many exceptions were under way when the object was made. Only a higher number
    // at destruction means that this object itself is being unwound.
    int uncaught = std::uncaught_exceptions();
    ~CountsAtCreation() noexcept(false)
    {
        try
        {
            throw std::runtime_error("cleanup failed");
        }
        catch (...)
        {
            rethrowUnlessUnwinding(uncaught);
        }
    }
};

} // namespace

TEST(ExceptionTest, RethrowUnlessUnwinding)
{
    bool dropped = false;
    // While another exception unwinds: dropped, the original one arrives.
    try
    {
        // Destroyed while "original" unwinds. If the cleanup error left the destructor now, the
        // process would end.
        DropsDuringUnwind guard{&dropped};
        throw error("T::u", 1, L"original");
    }
    catch (const ErrorMessageException& e)
    {
        EXPECT_EQ(text(e.getMessage()), L"original");
    }
    EXPECT_TRUE(dropped);

    // Outside unwinding: rethrown.
    dropped = false;
    // The guard leaves its scope normally here, so the cleanup error has to come out, and the line
    // that sets the flag is never reached.
    EXPECT_THROW({ DropsDuringUnwind guard{&dropped}; }, std::runtime_error);
    EXPECT_FALSE(dropped);

    // An object made during unwinding and destroyed normally still rethrows.
    struct MakesInDestructor
    {
        bool* rethrown;
        // Destructors are noexcept by default, so the error from inner has to be caught in here.
        ~MakesInDestructor()
        {
            try
            {
                // One exception is already under way when inner is made, and still one when it
                // goes: its own error is in a handler by then and no longer counts. 1 equals 1, so
                // it rethrows. Asking only whether anything unwinds would wrongly drop the error.
                CountsAtCreation inner;
            }
            catch (const std::runtime_error&)
            {
                *rethrown = true;
            }
        }
    };
    bool rethrown = false;
    try
    {
        MakesInDestructor m{&rethrown};
        // An int cannot be mistaken for the runtime_error that inner raises.
        throw 1;
    }
    catch (int)
    {
    }
    EXPECT_TRUE(rethrown);
}
