// The solver benchmark's synthetic worlds: a seeded remote repository of N packages with 1 to 10 versions,
// 0 to 3 requirements (no relation, ">=" or "="), about 2% conflicts, 1% replaces and 1% implements (with
// their metapackages), an installed state grown from requests the generator checks for consistency, and
// the install requests asked of it. Shared by the benchmark and the comparison harness; header only.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "setup/packages/tests/SolverTestSource.h"

namespace SolverWorlds
{

using namespace Corvane;
using namespace TrmSetup;

inline std::wstring nameOf(int i)
{
    wchar_t buf[32];
    std::swprintf(buf, 32, L"p%06d", i);
    return buf;
}

inline std::wstring versionOf(int v)
{
    return std::to_wstring(v + 1) + L".0";
}

inline PackageReference_t refOf(const std::wstring& text)
{
    return PackageReference_t::parse(String(text.c_str()));
}

// The synthetic world: the remote repository, the installed packages (local, consistent) and the names
// installed on request.
struct Synthetic
{
    SolverTestSource src;
    std::vector<int> versions; // per name
    std::vector<std::wstring> manual;
    std::map<int, int> installed; // name -> version index

    void generate(int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        auto uni = [&rng]() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
        versions.resize(n);
        for (int i = 0; i < n; ++i)
            versions[i] = 1 + static_cast<int>(rng() % 10);
        const int virtuals = std::max(1, n / 100);
        for (int i = 0; i < n; ++i)
        {
            // The names this package needs, mostly popular ones (small indexes); the same for every version.
            std::vector<int> deps;
            const int depCount = i == 0 ? 0 : static_cast<int>(rng() % 4);
            for (int d = 0; d < depCount; ++d)
            {
                const double u = uni();
                const int j = static_cast<int>(i * u * u);
                if (j != i && std::find(deps.begin(), deps.end(), j) == deps.end())
                    deps.push_back(j);
            }
            for (int v = 0; v < versions[i]; ++v)
            {
                PackageRecord_t& r =
                    SolverTestSource::add(src.remote, nameOf(i).c_str(), versionOf(v).c_str());
                for (int j : deps)
                {
                    std::wstring text = nameOf(j);
                    const double kind = uni();
                    if (kind < 0.3)
                        text +=
                            L" (>= " + versionOf(static_cast<int>(rng() % ((versions[j] + 1) / 2))) + L")";
                    else if (kind < 0.4)
                        text += L" (= " + versionOf(static_cast<int>(rng() % versions[j])) + L")";
                    r.depends.add(refOf(text));
                }
                if (uni() < 0.02)
                {
                    const int k = static_cast<int>(rng() % n);
                    if (k != i)
                        r.conflicts.add(refOf(nameOf(k)));
                }
                if (uni() < 0.01)
                {
                    const int k = static_cast<int>(rng() % n);
                    if (k != i)
                        r.replaces.add(refOf(nameOf(k) + L" (< " + versionOf(0) + L")"));
                }
                if (uni() < 0.01)
                {
                    wchar_t buf[32];
                    std::swprintf(buf, 32, L"virt%05d (= %d.0)", static_cast<int>(rng() % virtuals), 1 + v);
                    r.implements.add(refOf(buf));
                }
            }
        }
        SolverTestSource::createMetapackages(src.remote);
    }

    const PackageRecord_t* record(int i, int v)
    {
        auto* p = src.remote.find(PackageID_t(String(nameOf(i).c_str()), String(versionOf(v).c_str())));
        return p ? &p->value : nullptr;
    }

    // Adds name i (newest or, one time in three, an older version) with what it needs, when consistent.
    bool tryInstall(int i, std::map<int, int>& chosen, std::mt19937& rng, int depth)
    {
        if (chosen.count(i))
            return true;
        if (depth > 200)
            return false;
        const int v = (rng() % 3 == 0 && versions[i] > 1) ? versions[i] - 2 : versions[i] - 1;
        const PackageRecord_t* r = record(i, v);
        const PackageID_t id(String(nameOf(i).c_str()), String(versionOf(v).c_str()));
        for (auto& [k, kv] : chosen)
        {
            const PackageID_t other(String(nameOf(k).c_str()), String(versionOf(kv).c_str()));
            for (std::size_t c = 0; c < r->conflicts.getCount(); ++c)
                if (r->conflicts[c].match(other))
                    return false;
            const PackageRecord_t* o = record(k, kv);
            for (std::size_t c = 0; c < o->conflicts.getCount(); ++c)
                if (o->conflicts[c].match(id))
                    return false;
        }
        chosen[i] = v;
        for (std::size_t d = 0; d < r->depends.getCount(); ++d)
        {
            const PackageReference_t& req = r->depends[d];
            const int j = std::wcstol(req.name.cStr() + 1, nullptr, 10);
            auto it = chosen.find(j);
            if (it != chosen.end())
            {
                if (!req.match(PackageID_t(req.name, String(versionOf(it->second).c_str()))))
                    return false;
                continue;
            }
            int pickV = -1;
            for (int w = versions[j] - 1; w >= 0 && pickV < 0; --w)
                if (req.match(PackageID_t(req.name, String(versionOf(w).c_str()))))
                    pickV = w;
            if (pickV < 0)
                return false;
            const int keep = versions[j];
            versions[j] = pickV + 1; // install exactly that version
            const bool ok = tryInstall(j, chosen, rng, depth + 1);
            versions[j] = keep;
            if (!ok)
                return false;
        }
        return true;
    }

    void install(int count, unsigned seed)
    {
        std::mt19937 rng(seed);
        const int n = static_cast<int>(versions.size());
        int guard = 0;
        while (static_cast<int>(installed.size()) < count && guard++ < count * 50)
        {
            const int i = static_cast<int>(rng() % n);
            std::map<int, int> trial = installed;
            std::mt19937 sub(rng());
            // Apps are asked for, libraries come with them.
            std::vector<int> saved = versions;
            if (!installed.count(i) && tryInstall(i, trial, sub, 0) &&
                static_cast<int>(trial.size()) <= count + 20)
            {
                installed.swap(trial);
                manual.push_back(nameOf(i));
            }
            versions = saved;
        }
        for (auto& [i, v] : installed)
        {
            PackageRecord_t* r = const_cast<PackageRecord_t*>(record(i, v));
            SolverTestSource::add(src.local, nameOf(i).c_str(), versionOf(v).c_str()) = *r;
        }
    }
};

// World sizes from the command line (arguments from `first` on; none: 1k, 10k and 100k packages); false
// for one that is not a whole number of 1 to 10 million.
inline bool worldSizes(int argc, wchar_t** argv, int first, std::vector<int>& sizes)
{
    sizes = {1000, 10000, 100000};
    if (argc <= first)
        return true;
    sizes.clear();
    for (int a = first; a < argc; ++a)
    {
        wchar_t* end = nullptr;
        const long size = std::wcstol(argv[a], &end, 10);
        if (end == argv[a] || *end != 0 || size < 1 || size > 10000000)
            return false;
        sizes.push_back(static_cast<int>(size));
    }
    return true;
}

// The install requests of the benchmark: names not installed, drawn with the seed, each asked for in its
// newest version.
inline std::vector<PackageReference_t> installTargets(const Synthetic& s, int count, unsigned seed)
{
    std::vector<PackageReference_t> targets;
    std::mt19937 rng(seed);
    const int n = static_cast<int>(s.versions.size());
    for (int q = 0; q < count; ++q)
    {
        int i = static_cast<int>(rng() % n);
        while (s.installed.count(i))
            i = static_cast<int>(rng() % n);
        targets.push_back(refOf(nameOf(i) + L" (>= " + versionOf(s.versions[i] - 1) + L")"));
    }
    return targets;
}

} // namespace SolverWorlds
