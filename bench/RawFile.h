// Benchmark support: a raw Win32 file as a sequential stream, with no buffer of its own (a benchmark puts
// an IOBuffer in front of it). It owns its handle.
#pragma once

#include <windows.h>

#include <cstddef>

#include "framework/core/ISeqFileHandle.h"

class RawFile : public Corvane::ISeqFileHandle
{
public:
    RawFile(const wchar_t* path, bool forWriting)
    {
        h = forWriting
                ? CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                : CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~RawFile() noexcept(false) override { CloseHandle(h); }
    std::size_t read(void* buffer, std::size_t size) override
    {
        DWORD got = 0;
        if (!ReadFile(h, buffer, static_cast<DWORD>(size), &got, nullptr))
            return 0;
        if (got == 0)
            atEnd = true;
        return got;
    }
    std::size_t write(const void* buffer, std::size_t size) override
    {
        DWORD put = 0;
        WriteFile(h, buffer, static_cast<DWORD>(size), &put, nullptr);
        return put;
    }
    std::size_t peek(void*, std::size_t) override { return 0; }
    bool canRead() override { return !atEnd; }
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override { return false; }

private:
    HANDLE h;
    bool atEnd = false;
};
