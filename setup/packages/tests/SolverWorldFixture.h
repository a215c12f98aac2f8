// A small world for the solver's pieces: a test source, the answers asked of it, and the wide domain with
// its rules by position, built for a target package from a starting state; the solver's log stays quiet.
// A test adds its packages to src, then calls build.
#pragma once

#include <initializer_list>

#include "framework/core/String.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/PackageSerialize.h"
#include "setup/packages/SolverDomain.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverSourceCache.h"
#include "setup/packages/tests/SolverQuietLog.h"
#include "setup/packages/tests/SolverTestSource.h"

namespace TrmSetup
{

struct SolverWorldFixture
{
    SolverQuietLog quiet;
    SolverTestSource src;
    SolverSourceCache answers;
    SolverDomain domain{answers};
    SolverIndex index{answers};

    // The wide domain and its rules for the named target.
    void build(const wchar_t* target, const PackageIDRefSet_t& start)
    {
        const PackageReference_t reference = PackageReference_t::parse(Corvane::String(target));
        domain.build(&reference, src, start);
        index.build(domain, src);
    }
    // The goal of a plan: the target's text form and the names every result must hold.
    void setGoal(const wchar_t* target, std::initializer_list<const wchar_t*> required)
    {
        NameSet_t names;
        for (const wchar_t* name : required)
            names.insert(Corvane::String(name));
        const PackageReference_t reference = PackageReference_t::parse(Corvane::String(target));
        index.setGoal(&reference, names);
    }
};

} // namespace TrmSetup
