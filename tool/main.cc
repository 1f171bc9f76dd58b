// qort: creates or refreshes a semaphore file.
#include "platform/native_platform.h"
#include "tool/entry.h"

int main(int argc, char** argv) {
  qort::InstallNativePlatform(argc, argv);
  qort::ProgramEntry();
}
