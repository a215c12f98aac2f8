/*
 * Runs the unzip program on a whole archive or on chosen members; both forms share one routine
 * that adds the arguments, starts the child and blocks until it exits.
 */
#include "setup/packages/Unpacker_t.h"

#include "setup/packages/UnpackerException_t.h"

using namespace Corvane;

namespace TrmSetup
{

Unpacker_t::Unpacker_t(const String& program) : programPath(program)
{
    process.emplace(programPath);
}

void Unpacker_t::unpack(const String& archive, const String& target, const RefCntPtr<ISeqFileHandle>& output)
{
    // The null pointer is never read, as the count is 0.
    run(nullptr, 0, archive, target, output);
}

void Unpacker_t::unpack(const MemberList& members, const String& archive, const String& target,
                        const RefCntPtr<ISeqFileHandle>& output)
{
    run(members.getData(), members.getCount(), archive, target, output);
}

void Unpacker_t::run(const String* members, std::size_t count, const String& archive, const String& target,
                     const RefCntPtr<ISeqFileHandle>& output)
{
    try
    {
        // -o overwrites existing files without asking, so no overwrite prompt holds up the child.
        process->arg("-d").arg(target).arg("-o").arg(archive);
        for (std::size_t i = 0; i < count; ++i)
            process->arg(members[i]);
        process->setStdOutErr(output).setBreakaway();
        process->start();
    }
    catch (...)
    {
        // Also reached when adding an argument throws, with part of the command line already in
        // place.
        process.reset();
        process.emplace(programPath);
        throw;
    }
    const std::uint32_t exitCode = process->wait();
    if (exitCode != 0)
    {
        static const char* const site = "TrmSetup::Unpacker_t::unpack";
        throw UnpackerException_t(CORVANE_LOC(site), archive, exitCode);
    }
}

} // namespace TrmSetup
