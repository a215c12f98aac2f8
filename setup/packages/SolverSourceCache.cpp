#include "setup/packages/Solver_t.h"

#include "framework/core/MessageImpl.h"
#include "setup/packages/SolverDetail.h"

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

// The source does not change while the solver is used: what it reported once is asked only once.
const std::vector<PackageIDRef_t>& Solver_t::candidatesOf(const PackageReference_t& reference,
                                                          ISolverSource_t& source)
{
    if (m_cacheSource != &source)
    {
        m_candidateCache.clear();
        m_requiredCache.clear();
        m_conflictsLoaded.clear();
        m_relationCache.clear();
        m_cacheSource = &source;
    }
    std::wstring key(reference.name.getData() ? reference.name.getData() : L"", reference.name.getLength());
    key += static_cast<wchar_t>(1 + reference.relation);
    key.append(reference.version.getData() ? reference.version.getData() : L"",
               reference.version.getLength());
    auto found = m_candidateCache.find(key);
    if (found != m_candidateCache.end())
        return found->second;
    std::vector<PackageIDRef_t> reported;
    Corvane::MessageImpl2Fn<void (*)(const PackageIDRef_t&, std::vector<PackageIDRef_t>*),
                            std::vector<PackageIDRef_t>*, void, const PackageIDRef_t&>
        collect([](const PackageIDRef_t& c, std::vector<PackageIDRef_t>* into) { into->push_back(c); },
                &reported);
    source.findCandidates(reference, collect);
    return m_candidateCache.emplace(std::move(key), std::move(reported)).first->second;
}

const std::vector<PackageIDRef_t>& Solver_t::relationCandidates(const PackageReference_t& reference,
                                                                ISolverSource_t& source)
{
    if (m_cacheSource == &source)
    {
        auto found = m_relationCache.find(&reference);
        if (found != m_relationCache.end())
            return *found->second;
    }
    const std::vector<PackageIDRef_t>& candidates = candidatesOf(reference, source);
    m_relationCache.emplace(&reference, &candidates);
    return candidates;
}

const ISolverSource_t::RefList& Solver_t::requiredOf(const PackageID_t& id, ISolverSource_t& source)
{
    if (m_cacheSource != &source)
        candidatesOf(PackageReference_t(), source); // resets the caches
    auto found = m_requiredCache.find(&id);
    if (found != m_requiredCache.end())
        return *found->second;
    const ISolverSource_t::RefList& required = source.getRequired(id);
    m_requiredCache.emplace(&id, &required);
    return required;
}

} // namespace TrmSetup
