// Security attributes (not inheritable) whose descriptor comes from a descriptor text; the object owns the
// descriptor. When the text cannot be turned into a descriptor, the attributes carry none (default security).
#pragma once

#include <windows.h>

namespace Corvane
{

class SecurityAttributes_t
{
public:
    // A low mandatory integrity label without write-up: processes of low integrity may use the objects.
    static constexpr const wchar_t* lowIntegrity = L"S:(ML;;NW;;;LW)";

    explicit SecurityAttributes_t(const wchar_t* descriptorText = lowIntegrity);
    SecurityAttributes_t(const SecurityAttributes_t&) = delete;
    SecurityAttributes_t& operator=(const SecurityAttributes_t&) = delete;
    ~SecurityAttributes_t();

    // The descriptor made from the text; ErrNoException with the system error when it cannot be made.
    // The caller frees it with LocalFree.
    static PSECURITY_DESCRIPTOR createSecurityDesc(const wchar_t* descriptorText);

    [[nodiscard]] SECURITY_ATTRIBUTES* get() { return &attributes; }
    [[nodiscard]] bool hasDescriptor() const { return attributes.lpSecurityDescriptor != nullptr; }

private:
    SECURITY_ATTRIBUTES attributes;
};

} // namespace Corvane
