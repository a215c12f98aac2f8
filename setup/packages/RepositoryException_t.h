// Syntax errors of the packages.inf text: one UserException class per message, over the abstract base
// RepositoryException_t. Each carries the text found where the token was expected.
#pragma once

#include "framework/core/String.h"
#include "framework/core/UserException.h"

namespace TrmSetup
{

class RepositoryException_t : public Corvane::Exception
{
protected:
    explicit RepositoryException_t(const Corvane::CodeLocation& location) : Corvane::Exception(location) {}
    RepositoryException_t(const RepositoryException_t&) = default;
};

extern const char* const textExpectingSection;  // "Expecting section instead '%1'"
extern const char* const textExpectingQuotes;   // "Expecting quotes instead '%1'"
extern const char* const textExpectingBoolean;  // "Expecting true or false instead '%1'"
extern const char* const textExpectingEndArray; // "Expecting end of array instead '%1'"

using errorExpectingSection =
    Corvane::UserException<textExpectingSection, Corvane::String, RepositoryException_t>;
using errorExpectingQuotes =
    Corvane::UserException<textExpectingQuotes, Corvane::String, RepositoryException_t>;
using errorExpectingBoolean =
    Corvane::UserException<textExpectingBoolean, Corvane::String, RepositoryException_t>;
using errorExpectingEndArray =
    Corvane::UserException<textExpectingEndArray, Corvane::String, RepositoryException_t>;

} // namespace TrmSetup
