#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qort::support {
namespace {

constexpr int kEnough = 5000;

// The shell reports which of its standard handles are open, then writes to output and error.
constexpr char kReportHandles[] =
    "for fd in 0 1 2; do if [ -e /proc/$$/fd/$fd ]; then printf o >&2; else printf c >&2; fi;"
    "done; echo out; echo err >&2";

TEST(ChildProcessTest, HandlesAreLaidOutAsAskedAndCaptured) {
  struct Case {
    const char* what;
    ChildHandle input, output;
    const char* open;  // for handles 0, 1, 2: o open, c closed
    const char* outputSeen;
  };
  const Case cases[] = {
      {"input from /dev/null", ChildHandle::Null(), ChildHandle::Captured(), "ooo", "out\n"},
      {"input closed", ChildHandle::Closed(), ChildHandle::Captured(), "coo", "out\n"},
      {"output closed", ChildHandle::Null(), ChildHandle::Closed(), "oco", ""},
      {"output to /dev/null", ChildHandle::Null(), ChildHandle::Null(), "ooo", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildOptions options;
    options.input = c.input;
    options.output = c.output;
    ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", kReportHandles}, options));
    ASSERT_TRUE(child.Wait(kEnough));
    EXPECT_EQ(child.Output(), c.outputSeen);
    // With output closed the shell adds a complaint of its own in between.
    const std::string& error = child.Error();
    EXPECT_EQ(error.substr(0, 3), c.open);
    EXPECT_EQ(error.substr(error.size() - 4), "err\n");
  }
}

// A test process that runs with standard input closed gets number 0 for the next thing it
// opens: handed on as the child's output, it must not be taken for the child's input.
TEST(ChildProcessTest, ADescriptorNumberedAsAStandardHandleReachesItsPlace) {
  const int savedInput = dup(STDIN_FILENO);
  ASSERT_GE(savedInput, 0);
  close(STDIN_FILENO);
  int ends[2];
  const bool made = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0;
  ChildOptions options;
  options.output = ChildHandle::Descriptor(ends[0]);
  ChildProcess child;
  const bool started = made && child.Start({"/bin/sh", "-c", "echo out"}, options);
  if (made) close(ends[0]);
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  ASSERT_TRUE(made);
  EXPECT_EQ(ends[0], STDIN_FILENO);
  ASSERT_TRUE(started);
  ASSERT_TRUE(child.Wait(kEnough));
  char got[16] = {};
  const ssize_t length = read(ends[1], got, sizeof got);
  close(ends[1]);
  EXPECT_EQ(std::string(got, length > 0 ? length : 0), "out\n");
}

TEST(ChildProcessTest, TheEnvironmentReplacesEntriesOfTheSameName) {
  ChildOptions options;
  options.environment = {"HOME=/nowhere", "QORT_CHILD_TEST=1"};
  ChildProcess child;
  ASSERT_TRUE(child.Start(
      {"/bin/sh", "-c", "echo \"$HOME $QORT_CHILD_TEST\"; env | grep -c ^HOME="}, options));
  ASSERT_TRUE(child.Wait(kEnough));
  EXPECT_EQ(child.Output(), "/nowhere 1\n1\n");
}

TEST(ChildProcessTest, ExitCodesSignalsAndAProgramThatCannotRun) {
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 3"}, 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"/nonexistent/program"}, 127},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    ASSERT_TRUE(child.Start(c.argv));
    ASSERT_TRUE(child.Wait(kEnough));
    EXPECT_EQ(child.ExitStatus(), c.status) << c.argv.back();
  }
}

// A child that hangs, and leaves a grandchild holding its output open, is killed at the limit
// instead of blocking the suite.
TEST(ChildProcessTest, AChildThatOutlivesItsTimeIsKilled) {
  constexpr int kLimit = 200;
  ChildProcess child;
  ASSERT_TRUE(child.Start({"/bin/sh", "-c", "sleep 30 & echo started; sleep 30"}));
  EXPECT_FALSE(child.Wait(kLimit));
  EXPECT_TRUE(child.Ended());
  EXPECT_TRUE(WIFSIGNALED(child.WaitStatus()));
  EXPECT_EQ(WTERMSIG(child.WaitStatus()), SIGKILL);
  EXPECT_EQ(child.Output(), "started\n");
}

}  // namespace
}  // namespace qort::support
