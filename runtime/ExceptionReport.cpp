/*
 * Turns a caught exception into the class name, message and start-up failure text of a report. The
 * exception_ptr overloads rethrow to get the object back and hand standard exceptions to the
 * reference overloads; both public StartupFailureText overloads end in the private one, which
 * assembles the text.
 */
#include "runtime/ExceptionReport.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <typeinfo>

#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"

namespace vellomar {

namespace {

constexpr const char* kUnknownExceptionMessage = "Unknown exception";

// Falls back to the mangled name when demangling fails. The result is malloc'ed, so it is copied
// before being freed; free accepts null.
std::string Demangled(const char* mangled) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  std::free(demangled);
  return name;
}

// The type of the exception being handled; only meaningful inside a catch block.
std::string CurrentExceptionTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr ? Demangled(type->name()) : "Exception";
}

}  // namespace

std::string ExceptionClassName(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) {
    return own->ClassName();
  }
  // The cast also matches types derived from std::bad_alloc, such as std::bad_array_new_length,
  // which therefore report as EOutOfMemory too.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return EOutOfMemory().ClassName();
  }
  return Demangled(typeid(error).name());
}

std::string ExceptionMessage(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) {
    return own->Message();
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return EOutOfMemory().Message();
  }
  return error.what();
}

std::string ExceptionClassName(const std::exception_ptr& error) {
  try {
    // error must not be null. Rethrowing makes it the current exception again, which
    // CurrentExceptionTypeName needs in the catch-all branch.
    std::rethrow_exception(error);
  } catch (const std::exception& standard) {
    return ExceptionClassName(standard);
  } catch (...) {
    return CurrentExceptionTypeName();
  }
}

std::string ExceptionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& standard) {
    return ExceptionMessage(standard);
  } catch (...) {
    return kUnknownExceptionMessage;
  }
}

namespace {

std::string StartupFailureText(const std::string& className, const std::string& message,
                               const std::string& module, const void* address) {
  // Sixteen hex digits and the terminator fit easily; address 0x401A2C prints as 0000000000401A2C.
  char where[32];
  std::snprintf(where, sizeof where, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return "Exception " + className + " in module " + module + " at " + where + ".\n" + ErrorBoxText(message);
}

}  // namespace

std::string StartupFailureText(const std::exception& error, const std::string& module, const void* address) {
  return StartupFailureText(ExceptionClassName(error), ExceptionMessage(error), module, address);
}

std::string StartupFailureText(const std::exception_ptr& error, const std::string& module,
                               const void* address) {
  return StartupFailureText(ExceptionClassName(error), ExceptionMessage(error), module, address);
}

}  // namespace vellomar
