/*
 * Drives CreateReplacing with scripted create and delete answers instead of a file system. Each
 * row of a table gives the answers, the expected result and how often each callback must run, so a
 * needless delete or a missing retry fails even when the result is right.
 */
#include "platform/replacing_create.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/error_numbers.h"

namespace qort {
namespace {

// The create's answers in turn (the last one repeats), and the delete's.
struct Script {
  std::vector<ApiRet> creates;
  std::vector<ApiRet> deletes;
};

struct Case {
  const char* what;
  bool replace;
  Script script;
  ApiRet result;
  int createCalls;
  int deleteCalls;
};

// Needs a non-empty list, since size() - 1 would wrap on an empty one; so even a delete that must
// not run has an answer. With one answer, call 99 reads index min(99, 0) = 0.
ApiRet Answer(const std::vector<ApiRet>& answers, int call) {
  return answers[std::min<std::size_t>(static_cast<std::size_t>(call), answers.size() - 1)];
}

TEST(CreateReplacingTest, ClearsATakenNameUntilTheCreateMakesTheFileOrGivesUp) {
  const Case cases[] = {
      {"a free name", true, {{NO_ERROR}, {NO_ERROR}}, NO_ERROR, 1, 0},
      {"a taken name, replaced", true, {{kErrorFileExists, NO_ERROR}, {NO_ERROR}}, NO_ERROR, 2, 1},
      {"a taken name, kept", false, {{kErrorFileExists}, {NO_ERROR}}, kErrorFileExists, 1, 0},
      {"gone before the delete",
       true,
       {{kErrorFileExists, NO_ERROR}, {kErrorFileNotFound}},
       NO_ERROR,
       2,
       1},
      {"the delete refused",
       true,
       {{kErrorFileExists}, {kErrorAccessDenied}},
       kErrorAccessDenied,
       1,
       1},
      {"the create failed", true, {{kErrorAccessDenied}, {NO_ERROR}}, kErrorAccessDenied, 1, 0},
      {"put back every time",
       true,
       {{kErrorFileExists}, {NO_ERROR}},
       kErrorFileExists,
       kCreateAttempts,
       kCreateAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each counter picks the next answer, from 0, and ends as the number of calls made.
    int creates = 0;
    int deletes = 0;
    const ApiRet result = CreateReplacing(
        c.replace, [&] { return Answer(c.script.creates, creates++); },
        [&] { return Answer(c.script.deletes, deletes++); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(creates, c.createCalls);
    EXPECT_EQ(deletes, c.deleteCalls);
  }
}

}  // namespace
}  // namespace qort
