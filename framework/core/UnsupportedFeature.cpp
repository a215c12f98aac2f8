/*
 * Defines the pattern whose %1 takes the class name and %2 the feature name.
 */
#include "framework/core/UnsupportedFeature.h"

namespace Corvane {

const char* const msgUnsupportedFeatureOnClass = "Instance of class '%1' doesn't support the feature '%2'";

} // namespace Corvane
