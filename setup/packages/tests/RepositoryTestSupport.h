// Test helpers for the repositories: records from reference texts, index texts written by the repository
// itself, and a capture of the log lines written meanwhile.
#pragma once

#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/core/tests/MemoryStreamForTests.h"
#include "framework/platform/StdLogOutput.h"
#include "setup/packages/Repository_t.h"
#include "setup/packages/tests/TokenTestSupport.h"

namespace TrmSetupTest
{

inline TrmSetup::PackageID_t pid(const wchar_t* name, const wchar_t* version)
{
    return TrmSetup::PackageID_t(Corvane::String(name), Corvane::String(version));
}

inline TrmSetup::PackageReference_t ref(const wchar_t* text)
{
    return TrmSetup::PackageReference_t::parse(Corvane::String(text));
}

inline TrmSetup::PackageRecord_t::RefList refs(std::initializer_list<const wchar_t*> texts)
{
    TrmSetup::PackageRecord_t::RefList list;
    for (const wchar_t* t : texts)
        list.add(ref(t));
    return list;
}

inline std::string refsText(const TrmSetup::PackageRecord_t::RefList& list)
{
    std::string s;
    for (std::size_t i = 0; i < list.getCount(); ++i)
        s += (i ? "," : "") + utf8(list[i].toString());
    return s;
}

// "name version" of every package in map order, separated by ",".
inline std::string idsOf(const TrmSetup::PackageMap_t& map)
{
    std::string s;
    for (auto it = map.getFwIter(); it.hasItems();)
        s += (s.empty() ? "" : ",") + utf8(it.getNext().key.toString());
    return s;
}

// The index text of a repository, as its save writes it.
inline std::string indexText(const TrmSetup::Repository_t& repo)
{
    auto* stream = new CorvaneTest::MemoryStream();
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> handle(stream);
    repo.save(handle);
    return stream->written;
}

// Collects the log lines written while it lives (and keeps them off standard error).
class LogCapture
{
public:
    LogCapture() : stream(new CorvaneTest::MemoryStream()), handle(stream)
    {
        Corvane::StdLogOutput::getInstance().setLogStream(handle);
        Corvane::StdLogOutput::getInstance().setEcho(false);
    }
    ~LogCapture()
    {
        Corvane::StdLogOutput::getInstance().setLogStream(Corvane::RefCntPtr<Corvane::ISeqFileHandle>());
        Corvane::StdLogOutput::getInstance().setEcho(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // One entry per log record; a message holding line ends (system error texts do) stays one record.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::string::size_type start = 0;
        const std::string& text = stream->written;
        while (start < text.size())
        {
            std::string::size_type end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            if (out.empty() || startsRecord(line))
                out.push_back(line);
            else
                out.back() += "\n" + line;
            start = end + 2;
        }
        return out;
    }
    // The lines that hold the text.
    std::vector<std::string> linesWith(const std::string& part) const
    {
        std::vector<std::string> out;
        for (const std::string& line : lines())
            if (line.find(part) != std::string::npos)
                out.push_back(line);
        return out;
    }

private:
    // "yyyy/mm/dd " opens a record.
    static bool startsRecord(const std::string& line)
    {
        return line.size() > 11 && line[4] == '/' && line[7] == '/' && line[10] == ' ' &&
               std::isdigit(static_cast<unsigned char>(line[0]));
    }

    CorvaneTest::MemoryStream* stream;
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> handle;
};

} // namespace TrmSetupTest
