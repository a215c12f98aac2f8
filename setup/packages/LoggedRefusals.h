// A record error sink that logs each refused record at error level (the reason's message names the
// package and the field) and lets the load go on. It holds the log object by reference; the caller owns it.
#pragma once

#include "framework/platform/LogObject.h"
#include "setup/packages/StateFile.h"

namespace TrmSetup
{

class LoggedRefusals : public IRecordErrorSink
{
public:
    explicit LoggedRefusals(Corvane::LogObject& logObject) : log(logObject) {}
    void recordRefused(const PackageID_t& id, const Corvane::Exception& reason) override;

private:
    Corvane::LogObject& log;
};

} // namespace TrmSetup
