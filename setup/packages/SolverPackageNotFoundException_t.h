// SolverPackageNotFoundException_t: no package source offers any candidate for a reference that a plan
// needs (a target or a requirement met while the solver widens its domain).
#pragma once

#include "framework/core/ExceptionClone.h"
#include "setup/packages/PackageReference_t.h"

namespace TrmSetup
{

class SolverPackageNotFoundException_t : public Corvane::Exception
{
public:
    SolverPackageNotFoundException_t(const Corvane::CodeLocation& location,
                                     const PackageReference_t& reference)
        : Corvane::Exception(location), m_reference(reference)
    {
    }
    SolverPackageNotFoundException_t(const SolverPackageNotFoundException_t&) = default;
    CORVANE_EXCEPTION_COPIES(SolverPackageNotFoundException_t)

    // "Package '%1' not found" with the reference's text form.
    void message(Corvane::ExceptionMsg& msg) const override;
    [[nodiscard]] const PackageReference_t& getReference() const { return m_reference; }

private:
    PackageReference_t m_reference;
};

} // namespace TrmSetup
