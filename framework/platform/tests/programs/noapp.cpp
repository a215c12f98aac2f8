// Test program without an application object: the framework's entry finds none.
#include "framework/platform/StartApp.h"
