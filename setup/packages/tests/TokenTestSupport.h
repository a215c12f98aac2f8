// Test helpers for the packages.inf reader and writer: streams in memory and message texts.
#pragma once

#include <string>

#include "framework/core/Exception.h"
#include "framework/core/String.h"
#include "framework/core/tests/MemoryStreamForTests.h"
#include "setup/packages/Reader_t.h"
#include "setup/packages/Writer_t.h"

namespace TrmSetupTest
{

inline std::string utf8(const Corvane::String& s)
{
    Corvane::StringCore<char> n = s.getUtf8();
    return std::string(n.getData() ? n.getData() : "", n.getLength());
}

inline std::string message(const Corvane::Exception& e)
{
    return utf8(e.getMessage());
}

inline std::string ownMessage(const Corvane::Exception& e)
{
    return utf8(e.getOwnMessage());
}

inline Corvane::String wide(const wchar_t* text)
{
    return Corvane::String(text);
}

// A reader over the bytes of text.
struct ReaderOn
{
    explicit ReaderOn(const std::string& text) : reader(CorvaneTest::memoryInput(text)) {}
    TrmSetup::Reader_t reader;
};

// Runs fill(writer) and returns the bytes written.
template <class Fill> std::string written(Fill fill)
{
    auto* stream = new CorvaneTest::MemoryStream();
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> handle(stream);
    {
        TrmSetup::Writer_t w(handle);
        fill(w);
    }
    return stream->written;
}

} // namespace TrmSetupTest
