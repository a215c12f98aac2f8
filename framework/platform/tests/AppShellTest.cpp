// Application shell in process: the registry of services, the application list, exception sorting and
// the command-line iterator's rules.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/InterfaceNotImplementedException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/StdException.h"
#include "framework/core/UnknownException.h"
#include "framework/platform/App.h"
#include "framework/platform/CmdLineIterator.h"
#include "framework/platform/ExceptionWindow.h"
#include "framework/platform/HInstanceService.h"
#include "framework/platform/NoCurrentApplicationException.h"
#include "framework/platform/Services.h"
#include "framework/platform/StartApp.h"

using namespace Corvane;

namespace
{

struct IColour : IInterface
{
    virtual int colour() const = 0;
};
struct Colour : IColour
{
    // The tests tell services apart by this number. They use values above zero, because colourOf()
    // gives -1 when there is no service.
    explicit Colour(int c) : value(c) {}
    int colour() const override { return value; }
    int value;
};
// An empty interface that serves purely as a second registration key.
struct IShape : IInterface
{
};

int colourOf(const IServices& services)
{
    const IColour* c = services.findIfc<IColour>();
    return c == nullptr ? -1 : c->colour();
}

// Services of one type stack up, and the newest answers. After red (1) and green (2) the answer is
// 2; removing without naming an object takes green off and uncovers red.
TEST(ServicesTest, NewestRegistrationAnswersAndGoesFirst)
{
    Services services;
    Colour red(1), green(2), blue(3);
    EXPECT_EQ(colourOf(services), -1);
    services.addService(typeid(IColour), &red);
    services.addService(typeid(IColour), &green);
    EXPECT_EQ(colourOf(services), 2);
    services.removeService(typeid(IColour));
    EXPECT_EQ(colourOf(services), 1);
    services.addService(typeid(IColour), &green);
    services.addService(typeid(IColour), &blue);
    // Newest first, the entries are blue, green, red. Taking green out of the middle leaves two,
    // and blue (3) still answers.
    services.removeService(typeid(IColour), &green); // exactly this one
    EXPECT_EQ(services.countServices(typeid(IColour)), 2u);
    EXPECT_EQ(colourOf(services), 3);
    services.removeService(typeid(IColour), &green); // not there: nothing
    services.addService(typeid(IColour), nullptr);   // removes the newest
    EXPECT_EQ(colourOf(services), 1);
    // A null object means the newest entry here too, so red, the last one, goes.
    services.removeService(typeid(IColour), nullptr);
    EXPECT_EQ(services.countServices(typeid(IColour)), 0u); // the entry is gone
    EXPECT_EQ(colourOf(services), -1);
    // Removing from a type that has no entries must pass quietly.
    services.removeService(typeid(IColour));
    services.removeService(typeid(IShape), &red);
    // A type answers only for itself.
    services.addService(typeid(IShape), &red);
    // The object is a Colour, yet under the key IShape it is not found as IColour: the lookup goes
    // by the registered type, not by what the object is.
    EXPECT_EQ(colourOf(services), -1);
    // findIfc() reports a missing service with null, getIfc() by throwing.
    EXPECT_THROW(services.getIfc<IColour>(), InterfaceNotImplementedException);
}

// An application whose start() fails on demand. What onException() receives is kept per object in
// seen, while the order of beforeStart() calls goes to a log shared by all objects.
struct TestApp : App
{
    explicit TestApp(std::int32_t priority = 0, std::string n = "") : App(priority), name(std::move(n)) {}
    std::int32_t start(CmdLineItems items) override
    {
        // failWith picks one case for each branch of the sorting: 1 a framework exception, 2 a
        // standard one, 3 a value that is no exception class at all. With 0 the result is the item
        // count.
        if (failWith == 1)
            throw ErrorMessageException(CORVANE_LOC("TestApp::start"), String(L"framework"));
        if (failWith == 2)
            throw std::logic_error("logic");
        if (failWith == 3)
            throw 3.5;
        return static_cast<std::int32_t>(items.getCount());
    }
    void onException(const Exception& exception) override
    {
        const String text = exception.getOwnMessage();
        // One "type:message;" entry per call, so a single comparison checks both the order and the
        // class each error arrived as.
        seen += std::string(typeid(exception).name()) + ":" +
                std::string(text.getUtf8().getData(), text.getUtf8().getLength()) + ";";
        // Raised after the entry is recorded, so seen is complete even when the handler fails.
        if (raiseInHandler)
            throw std::runtime_error("handler");
    }
    void beforeStart() override
    {
        // Logged before the base call, which passes the call on to the next application. The log
        // therefore shows list order; logging afterwards would reverse it.
        log += name + " before;";
        AppBase::beforeStart();
    }
    std::string name;
    std::string seen;
    int failWith = 0;
    bool raiseInHandler = false;
    static inline std::string log;
};

TEST(AppListTest, HighestPriorityThenNewestIsCurrent)
{
    // Holds only while no other application object exists in the process, so every test here keeps
    // its applications local.
    EXPECT_THROW(AppBase::current(), NoCurrentApplicationException);
    {
        TestApp first(0, "first");
        EXPECT_EQ(&AppBase::current(), &first);
        TestApp second(0, "second");
        EXPECT_EQ(&AppBase::current(), &second);
        // With equal priorities the newer one stands in front: second, then first.
        EXPECT_EQ(second.getNextApp(), &first);
        {
            TestApp low(-1, "low");
            EXPECT_EQ(&AppBase::current(), &second);
            TestApp high(5, "high");
            EXPECT_EQ(&AppBase::current(), &high);
            // The log is static and outlives its objects, so earlier entries have to go first.
            TestApp::log.clear();
            high.beforeStart();
            // A single call on the head reaches the whole list: priority 5, then the two of
            // priority 0 with the newer first, then -1.
            EXPECT_EQ(TestApp::log, "high before;second before;first before;low before;");
        }
        // The destructors of high and low have taken them out of the list.
        EXPECT_EQ(&AppBase::current(), &second);
    }
    try
    {
        AppBase::current();
        ADD_FAILURE() << "no exception";
    }
    catch (const NoCurrentApplicationException& e)
    {
        // The location names getCurrentApp, where the exception is raised, although the caller
        // used current().
        EXPECT_STREQ(e.getLocation().function, "Corvane::AppBase::getCurrentApp");
        EXPECT_EQ(
            e.getMessage(),
            String(
                L"No current application. You have to declare at least one object that extends App class"));
    }
    TestApp negative(-3);
    EXPECT_THROW(AppBase::current(), NoCurrentApplicationException); // the head has a negative priority
}

TEST(AppListTest, RunSortsEscapingErrorsAndGivesMinusOne)
{
    TestApp app;
    const ConstStringT<wchar_t> items[] = {L"prog", L"a"};
    // Without a failure the result of start() comes through: two items give 2.
    EXPECT_EQ(runApp(app, CmdLineItems(items, 2)), 2);
    for (int kind = 1; kind <= 3; ++kind)
    {
        app.failWith = kind;
        EXPECT_EQ(runApp(app, CmdLineItems(items, 2)), -1);
    }
    // seen has gathered all three runs. The standard exception arrives wrapped in StdException
    // with its original type added to the text; the double arrives as UnknownException.
    EXPECT_EQ(app.seen, std::string(typeid(ErrorMessageException).name()) + ":framework;" +
                            typeid(StdException).name() + ":logic (class std::logic_error);" +
                            typeid(UnknownException).name() + ":Unknown exception (not std::exception);");
    // A raising handler: the error goes to the exception window (standard error here), the run still ends.
    app.raiseInHandler = true;
    app.failWith = 1;
    EXPECT_EQ(runApp(app, CmdLineItems(items, 2)), -1);
}

TEST(AppListTest, ModuleHandleServiceLivesWithItsRegistration)
{
    TestApp app;
    int module = 0;
    {
        // The test only compares this address, so any object's address will do as the handle.
        HInstanceService service(&module, static_cast<AppBase&>(app));
        app.addService(typeid(HInstanceService), &service);
        const HInstanceService* found = static_cast<const IApp&>(app).findIfc<HInstanceService>();
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getHandle(), &module);
    }
    // Nothing removed the service explicitly, so its destruction must have ended the registration;
    // otherwise the application would keep a dangling pointer.
    EXPECT_EQ(static_cast<const IApp&>(app).findIfc<HInstanceService>(), nullptr);
}

TEST(ExceptionWindowTest, TextIsMessageSeparatorLongMessage)
{
    ErrorMessageException inner(CORVANE_LOC("inner"), String(L"reason"));
    ErrorMessageException outer(CORVANE_LOC("outer"), String(L"top"));
    // Attaches inner as the cause of outer, which is where "because:" in the text comes from.
    outer << inner;
    const String text = exceptionWindowText(outer);
    const String expected = String(outer.getMessage().cStr()) + String(L"\r\n\r\n-----\r\n") +
                            String(outer.getLongMessage().cStr());
    EXPECT_EQ(text, expected);
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::wstring(text.cStr()).rfind(L"top, because:", 0), 0u);
}

// Writes each item as "kind:text", so that a whole command line can be compared at once. Reading
// begins at item number start.
std::vector<std::wstring> readAll(const std::vector<const wchar_t*>& raw, std::size_t start = 0)
{
    std::vector<ConstStringT<wchar_t>> items;
    items.reserve(raw.size());
    for (const wchar_t* r : raw)
        items.emplace_back(r);
    CmdLineIterator it(CmdLineItems(items.data(), items.size()), start);
    std::vector<std::wstring> out;
    while (it.hasItems())
    {
        const CmdLineItem item = it.peek();
        // The explicit length matters: for "-ab" the first item's text is just "a".
        const std::wstring text(item.text.getData(), item.text.getLength());
        // kind is used as an index: 0 gives S (option letter), 1 gives L (long option), 2 gives P
        // (plain item). Reordering those values would break the expectations below.
        out.push_back(std::wstring(1, L"SLP"[item.kind]) + L":" + text);
        it.next();
    }
    return out;
}

TEST(CmdLineIteratorTest, ItemKinds)
{
    using V = std::vector<std::wstring>;
    // Start 1 skips "prog". A lone "-", an empty item and a dash inside a word are plain; "--" is
    // a long option with an empty name; "-ab" yields two letters.
    EXPECT_EQ(readAll({L"prog", L"-", L"--", L"-ab", L"--x-y", L"word", L"", L"a-b"}, 1),
              (V{L"P:-", L"L:", L"S:a", L"S:b", L"L:x-y", L"P:word", L"P:", L"P:a-b"}));
    EXPECT_EQ(readAll({L"-a", L"-"}), (V{L"S:a", L"P:-"}));
}

// An option's value may be the rest of its group or the following item. peekText() also moves past
// the text it returns: after "dir" the iterator stands on the second item's T, and after "next" on
// the last T.
TEST(CmdLineIteratorTest, OptionValuesAndTheEnd)
{
    const ConstStringT<wchar_t> items[] = {L"-xTdir", L"-T", L"next", L"-T"};
    CmdLineIterator it(CmdLineItems(items, 4));
    EXPECT_EQ(it.peek().text.getData()[0], L'x');
    it.next();
    EXPECT_EQ(it.peek().text.getData()[0], L'T');
    it.next();
    ConstStringT<wchar_t> value = it.peekText();
    EXPECT_EQ(std::wstring(value.getData(), value.getLength()), L"dir");
    it.next(); // past T of the second item, which ends it
    value = it.peekText();
    EXPECT_EQ(std::wstring(value.getData(), value.getLength()), L"next");
    it.next();
    EXPECT_FALSE(it.hasItems());
    try
    {
        // The final -T has no value after it, and asking for one raises an error instead of giving
        // an empty text.
        it.peekText();
        ADD_FAILURE() << "no exception";
    }
    catch (const IteratorNoMoreItems& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::CmdLineIterator::peekText");
    }
    try
    {
        (void)it.peek();
        ADD_FAILURE() << "no exception";
    }
    catch (const IteratorNoMoreItems& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::CmdLineIterator::peek");
        EXPECT_EQ(e.getMessage(),
                  String(L"Iterator has no more objects of given type: 'class Corvane::CmdLineItem'"));
    }
}

TEST(CmdLineIteratorTest, TextOfAGroupFromItsCurrentLetter)
{
    const ConstStringT<wchar_t> items[] = {L"-ab"};
    CmdLineIterator it(CmdLineItems(items, 1));
    // Moves from a to b inside the same item.
    it.next();
    EXPECT_EQ(it.peek().text.getData()[0], L'b');
    const ConstStringT<wchar_t> rest = it.peekText(); // the rest of the group from the letter on
    EXPECT_EQ(std::wstring(rest.getData(), rest.getLength()), L"b");
}

} // namespace
