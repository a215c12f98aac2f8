// Unpacker_t: runs the unzip program as a child process to unpack an archive (or some of its members)
// into a folder. One object serves any number of runs, one at a time; each run passes only its own
// arguments. The child's output goes to the stream the caller gives.
#pragma once

#include <optional>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/Process.h"

namespace TrmSetup
{

class Unpacker_t
{
public:
    using MemberList = Corvane::AutoArrayT<Corvane::String>;

    explicit Unpacker_t(const Corvane::String& programPath);
    Unpacker_t(const Unpacker_t&) = delete;
    Unpacker_t& operator=(const Unpacker_t&) = delete;

    // Unpacks the whole archive; UnpackerException_t when the program ends with a code other than 0.
    void unpack(const Corvane::String& archive, const Corvane::String& target,
                const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output);
    // Extracts only the named members.
    void unpack(const MemberList& members, const Corvane::String& archive, const Corvane::String& target,
                const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output);

private:
    void run(const Corvane::String* members, std::size_t count, const Corvane::String& archive,
             const Corvane::String& target, const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output);

    Corvane::String programPath;
    // Made anew when a start fails, so the next run never carries the failed run's arguments.
    std::optional<Corvane::Process> process;
};

} // namespace TrmSetup
