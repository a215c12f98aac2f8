// Scoped log context of one function: it names the site (CodeLocation with the function's qualified name
// in both name fields) and counts one nesting level of the thread while it lives. A record is one
// statement, written when the statement ends; at(__LINE__) gives it the statement's own line:
//     LogObject log(CORVANE_LOC("TrmSetup::Installer_t::loadLocal"));
//     log.at(__LINE__).error("Cannot open %1") << name;
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/CodeLocation.h"
#include "framework/core/ExceptionMsg.h"
#include "framework/platform/NullLogFormatter.h"

namespace Corvane
{

class LogFormatter;

class LogObject
{
public:
    // Collects the arguments of one record (%1, %2, ... in order); the last copy writes the record.
    class Feed : public _intr::ExceptionMsgSink
    {
    public:
        explicit Feed(const _intr::ExceptionMsgSink& sink) : _intr::ExceptionMsgSink(sink) {}
        Feed(const Feed& other) = default;
    };

    explicit LogObject(const CodeLocation& location);
    LogObject(const LogObject&) = delete;
    LogObject& operator=(const LogObject&) = delete;
    ~LogObject();

    // Patterns are UTF-8; a wide debug pattern is used in place and must live until the record is written.
    Feed fatal(const char* pattern) { return feed(1, pattern, length(pattern)); }
    Feed fatal(const char* pattern, std::size_t len) { return feed(1, pattern, len); }
    Feed error(const char* pattern) { return feed(2, pattern, length(pattern)); }
    Feed error(const char* pattern, std::size_t len) { return feed(2, pattern, len); }
    Feed warning(const char* pattern) { return feed(3, pattern, length(pattern)); }
    Feed warning(const char* pattern, std::size_t len) { return feed(3, pattern, len); }
    Feed info(const char* pattern) { return feed(6, pattern, length(pattern)); }
    Feed info(const char* pattern, std::size_t len) { return feed(6, pattern, len); }
    Feed debug(const char* pattern) { return feed(7, pattern, length(pattern)); }
    Feed debug(const char* pattern, std::size_t len) { return feed(7, pattern, len); }
    Feed debug(const wchar_t* pattern, std::size_t len);
    Feed debug(const wchar_t* pattern);

    // Sets the line shown by the records that follow.
    LogObject& at(std::int32_t line)
    {
        location.line = line;
        return *this;
    }

    // Starts a record at any level (the starters above use 1, 2, 3, 6, 7).
    Feed feed(std::int32_t level, const char* pattern, std::size_t len);

    [[nodiscard]] const CodeLocation& getLocation() const { return location; }

private:
    static std::size_t length(const char* text);
    bool admits(std::int32_t level);

    CodeLocation location;
    LogFormatter* formatter;
    NullLogFormatter nullFormatter;
    std::uint32_t depthStep = 1;
};

} // namespace Corvane
