/*
 * Defines the syntax error texts; the header's extern declarations give these constants the
 * external linkage their use as template arguments shares.
 */
#include "setup/packages/RepositoryException_t.h"

namespace TrmSetup
{

const char* const textExpectingSection = "Expecting section instead '%1'";
const char* const textExpectingQuotes = "Expecting quotes instead '%1'";
const char* const textExpectingBoolean = "Expecting true or false instead '%1'";
const char* const textExpectingEndArray = "Expecting end of array instead '%1'";

} // namespace TrmSetup
