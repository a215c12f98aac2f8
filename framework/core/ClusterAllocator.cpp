/*
 * Hands out slots of one fixed size from blocks and takes them back by finding the block a pointer
 * falls into. Each cluster threads a chain of its free slots through the slots themselves and
 * keeps a bit per slot that tells used from free. alloc() and free() move clusters between the
 * full tree, the free tree and the single spare as their used counts change. finish() has to run
 * while the block source still exists: it reports the used slots and returns the blocks.
 */
#include "framework/core/ClusterAllocator.h"

#include <cstring>
#include <exception>

#include "framework/core/AllocatorLimitException.h"
#include "framework/core/MemoryLeakException.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane::ClusterAllocator
{

namespace
{

inline std::uint16_t readNext(const unsigned char* slot)
{
    std::uint16_t next;
    std::memcpy(&next, slot, sizeof next);
    return next;
}
inline void writeNext(unsigned char* slot, std::uint16_t next)
{
    std::memcpy(slot, &next, sizeof next);
}

// Orders clusters by address; a probe address compares with the cluster's block address.
struct AddressCmp
{
    std::uintptr_t key;
    int operator()(const Core::Node* n) const
    {
        const auto a = reinterpret_cast<std::uintptr_t>(n);
        return key < a ? -1 : (key > a ? 1 : 0);
    }
};

// The node must arrive with null links and balance 0, because insertNode links it as it is. A null
// result means nothing was linked, so root and count stay.
inline void linkInto(Core::Tree& tree, Core::Node* c)
{
    bool done = false;
    Core::Node* r =
        Core::Node::insertNode(tree.root, c, done, nullptr, AddressCmp{reinterpret_cast<std::uintptr_t>(c)});
    if (r)
    {
        tree.root = r;
        ++tree.count;
    }
}

// The root is stored even when it becomes null with the last node. eraseNode resets the unlinked
// node, which makes it ready for linkInto.
inline void unlinkFrom(Core::Tree& tree, Core::Node* c)
{
    bool done = false;
    Core::Node* removed = nullptr;
    tree.root =
        Core::Node::eraseNode(tree.root, AddressCmp{reinterpret_cast<std::uintptr_t>(c)}, done, removed);
    if (removed)
        --tree.count;
}

} // namespace

// Only the reference to blockSource is kept here: Allocator passes its own member, which is
// constructed after this base.
Core::Core(std::size_t slotSize, IRuntimeAlloc& blockSource)
    : m_source(blockSource), m_slotSize(slotSize), m_stride(strideFor(slotSize)),
      m_uncaughtAtCreation(std::uncaught_exceptions())
{
}

Core::~Core() noexcept(false)
{
    // After finish() nothing may be released here, since Allocator's factory, the block source, is
    // already destroyed when this base destructor runs.
    if (!m_finished)
        releaseAll();
}

unsigned char* Core::slotAt(Cluster* c, std::uint16_t i) const
{
    return reinterpret_cast<unsigned char*>(c) + HeaderSize + std::size_t(i) * m_stride;
}

std::uint64_t* Core::bitmap(Cluster* c) const
{
    return reinterpret_cast<std::uint64_t*>(reinterpret_cast<unsigned char*>(c) + HeaderSize +
                                            std::size_t(c->slotCount) * m_stride);
}

// Requires a free slot, that is firstFree != NoSlot. The next index must be read before the caller
// overwrites the slot. Slot 70 sets bit 6 of bitmap word 1.
void* Core::takeSlot(Cluster* c)
{
    const std::uint16_t i = c->firstFree;
    unsigned char* slot = slotAt(c, i);
    c->firstFree = readNext(slot);
    ++c->used;
    bitmap(c)[i / 64] |= std::uint64_t(1) << (i % 64);
    return slot;
}

Core::Cluster* Core::makeCluster()
{
    for (;;)
    {
        const std::size_t k = m_slotsPerCluster;
        const std::size_t bytes = blockSize(k);
        void* block;
        try
        {
            block = m_source.alloc(bytes);
        }
        catch (const AllocatorLimitException&)
        {
            if (k < 2)
                throw;
            // A refused size ends growth for good: if 5 slots are refused, the limit becomes 4 and
            // the loop retries with 4. A refusal of a single slot goes to the caller.
            m_slotsPerCluster = m_growthLimit = static_cast<std::uint16_t>(k - 1);
            continue;
        }
        if (!block)
            throwOutOfMemoryException(CORVANE_LOC("Corvane::ClusterAllocator::Core::makeCluster"), bytes);
        Cluster* c = new (block) Cluster;
        c->slotCount = static_cast<std::uint16_t>(k);
        // Three slots chain as 0, 1, 2, NoSlot. With at most 65535 slots the highest index is
        // 65534, so no index equals NoSlot.
        for (std::uint16_t i = 0; i < c->slotCount; ++i)
            writeNext(slotAt(c, i), i + 1 < c->slotCount ? static_cast<std::uint16_t>(i + 1) : NoSlot);
        std::memset(bitmap(c), 0, bitmapBytes(k));
        if (m_slotsPerCluster != m_growthLimit)
            ++m_slotsPerCluster;
        return c;
    }
}

void Core::releaseCluster(Cluster* c)
{
    // The size comes from the cluster's own count, because m_slotsPerCluster may have changed
    // since the block was made.
    m_source.dealloc(c, blockSize(c->slotCount));
}

void* Core::alloc()
{
    if (m_free.root)
    {
        // Takes the lowest-addressed cluster with room. The iterator's path is reused below to
        // unlink it without a second search.
        Node::Iterator it = Node::getFwIter(m_free.root);
        Cluster* c = static_cast<Cluster*>(it.peek());
        void* slot = takeSlot(c);
        if (c->firstFree == NoSlot)
        {
            bool done = false;
            m_free.root = Node::removeAtPath(m_free.root, it, done, 0);
            --m_free.count;
            // Old links would drag part of the free tree into the full tree.
            c->reset();
            linkInto(m_full, c);
        }
        return slot;
    }
    Cluster* c = m_spare ? m_spare : makeCluster();
    m_spare = nullptr;
    void* slot = takeSlot(c);
    // A one-slot cluster is full at once and goes directly to the full tree.
    linkInto(c->firstFree == NoSlot ? m_full : m_free, c);
    return slot;
}

Core::Cluster* Core::findOwner(Node* n, const unsigned char* p) const
{
    // The cluster with the greatest address not above p.
    const auto key = reinterpret_cast<std::uintptr_t>(p);
    Node* best = nullptr;
    while (n)
    {
        if (reinterpret_cast<std::uintptr_t>(n) <= key)
        {
            best = n;
            n = n->link[1];
        }
        else
        {
            n = n->link[0];
        }
    }
    if (!best)
        return nullptr;
    Cluster* c = static_cast<Cluster*>(best);
    const auto start = reinterpret_cast<std::uintptr_t>(c) + HeaderSize;
    if (key < start)
        return nullptr;
    const std::uintptr_t offset = key - start;
    // Rejects the bitmap and the inside of slots: with 3 slots of stride 32, offsets 0, 32 and 64
    // pass, 40 and 96 do not.
    if (offset >= std::uintptr_t(c->slotCount) * m_stride || offset % m_stride != 0)
        return nullptr;
    return c;
}

bool Core::free(void* ptr)
{
    auto* p = static_cast<unsigned char*>(ptr);
    bool inFull = true;
    Cluster* c = findOwner(m_full.root, p);
    if (!c)
    {
        inFull = false;
        c = findOwner(m_free.root, p);
        if (!c)
            return false;
    }
    const auto index =
        static_cast<std::uint16_t>((p - reinterpret_cast<unsigned char*>(c) - HeaderSize) / m_stride);
    std::uint64_t& word = bitmap(c)[index / 64];
    const std::uint64_t bit = std::uint64_t(1) << (index % 64);
    // Checked before any change, so the chain and the count stay intact when this raises.
    if (!(word & bit))
        throwInvalidParamException(CORVANE_LOC("Corvane::ClusterAllocator::Core::free"), 1,
                                   L"The slot is not in use (freed twice?)");
    word &= ~bit;
    // The freed slot becomes the head of the chain and is the next one this cluster hands out.
    writeNext(p, c->firstFree);
    c->firstFree = index;
    --c->used;
    if (inFull)
    {
        unlinkFrom(m_full, c);
        // A cluster with one slot goes from full to empty in one step and skips the free tree.
        if (c->used != 0)
        {
            linkInto(m_free, c);
            return true;
        }
    }
    else
    {
        if (c->used != 0)
            return true;
        unlinkFrom(m_free, c);
    }
    // The newly emptied cluster replaces the older spare, so at most one empty block is held.
    if (m_spare)
        releaseCluster(m_spare);
    m_spare = c;
    return true;
}

std::size_t Core::getUsedSlots() const
{
    std::size_t used = 0;
    for (const Tree* t : {&m_full, &m_free})
    {
        Node::Iterator it = Node::getFwIter(t->root);
        while (it.hasItems())
            used += static_cast<Cluster*>(it.getNext())->used;
    }
    return used;
}

void Core::releaseSubtree(Node* n)
{
    if (!n)
        return;
    // Both children go first, as their links lie in the block that is released last.
    releaseSubtree(n->link[0]);
    releaseSubtree(n->link[1]);
    releaseCluster(static_cast<Cluster*>(n));
}

void Core::releaseAll()
{
    releaseSubtree(m_full.root);
    releaseSubtree(m_free.root);
    m_full = Tree{};
    m_free = Tree{};
    if (m_spare)
        releaseCluster(m_spare);
    m_spare = nullptr;
    m_finished = true;
}

void Core::finish(const char* location)
{
    if (m_finished)
        return;
    // The spare has no used slot, so two empty trees mean there is nothing to report.
    if (std::uncaught_exceptions() > m_uncaughtAtCreation || (!m_full.root && !m_free.root))
    {
        releaseAll();
        return;
    }
    MemoryLeakList leaks;
    try
    {
        // The leaks are gathered before releaseAll(), because bitmaps and slot counts lie inside
        // the blocks.
        leaks = MemoryLeakList(getUsedSlots());
        for (const Tree* t : {&m_full, &m_free})
        {
            Node::Iterator it = Node::getFwIter(t->root);
            while (it.hasItems())
            {
                Cluster* c = static_cast<Cluster*>(it.getNext());
                for (std::uint16_t i = 0; i < c->slotCount; ++i)
                    if (isUsed(c, i))
                        leaks.add(slotAt(c, i), static_cast<std::uint32_t>(m_slotSize), 0);
            }
        }
    }
    catch (...)
    {
        // The blocks go back even when building the list fails; that exception then replaces the
        // leak report.
        releaseAll();
        throw;
    }
    releaseAll();
    if (leaks.getCount() != 0)
        throw MemoryLeakException(CORVANE_LOC(location), leaks);
}

} // namespace Corvane::ClusterAllocator
