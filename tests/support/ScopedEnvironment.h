#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellomar::testing {

// Environment variables changed for one test: Restore (or the destructor) puts back what each one held
// before its first change, or removes it where it was not set.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() { Restore(); }

  // nullptr removes the variable.
  void Set(const char* name, const char* value);
  void Restore();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vellomar::testing
