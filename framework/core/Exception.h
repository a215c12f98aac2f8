// Base of every error: location, reason chain (shared by reference count), the contexts that say where it
// happened (also shared) and the cached text of what(). An exception holds one reference on its reason and
// one on its newest context; each goes with its last holder.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>

#include "framework/core/CodeLocation.h"
#include "framework/core/RefCntObj.h"

namespace Corvane
{

class String;
class ExceptionMsg;
class IRuntimeAlloc;
class Exception;

namespace _intr
{
template <class T> Exception* cloneExceptionInto(const T& src, IRuntimeAlloc& alloc);
}

class IException : public std::exception
{
public:
    ~IException() override = default;
    const char* what() const noexcept override = 0;
    [[noreturn]] virtual void throwCopy() const = 0;
    virtual Exception* getReason() const = 0;
};

class Exception : public IException, public RefCntObj
{
public:
    Exception() noexcept;
    explicit Exception(const CodeLocation& location) noexcept;
    Exception(const Exception& other);
    ~Exception() noexcept override;
    Exception& operator=(const Exception&) = delete;

    // The long message in UTF-8, composed once and cached; a fixed text when composing fails.
    const char* what() const noexcept override;
    Exception* getReason() const override { return m_reason; }

    virtual Exception* clone() const = 0;
    // A copy in the ICloneable::ClonedObject form inside the allocator.
    virtual Exception* cloneInto(IRuntimeAlloc& alloc) const = 0;
    virtual const char* getStaticDesc() const;
    virtual void message(ExceptionMsg& msg) const = 0;
    // Bytes cloneInto asks its allocator for.
    virtual std::size_t getObjectSize() const = 0;

    [[nodiscard]] String getOwnMessage() const;
    // Per link of the chain: its contexts (the newest first), then its own message; the pieces joined by
    // ", because:" CR LF.
    [[nodiscard]] String getMessage() const;
    [[nodiscard]] String getLongMessage() const;

    // Puts a clone of this exception at the far end of target's chain.
    void appendAsReasonTo(Exception& target) const;
    // Says where this exception happened without making it a cause: the messages show the context's own
    // message before this one's (a context added later before those added earlier). Copies made before
    // keep their contexts; copies made after, and the chains this one joins later, show it.
    void addContext(const Exception& context);

    [[nodiscard]] const CodeLocation& getLocation() const { return m_location; }

    static const char* const noStaticDesc;
    // Returned by what() when the long message cannot be composed.
    static const char* const whatFallback;

protected:
    [[nodiscard]] bool hasLocation() const { return m_location.file && *m_location.file; }
    void setLocation(const CodeLocation& location) { m_location = location; }
    // Copies location, reason and cache from src; for copies whose virtual Exception part was default-built.
    void copyExceptionPart(const Exception& src);

private:
    template <class T> friend Exception* _intr::cloneExceptionInto(const T& src, IRuntimeAlloc& alloc);

    void setReason(Exception* reason);
    void setContext(Exception* context);
    Exception* cloneChainDeep() const;
    // The messages of the chain, contexts included, each piece written by piece(builder, exception).
    template <class Piece> String composeChain(Piece piece) const;

    mutable char* m_whatText = nullptr;
    mutable std::uint32_t m_whatSize = 0;
    CodeLocation m_location;
    Exception* m_reason = nullptr;
    // The newest context; each context's m_reason is the context added before it (contexts carry no
    // reasons of their own).
    Exception* m_context = nullptr;
};

// Attaches reason to target and returns target, so a conversion raises in one expression:
//     throw ErrorMessageException(CORVANE_LOC("f"), text) << caught;
template <class T>
requires std::derived_from<std::remove_cvref_t<T>, Exception> std::remove_cvref_t<T>
&operator<<(T&& target, const Exception& reason)
{
    reason.appendAsReasonTo(target);
    return target;
}

// Inside a catch-all handler: drops the handled exception while another one unwinds, rethrows it otherwise.
void rethrowUnlessUnwinding();
// Same, for objects that took std::uncaught_exceptions() when they were made.
void rethrowUnlessUnwinding(int uncaughtAtCreation);

} // namespace Corvane
