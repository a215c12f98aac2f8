// The exception window: shows an error's text in a small window with an OK button and waits until it is
// closed. Where no window can be made (no desktop, a service, no display) the text goes to standard error
// and the debugger output instead and it returns at once.
#pragma once

#include "framework/core/String.h"

namespace Corvane
{

class Exception;
class IApp;

// Message, a separator, then the long message.
String exceptionWindowText(const Exception& exception);
// The window for an application's error (app may be null: the program's module).
void showExceptionWindow(const IApp* app, const Exception& exception);
// The window with a given text, for a module.
void showExceptionWindow(void* moduleHandle, const String& text);

} // namespace Corvane
