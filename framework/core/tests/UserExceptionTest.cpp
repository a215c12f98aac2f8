// Error types made from a message text and the type of their argument.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "framework/core/RefCntPtr.h"
#include "framework/core/UserException.h"

using namespace Corvane;

namespace
{

// The variable itself is the template argument, not its characters, since a string literal's
// address cannot be one. Each text variable therefore makes a type of its own.
extern const char* const exceptionScriptErrorCode;
const char* const exceptionScriptErrorCode =
    "Cannot install package '%3' script '%2' has exited with code %1";
extern const char* const errorOpen;
const char* const errorOpen = "Cannot open '%1'";
extern const char* const errorCount;
const char* const errorCount = "Count %1";
extern const char* const errorOrder;
const char* const errorOrder = "%1 %2 %3";

using ScriptError = UserException<exceptionScriptErrorCode, VarArg<String, String, int>>;
using OpenError = UserException<errorOpen, String>;
using OpenErrorWide = UserException<errorOpen, const wchar_t*>;
using CountError = UserException<errorCount, unsigned int>;
using OtherCountError = UserException<errorOpen, unsigned int>;

const CodeLocation here{"T::f", 1, "T::f"};

std::wstring text(const String& s)
{
    // The data pointer of an empty String may be null, which must not reach the std::wstring
    // constructor.
    return std::wstring(s.getData() ? s.getData() : L"", s.getLength());
}

} // namespace

TEST(UserExceptionTest, RendersArguments)
{
    // Placeholders count from the end of the list: 3 is %1, "install.bat" is %2 and "pkg" is %3.
    EXPECT_EQ(text(ScriptError(here, {String(L"pkg"), String(L"install.bat"), 3}).getOwnMessage()),
              L"Cannot install package 'pkg' script 'install.bat' has exited with code 3");
    // The last value of the list is %1.
    EXPECT_EQ(
        text(UserException<errorOrder, VarArg<String, String, int>>(here, {String(L"a"), String(L"b"), 3})
                 .getOwnMessage()),
        L"3 b a");
    EXPECT_EQ(text(OpenError(here, String(L"x.ini")).getOwnMessage()), L"Cannot open 'x.ini'");
    // Above the largest signed 32-bit value, so rendering it as int would print a negative number.
    EXPECT_EQ(text(CountError(here, 4000000000u).getOwnMessage()), L"Count 4000000000");
    EXPECT_EQ(text(OpenError(here, String()).getOwnMessage()), L"Cannot open ''");
}

TEST(UserExceptionTest, EachTextIsItsOwnClass)
{
    // Both classes carry an unsigned int and differ in their text alone. The handler for the other
    // text stands first, so it would catch the error if the two were related.
    try
    {
        throw CountError(here, 1);
    }
    catch (const OtherCountError&)
    {
        FAIL() << "caught by another text's class";
    }
    catch (const CountError& e)
    {
        EXPECT_EQ(e.getArg(), 1u);
    }
}

// The wide text is copied: a clone outlives the caller's buffer.
TEST(UserExceptionTest, WideTextOutlivesRaiseSite)
{
    wchar_t name[16];
    std::wcscpy(name, L"first.txt");
    RefCntPtr<Exception> kept;
    {
        OpenErrorWide e(here, name);
        // The clone is held through the base type and lives on after e is destroyed at the end of
        // the block.
        kept = e.clone();
    }
    // Nine characters over nine: had the clone kept the pointer, the message would now show the
    // X's.
    std::wcscpy(name, L"XXXXXXXXX");
    EXPECT_EQ(text(kept->getOwnMessage()), L"Cannot open 'first.txt'");
    try
    {
        // Thrown through a base pointer, yet the handler for the derived class must catch it, so
        // the copy keeps its full type.
        kept->throwCopy();
    }
    catch (const OpenErrorWide& e)
    {
        EXPECT_EQ(text(e.getMessage()), L"Cannot open 'first.txt'");
    }
}
