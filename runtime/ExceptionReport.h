#pragma once

#include <exception>
#include <string>

namespace vellomar {

// The class name and message that a report shows for a failure. Our own exceptions carry both;
// std::bad_alloc counts as EOutOfMemory; another std::exception gives its type and what(); anything thrown
// that is no std::exception gives its type and "Unknown exception".
std::string ExceptionClassName(const std::exception& error);
std::string ExceptionMessage(const std::exception& error);
std::string ExceptionClassName(const std::exception_ptr& error);
std::string ExceptionMessage(const std::exception_ptr& error);

// "Exception <class> in module <module> at <address>." + newline + the message with the full-stop rule.
std::string StartupFailureText(const std::exception& error, const std::string& module, const void* address);
std::string StartupFailureText(const std::exception_ptr& error, const std::string& module,
                               const void* address);

// The program's one catch-all boundary, used where the window dispatches a click and around start-up:
// runs body, and hands whatever leaves it, of any type, to onFailure instead of letting it go further.
// Returns whether body finished normally.
template <class Body, class OnFailure>
bool CatchEveryException(Body&& body, OnFailure&& onFailure) {
  try {
    body();
    return true;
  } catch (...) {
    onFailure(std::current_exception());
    return false;
  }
}

}  // namespace vellomar
