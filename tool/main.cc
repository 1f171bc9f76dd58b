// qort: creates or refreshes a semaphore file.
#include "platform/posix_platform.h"
#include "tool/entry.h"

int main(int argc, char** argv) {
  // Lives for the whole run: the program never returns from its entry.
  qort::PosixPlatform platform(argc, argv);
  qort::ProgramEntry();
}
