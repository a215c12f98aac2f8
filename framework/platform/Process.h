// One child program: its command line built argument by argument, an optional current folder and
// environment block, optional redirection of the standard streams; start, wait and the exit code. While it
// runs, the child and what it starts are held by a job of their own (ChildTree).
// The Process owns its context (and through it the child's handle); destruction waits for a started child.
// Used from one thread at a time; other threads may wait on the gate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/Gate.h"
#include "framework/platform/ProcessContext.h"

namespace Corvane
{

class Process
{
public:
    using Environment = IProcessContext::Environment;

    enum : std::uint32_t
    {
        breakawayFromJob = 0x01000000,
        stillActive = 259
    };

    // The program is also the first argument. A path ending in ".bat" or ".cmd" (any case) runs through the
    // system folder's "cmd.exe /D /E:ON /V:OFF /S /C"; a full path of another program is started as exactly
    // that file.
    explicit Process(const String& programPath);
    explicit Process(const wchar_t* programPath);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Waits for a started child.
    ~Process() noexcept(false);

    // Appends one argument (UTF-8, wide, String).
    Process& arg(const char* utf8);
    Process& arg(const wchar_t* text, std::size_t length);
    Process& arg(const String& text);

    Process& setCurrentDir(const wchar_t* folder);
    Process& setCurrentDir(const String& folder);
    Process& setStdOut(const RefCntPtr<ISeqFileHandle>& stream);
    Process& setStdErr(const RefCntPtr<ISeqFileHandle>& stream);
    // Standard output and standard error to the same stream.
    Process& setStdOutErr(const RefCntPtr<ISeqFileHandle>& stream);
    Process& setEnv(const Environment& env);
    // Adds CREATE_BREAKAWAY_FROM_JOB (dropped again when the job refuses it).
    Process& setBreakaway();

    // True when a program of this path runs through the command interpreter (a batch file).
    static bool runsThroughInterpreter(const String& programPath);

    // The calling process's environment. A name runs to the first "=" after its first character, so the
    // hidden entries ("=C:", "=ExitCode") keep their names.
    static Environment getEnv();
    // The command line built so far (without the interpreter wrapper of batch files).
    [[nodiscard]] String getCmdLine() const;
    [[nodiscard]] const String& getProgramPath() const { return programPath; }

    // Starts the child; UnableToStartProcessException when the system refuses. Afterwards the command
    // line holds only the program again and the stream slots are empty.
    Process& start();
    // Waits without a time limit, opens the gate and returns the exit code.
    std::uint32_t wait();
    // The child's exit code (stillActive while it runs); ErrNoException when it cannot be read.
    std::uint32_t getExitCode();
    // Closed while a started child may still run.
    [[nodiscard]] Gate& getGate() { return gate; }

    // Ends every child of this process that runs now, with whatever it started (each child is held by a job
    // of its own while it runs), and refuses every later start (UnableToStartProcessException with
    // ERROR_CANCELLED). Any thread; returns once the children have ended or waitMs has passed. What a child
    // left running after it ended itself is not touched, nor a program started to break away from the job.
    static void stopAll(std::uint32_t exitCode, std::uint32_t waitMs);

private:
    String programPath;
    String currentDir;
    Gate gate;
    RefCntPtr<ProcessContext> context;
};

} // namespace Corvane
