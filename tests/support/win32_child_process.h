// For the tests of a Win32 build: a program run as a child process, with no console of its
// own (or the test's), standard input NUL and standard output and error captured, as a service or a
// scheduled task starts it. Never waited for without a limit: a child that outlives its time
// is ended, and the test is told.
//
//   Win32Child child = RunWin32Child(QORT_PROGRAM, {"?"}, directory);
//   EXPECT_EQ(child.exitCode, 0);
//   EXPECT_EQ(child.error, "...");
#ifndef QORT_TESTS_SUPPORT_WIN32_CHILD_PROCESS_H_
#define QORT_TESTS_SUPPORT_WIN32_CHILD_PROCESS_H_

#include <string>
#include <vector>

namespace qort::support {

struct Win32Child {
  bool ended = false;  // false: it could not start, or was ended after the time limit
  int exitCode = -1;
  std::string output;
  std::string error;
};

// The build's paths are Unix paths when its tests run under wine, whose drive Z: is the Unix
// root: "/a/b" becomes "Z:\a\b"; any other path stays as it is.
std::string NativePath(std::string path);

// Runs `program` with `arguments` (each put on the command line as it is, after a blank) in
// `directory` (empty: the test's own), and waits at most `timeoutMilliseconds` for its end.
// With `detached` false the child shares the test's console, should it have one.
Win32Child RunWin32Child(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, int timeoutMilliseconds = 30000,
                         bool detached = true);

}  // namespace qort::support

#endif  // QORT_TESTS_SUPPORT_WIN32_CHILD_PROCESS_H_
