#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>

namespace vellomar::testing {
namespace {

void Put(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

void ScopedEnvironment::Set(const char* name, const char* value) {
  bool saved = false;
  for (const auto& entry : saved_) {
    saved = saved || entry.first == name;
  }
  if (!saved) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
  }
  Put(name, value);
}

void ScopedEnvironment::Restore() {
  // Last saved first, so that the oldest value of every name is the one left.
  for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
    Put(entry->first.c_str(), entry->second ? entry->second->c_str() : nullptr);
  }
  saved_.clear();
}

}  // namespace vellomar::testing
