// Fixed-size slot allocator for container nodes: slots are carved out of heap blocks (clusters) of 1, 2, 3
// ... slots, the clusters being nodes of two address-ordered AVL trees. The allocator owns its clusters and,
// when it is destroyed, raises MemoryLeakException listing every slot still handed out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/AvlTreeNode.h"
#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/StdFactory.h"

namespace Corvane::ClusterAllocator
{

// Size-independent part of every Allocator<N,...>.
class Core
{
public:
    using Node = AvlTreeNode<AvlTreeNodeTraits>;

    // One heap block: the header, then slotCount slots of `stride` bytes (every slot 16-byte aligned), then
    // one in-use bit per slot.
    struct alignas(16) Cluster : Node
    {
        std::uint16_t used = 0;
        std::uint16_t firstFree = 0;
        std::uint16_t slotCount = 0;
    };
    static constexpr std::uint16_t NoSlot = 0xFFFF;
    static constexpr std::size_t HeaderSize = sizeof(Cluster);
    static_assert(HeaderSize % 16 == 0);

    struct Tree
    {
        Node* root = nullptr;
        std::size_t count = 0;
    };

    Core(std::size_t slotSize, IRuntimeAlloc& blockSource);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    virtual ~Core() noexcept(false);

    // A slot of slotSize bytes, 16-byte aligned.
    void* alloc();
    // True when p was a slot of this allocator and has been taken back; false (nothing changed) otherwise.
    // A slot that is already free raises InvalidParamException and changes nothing.
    bool free(void* p);

    [[nodiscard]] std::uint16_t getSlotsPerNewCluster() const { return m_slotsPerCluster; }
    [[nodiscard]] const Tree& getFullTree() const { return m_full; }
    [[nodiscard]] const Tree& getFreeTree() const { return m_free; }
    [[nodiscard]] const Cluster* getSpare() const { return m_spare; }
    [[nodiscard]] std::size_t getUsedSlots() const;

    // A free slot holds the 2-byte index of the next free one, so a slot has at least 2 bytes.
    static constexpr std::size_t strideFor(std::size_t slotSize)
    {
        return ((slotSize < 2 ? 2 : slotSize) + 15) & ~std::size_t(15);
    }
    static constexpr std::size_t bitmapBytes(std::size_t slots) { return (slots + 63) / 64 * 8; }
    static constexpr std::size_t blockSizeFor(std::size_t slots, std::size_t slotSize)
    {
        return HeaderSize + slots * strideFor(slotSize) + bitmapBytes(slots);
    }

protected:
    // Returns every cluster to the heap; raises MemoryLeakException at `location` (a static text) when slots
    // are still in use, unless an exception that started after this allocator was made is propagating.
    void finish(const char* location);

private:
    Cluster* makeCluster();
    void releaseCluster(Cluster* c);
    void releaseAll();
    void releaseSubtree(Node* n);
    Cluster* findOwner(Node* root, const unsigned char* p) const;
    unsigned char* slotAt(Cluster* c, std::uint16_t i) const;
    void* takeSlot(Cluster* c);
    std::size_t blockSize(std::size_t k) const { return HeaderSize + k * m_stride + bitmapBytes(k); }
    std::uint64_t* bitmap(Cluster* c) const;
    bool isUsed(Cluster* c, std::uint16_t i) const { return (bitmap(c)[i / 64] >> (i % 64)) & 1; }

    std::int32_t m_counter = INT32_MIN; // counter word; the factory ring governs the allocator's life
    Tree m_full;                        // clusters without a free slot
    Tree m_free;                        // clusters with a free slot and a used one
    Cluster* m_spare = nullptr;         // one empty cluster kept in reserve
    IRuntimeAlloc& m_source;
    std::uint16_t m_slotsPerCluster = 1;
    std::uint16_t m_growthLimit = 0xFFFF;
    std::size_t m_slotSize;
    std::size_t m_stride;
    int m_uncaughtAtCreation;
    bool m_finished = false;
};

template <int N, class Traits = AvlTreeNodeTraits, class Factory = StdFactory> class Allocator : public Core
{
    static_assert(N > 0);

public:
    Allocator() : Core(N, m_factory) {}
    ~Allocator() noexcept(false) override
    {
        static const char* const fn = _intr::memberFunctionName(typeid(Allocator), "~Allocator");
        finish(fn);
    }
    Factory& getFactory() { return m_factory; }

private:
    Factory m_factory;
};

} // namespace Corvane::ClusterAllocator
