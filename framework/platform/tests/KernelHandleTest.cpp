// The kernel handle owner: every handle closed once, by the owner that holds it last; the system's own
// bookkeeping (GetHandleInformation) tells whether a handle is still open.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

#include "framework/platform/KernelHandle.h"

using namespace Corvane;

namespace
{

bool isOpen(void* handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

void* newEvent()
{
    void* const event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(event, nullptr);
    return event;
}

} // namespace

TEST(KernelHandleTest, MovedFromAndReleasedOwnersCloseNothing)
{
    void* const raw = newEvent();
    {
        KernelHandle last;
        {
            KernelHandle first(raw);
            KernelHandle second(std::move(first));
            // NOLINTNEXTLINE(bugprone-use-after-move): a moved-from owner holds nothing
            EXPECT_FALSE(first.isValid());
            last = std::move(second);
        }
        EXPECT_TRUE(isOpen(raw)); // the two owners that let go did not close it
        EXPECT_EQ(last.get(), raw);
        void* const handedOn = last.release();
        EXPECT_EQ(handedOn, raw);
        EXPECT_EQ(last.get(), nullptr);
    }
    EXPECT_TRUE(isOpen(raw)); // released: the new owner's
    KernelHandle newOwner(raw);
    newOwner.reset();
    EXPECT_FALSE(isOpen(raw));
    newOwner.reset(); // a second reset closes nothing more
}

TEST(KernelHandleTest, AssigningOverAnOwnedHandleClosesItAndKeepsTheNewOne)
{
    void* const oldEvent = newEvent();
    void* const newer = newEvent();
    KernelHandle owner(oldEvent);
    KernelHandle other(newer);
    owner = std::move(other);
    EXPECT_FALSE(isOpen(oldEvent));
    EXPECT_TRUE(isOpen(newer));
    KernelHandle& same = owner;
    owner = std::move(same); // assigning an owner to itself keeps its handle open
    EXPECT_TRUE(isOpen(newer));
    EXPECT_EQ(owner.get(), newer);

    void* const third = newEvent();
    owner.reset(third);
    EXPECT_FALSE(isOpen(newer));
    EXPECT_TRUE(isOpen(third));
}

TEST(KernelHandleTest, NullAndTheInvalidValueAreNoHandle)
{
    for (void* value : {static_cast<void*>(nullptr), INVALID_HANDLE_VALUE})
    {
        KernelHandle owner(value);
        EXPECT_FALSE(owner.isValid());
        EXPECT_EQ(owner.get(), value); // as taken, for callers that compare with the system's value
        EXPECT_FALSE(KernelHandle::isHandle(value));
    }
    EXPECT_EQ(KernelHandle::invalidValue(), INVALID_HANDLE_VALUE);
    const KernelHandle event(newEvent());
    EXPECT_TRUE(event.isValid());
}

TEST(KernelHandleTest, ClosingKeepsTheLastErrorOfTheFailedCall)
{
    // A handle protected from closing makes the close itself fail: the error that a message reads after
    // the owner let go is still the one of the call before.
    void* const raw = newEvent();
    ASSERT_TRUE(SetHandleInformation(raw, HANDLE_FLAG_PROTECT_FROM_CLOSE, HANDLE_FLAG_PROTECT_FROM_CLOSE));
    {
        KernelHandle owner(raw);
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetHandleInformation(raw, HANDLE_FLAG_PROTECT_FROM_CLOSE, 0);
    KernelHandle owner(raw);
    SetLastError(ERROR_ACCESS_DENIED);
    owner.reset();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(isOpen(raw));
}
