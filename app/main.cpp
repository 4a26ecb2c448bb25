#include "app/Startup.h"

// The program reads no command line.
int main() {
  return vellomar::RunVellomar();
}
