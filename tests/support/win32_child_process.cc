/*
 * Starts a program with its standard handles redirected, drains both output pipes on two threads
 * while the calling thread waits for the process, and returns the captured bytes with the exit
 * code. The parent closes its own write ends before reading, because a pipe reports its end only
 * when no write handle is left. Each thread fills its own field of the result, which is returned
 * only after both joins.
 */
#include "tests/support/win32_child_process.h"

#include <windows.h>

#include <algorithm>
#include <thread>

namespace qort::support {
namespace {

// A size hint, not a limit on the output: the reader threads empty the pipes while the child runs.
constexpr DWORD kPipeBuffer = 64 * 1024;

std::string ReadToEnd(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

}  // namespace

std::string NativePath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

Win32Child RunWin32Child(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, int timeoutMilliseconds, bool detached) {
  // The quotes keep a program path with blanks in one piece; an argument with a blank must bring
  // its own.
  std::string commandLine = "\"" + NativePath(program) + "\"";
  for (const std::string& argument : arguments) commandLine += " " + argument;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  Win32Child child;
  if (!CreatePipe(&outRead, &outWrite, &inheritable, kPipeBuffer)) return child;
  if (!CreatePipe(&errRead, &errWrite, &inheritable, kPipeBuffer)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return child;
  }
  // The child inherits every inheritable handle, so the read ends are taken out first.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  const HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const std::string nativeDirectory = NativePath(directory);
  // Detached: no console, neither the test's (should it have one) nor one of its own.
  const bool started = CreateProcessA(
      nullptr, commandLine.data(), nullptr, nullptr, TRUE, detached ? DETACHED_PROCESS : 0, nullptr,
      nativeDirectory.empty() ? nullptr : nativeDirectory.c_str(), &startup, &process);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (started) {
    // Read while it runs; ending it on a timeout ends the reads too.
    std::thread outputReader([&] { child.output = ReadToEnd(outRead); });
    std::thread errorReader([&] { child.error = ReadToEnd(errRead); });
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMilliseconds)) ==
        WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      // A code above INT_MAX turns negative: 0xC0000005 becomes -1073741819.
      child.exitCode = static_cast<int>(code);
      child.ended = true;
    } else {
      // `ended` stays false and `exitCode` -1, but the output read so far is kept.
      TerminateProcess(process.hProcess, 1);
    }
    outputReader.join();
    errorReader.join();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return child;
}

}  // namespace qort::support
