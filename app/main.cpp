#include "app/Startup.h"
#include "runtime/StandardDescriptors.h"

// The program reads no command line.
int main() {
  // Before Qt opens anything: a display connection on descriptor 2 would get Qt's warnings.
  vellomar::OpenClosedStandardDescriptors();
  return vellomar::RunVellomar();
}
