// Ring link of the copies that share one resource. A new object is a ring of one; a copy joins the ring of
// its source; the member that is alone in its ring when it goes is the last holder and finishes the resource.
#pragma once

namespace Corvane
{

class SharedResource
{
public:
    SharedResource() noexcept : next(this) {}
    // The copy is linked in directly after the source.
    SharedResource(const SharedResource& source) noexcept : next(source.next)
    {
        const_cast<SharedResource&>(source).next = this;
    }
    // Assignment never copies the link: the object stays in its own ring.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    SharedResource& operator=(const SharedResource&) noexcept { return *this; }
    ~SharedResource() { unlink(); }

    bool isShared() const noexcept { return next != this; }
    // Takes the object out of its ring and makes it a ring of one.
    void unlink() noexcept;

    // Walks the ring from this member: fn(member) for every other member.
    template <class Fn> void forEachOther(Fn fn)
    {
        for (SharedResource* p = next; p != this; p = p->next)
            fn(*p);
    }

private:
    SharedResource* next;
};

} // namespace Corvane
