// The framework error classes: own messages, static descriptions, catching by marker base, raisers.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <new>
#include <string>

#include "framework/core/FrameworkExceptions.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/StaticAlloc.h"
#include "framework/core/SystemHooks.h"

using namespace Corvane;

// Declared outside the unnamed namespace, so the expected messages can name it without a
// qualifier.
struct SomeService
{
};

namespace
{

// No message expected below contains this location, so an own message must not depend on where the
// error was raised.
const CodeLocation here{"T::f", 1, "T::f"};

// A String may hand out a null pointer, which std::wstring must not be given, so an empty literal
// stands in. This relies on a null pointer coming with length 0.
std::wstring text(const String& s)
{
    return std::wstring(s.getData() ? s.getData() : L"", s.getLength());
}

// The addresses are plain numbers made into pointers and must not be dereferenced. The second one
// needs more than 32 bits, so a message that cut addresses to 32 bits would fail; it also means
// the code compiles only where uintptr_t is wider than that.
MemoryLeakList twoLeaks()
{
    MemoryLeakList leaks(2);
    leaks.add(reinterpret_cast<const void*>(std::uintptr_t{0x1A2B}), 16, 1);
    leaks.add(reinterpret_cast<const void*>(std::uintptr_t{0x123456789AB}), 32, 2);
    return leaks;
}

} // namespace

TEST(FrameworkExceptionsTest, OwnMessages)
{
    // Each row raises through its own callable, so direct throws and the throwing helper functions
    // share one loop.
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        std::wstring expected;
    };
    // RangeException takes low, high, value and then two flags saying which bounds count: 0, 10,
    // 12 with false, true gives "12 cannot be above 10", and the low bound is ignored. The helper
    // takes the value first, so 5, 0, 3 there equals 0, 3, 5 in the constructor. A UTF-8 byte is
    // printed with two hex digits, hence 0x0A.
    const Case cases[] = {
        {"range, both bounds", [] { throw RangeException<unsigned int>(here, 0, 3, 5); },
         L"Range exception: 5 cannot be outside of range < 0 ; 3 >"},
        {"range, high bound", [] { throw RangeException<unsigned int>(here, 0, 10, 12, false, true); },
         L"Range exception: 12 cannot be above 10"},
        {"range, low bound", [] { throw RangeException<unsigned int>(here, 3, 0, 1, true, false); },
         L"Range exception: 1 cannot be below 3"},
        {"range, no bound", [] { throw RangeException<unsigned int>(here, 0, 0, 12, false, false); },
         L"Range exception: 12 is not in unspecified range"},
        {"range helper", [] { throwRangeException<unsigned int>(here, 5u, 0u, 3u); },
         L"Range exception: 5 cannot be outside of range < 0 ; 3 >"},
        {"allocator limit", [] { throwAllocatorLimitException(here, 12, 8, typeid(StaticAlloc<8>)); },
         L"Allocator 'class Corvane::StaticAlloc<8>' cannot perform allocation of 12 item(s), because only 8 "
         L"items "
         L"are available"},
        {"memory leak", [] { throw MemoryLeakException(here, twoLeaks()); },
         L"Memory leak detected: \r\n\tAddr: 0x1A2B, size: 16, id: 1 \r\n\tAddr: 0x123456789AB, size: 32, "
         L"id: 2 \r\n"},
        {"out of memory", [] { throwOutOfMemoryException(here, 100); },
         L"Out of memory. Cannot allocate 100 bytes."},
        {"null pointer", [] { throwNullPointerException(here); }, L"Invalid usage of NULL pointer"},
        {"invalid param", [] { throwInvalidParamException(here, 1, L"Required package is not found: x"); },
         L"Invalid parameter 1: 'Required package is not found: x'"},
        {"interface", [] { throwInterfaceNotImplemented(typeid(SomeService), typeid(String)); },
         L"Object 'class Corvane::String' doesn't implement the interface 'class SomeService'"},
        {"write no space", [] { throwWriteIteratorNoSpace(here, typeid(wchar_t)); },
         L"There is no space to write object of type: 'wchar_t'"},
        {"no more items", [] { throwIteratorNoMoreItems(here, typeid(String)); },
         L"Iterator has no more objects of given type: 'class Corvane::String'"},
        {"no more objects", [] { throw NoMoreObjects(here, typeid(int)); },
         L"There are no more objects of required type: 'int'"},
        {"error message", [] { throw ErrorMessageException(here, String(L"Access denied")); },
         L"Access denied"},
        {"number format", [] { throwInvalidNumberFormatException(here, "12a", 3); }, L"12a"},
        {"utf-8 byte", [] { throw InvalidUTF8Character(here, 0x0A); },
         L"Invalid UTF-8 character / sequence: 0x0A"},
        {"utf-8 lead byte", [] { throw InvalidUTF8Character(here, 0xC3); },
         L"Invalid UTF-8 character / sequence: 0xC3"},
        {"unsupported feature",
         [] { throw UnsupportedFeatureOnClass<SomeService>(here, String(L"commitOnClose")); },
         L"Instance of class 'class Corvane::UnsupportedFeatureOnClass<class SomeService>' doesn't support "
         L"the feature "
         L"'commitOnClose'"},
        {"unknown", [] { throw UnknownException(here); }, L"Unknown exception (not std::exception)"},
        {"std exception", [] { throw StdException(here, std::bad_alloc()); },
         L"std::bad_alloc (class std::bad_alloc)"},
        {"errno unknown", [] { throw ErrNoException(here, 123456789); }, L"Error nr: 123456789 - <n/a>"},
        {"errno with description", [] { throw ErrNoWithDescException(here, 123456789, String(L"d")); },
         L"d - Error nr: 123456789 - <n/a>"},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.raise();
            // Not fatal, so the rows after a silent one are still run.
            ADD_FAILURE() << c.name << ": nothing raised";
        }
        catch (const Exception& e)
        {
            // Caught by the common base, so the message has to come from the derived class through
            // the reference.
            EXPECT_EQ(text(e.getOwnMessage()), c.expected) << c.name;
            // Every class survives a copy on the heap with the same message.
            RefCntPtr<Exception> copy(e.clone());
            // The message is compared again on the clone, so the data behind it, such as the leak
            // list or the range bounds, has to be carried over too.
            EXPECT_EQ(text(copy->getOwnMessage()), c.expected) << c.name;
        }
    }
}

// The system text comes through the hook the platform installs; the core alone has none.
bool fakeSystemText(std::uint32_t errorNr, wchar_t* text, std::size_t capacity)
{
    // Five characters and the terminator need a capacity of 6. Returning false means there is no
    // text, which the exception shows as <n/a>.
    if (errorNr != 2 || capacity < 6)
        return false;
    std::wcscpy(text, L"gone.");
    return true;
}

TEST(FrameworkExceptionsTest, ErrNoCarriesTheSystemTextOfTheHook)
{
    // The hook is shared by the whole process, and the table of own messages expects <n/a>, so the
    // previous one is kept and put back at the end. The checks in between are not fatal, so a
    // failed one does not skip the restore.
    const SystemErrorTextHook before = setSystemErrorTextHook(&fakeSystemText);
    // The exception is built and asked for its message within one statement, so both happen while
    // this hook is set.
    EXPECT_EQ(text(ErrNoException(here, 2).getOwnMessage()), L"Error nr: 2 - gone.");
    EXPECT_EQ(text(ErrNoException(here, 3).getOwnMessage()), L"Error nr: 3 - <n/a>");
    // With no hook, number 2 loses the text it had a moment ago, which shows that the lookup
    // depends on the hook and not on the number.
    setSystemErrorTextHook(nullptr);
    EXPECT_EQ(text(ErrNoException(here, 2).getOwnMessage()), L"Error nr: 2 - <n/a>");
    setSystemErrorTextHook(before);
}

TEST(FrameworkExceptionsTest, StdExceptionWrapsFrameworkExceptionAsReason)
{
    const ErrorMessageException inner(here, String(L"inner"));
    // The static type hides that this is a framework error, so the wrapper has to find out at run
    // time. It then reports the dynamic type and keeps the error as its reason.
    const std::exception& asStd = inner;
    StdException wrapper(CodeLocation{"T::h", 2, "T::h"}, asStd);
    EXPECT_EQ(
        text(wrapper.getOwnMessage()),
        L"Corvane exception caught as StdException (see reason) (class Corvane::ErrorMessageException)");
    // getMessage follows the chain of reasons: the wrapper's own message, then ", because:" and a
    // line break, then the inner message. getOwnMessage stops before the first of these additions.
    EXPECT_EQ(
        text(wrapper.getMessage()),
        L"Corvane exception caught as StdException (see reason) (class Corvane::ErrorMessageException), "
        L"because:\r\ninner");
}

TEST(FrameworkExceptionsTest, StdExceptionKeepsTextThatIsNotUtf8)
{
    // A lone E9 announces a three-byte UTF-8 sequence that never comes, so decoding it as UTF-8
    // fails. The byte must still show up, as the character with the same value, U+00E9.
    StdException e(here, std::runtime_error("caf\xe9"));
    EXPECT_EQ(text(e.getOwnMessage()), L"caf\u00e9 (class std::runtime_error)");
}

TEST(FrameworkExceptionsTest, StaticDescriptions)
{
    // Two classes share this text: the errno exception and the one with an added description,
    // whose "d" must not appear here.
    const std::string errNo =
        "Exception contains stored errno. It is thrown when system call failed and error cannot "
        "be handled by different way";
    // Shared by the general class and by both iterator errors, the writing one included.
    const std::string noMore =
        "Program encounters this exception, when it tries to work with more objects than it is "
        "available. Exception is being used with iterators";
    // The reference binds to a temporary in each row. Aggregate initialization extends the
    // temporaries' life to that of the array; a constructor taking the reference would leave them
    // dangling before the loop runs.
    struct Case
    {
        const Exception& e;
        std::string expected;
    };
    // Descriptions belong to the class, so the values passed in do not matter. The comparison is
    // exact, down to the trailing space in the first text. Two rows expect the fallback used by a
    // class without a description.
    const Case cases[] = {
        {ErrorMessageException(here, String(L"x")), "This kind exception is used in rare cases to report "
                                                    "situations with very low probability, or to report "
                                                    "general failures. "},
        {MemoryLeakException(here, twoLeaks()), "Memory leak detected"},
        {ErrNoException(here, 2), errNo},
        {ErrNoWithDescException(here, 2, String(L"d")), errNo},
        {RangeException<unsigned int>(here, 0, 1, 2), "Exception is thrown, when value used in operation has "
                                                      "been out of allowed range. Exception's description "
                                                      "should show the value and the allowed range."},
        {NoMoreObjects(here, typeid(int)), noMore},
        {WriteIteratorNoSpace(here, typeid(int)), noMore},
        {IteratorNoMoreItems(here, typeid(int)), noMore},
        {AllocatorLimitException(here, 1, 0, typeid(int)),
         "Exception can be thrown by various allocators, when they cannot extends allocated memory due "
         "allocator "
         "limit"},
        {NullPointerException(here), "Try to reference object with NULL or nil pointer"},
        {OutOfMemoryException(here, 1), "This execption has no static description"},
        {UnknownException(here), "This execption has no static description"},
    };
    // typeid on the reference gives the derived class, so a failure names the row it came from.
    for (const Case& c : cases)
        EXPECT_EQ(c.e.getStaticDesc(), c.expected) << typeid(c.e).name();
}

TEST(FrameworkExceptionsTest, CaughtByMarkerBases)
{
    // The parameter has the base type, so a plain throw of it would slice the object to Exception
    // and no marker could catch it. Going through clone and throwCopy keeps the derived type.
    auto raise = [](const Exception& e) { e.clone()->throwCopy(); };
    EXPECT_THROW(raise(OutOfMemoryException(here, 1)), SystemException);
    EXPECT_THROW(raise(ErrNoWithDescException(here, 2, String(L"d"))), SystemException);
    EXPECT_THROW(raise(MemoryLeakException(here, twoLeaks())), SystemException);
    EXPECT_THROW(raise(RangeException<unsigned int>(here, 0, 1, 2)), IRangeException);
    EXPECT_THROW(raise(WriteIteratorNoSpace(here, typeid(int))), IteratorException);
    // This class can be caught along two paths: here as NoMoreObjects, and below as
    // IteratorException.
    EXPECT_THROW(raise(IteratorNoMoreItems(here, typeid(int))), NoMoreObjects);
    EXPECT_THROW(raise(NullPointerException(here)), PointerException);
    EXPECT_THROW(raise(UnsupportedFeatureOnClass<SomeService>(here, String(L"f"))), UnsupportedFeature);

    // One Exception part: the marker keeps the location given to the class.
    try
    {
        throwIteratorNoMoreItems(CodeLocation{"T::next", 77, "T::next"}, typeid(int));
    }
    catch (const IteratorException& e)
    {
        EXPECT_EQ(e.getLocation().line, 77);
        EXPECT_STREQ(e.getLocation().function, "T::next");
    }
}

TEST(FrameworkExceptionsTest, LeakListIsSharedWithTheException)
{
    // Holding a list counts as one holder, and the local variable is the first.
    MemoryLeakList leaks = twoLeaks();
    EXPECT_EQ(leaks.getHolders(), 1u);
    {
        MemoryLeakException e(here, leaks);
        // The copy is under test.
        MemoryLeakException copy(e); // NOLINT(performance-unnecessary-copy-initialization)
        // The variable, the exception and its copy make three holders of one list, so copying an
        // exception does not duplicate the records.
        EXPECT_EQ(leaks.getHolders(), 3u);
        EXPECT_EQ(copy.getLeaks()[1].address, std::uintptr_t{0x123456789AB});
    }
    // Both exceptions gave up their share when the block closed.
    EXPECT_EQ(leaks.getHolders(), 1u);
    // The capacity is fixed at construction. The second add is refused with false and leaves the
    // count at 1, and a null address is accepted like any other.
    MemoryLeakList full(1);
    EXPECT_TRUE(full.add(nullptr, 1, 1));
    EXPECT_FALSE(full.add(nullptr, 2, 2));
    EXPECT_EQ(full.getCount(), 1u);
}
