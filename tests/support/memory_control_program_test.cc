/*
 * Tests the in-memory control program in two ways: against a table of expected results, and
 * against the native control program given the same calls. The first test sets up a new fake for
 * each row, opens one name, then looks at the result, the open handles and the entry left at the
 * name. The second passes one list of calls to both programs, each with its own names, and takes
 * the native result as the expected number, so its table holds none. The entries there are shared
 * by all rows, which works because each call is expected to fail.
 */
#include "tests/support/memory_control_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "platform/error_numbers.h"
#include "platform/native_control_program.h"

namespace qort {
namespace {

using Kind = MemoryControlProgram::EntryKind;

constexpr std::uint32_t kOpenIfExists = OPEN_ACTION_OPEN_IF_EXISTS;
constexpr std::uint32_t kCreateOrReplace = OPEN_ACTION_CREATE_OR_REPLACE;
constexpr std::uint32_t kCreateNew = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr std::uint32_t kReplaceIfExists = OPEN_ACTION_REPLACE_IF_EXISTS;
constexpr std::uint32_t kOpenOrCreate = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
constexpr std::uint32_t kFailEither = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
// The if-exists half is the one kOpenIfExists succeeds with on the same file, so a refusal can
// only come from the if-new half.
constexpr std::uint32_t kUnknownIfNew = 0x20 | OPEN_ACTION_OPEN_IF_EXISTS;
// Used alone on a file, and with a valid if-new half on a missing name: the second shows that the
// if-exists half is checked even when nothing exists for it to act on.
constexpr std::uint32_t kUnknownIfExists = 0x03;
constexpr std::uint32_t kRead = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE;
constexpr std::uint32_t kWrite = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE;
constexpr std::uint32_t kReadWrite = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
// The share part is the same as in the valid modes, so only the access part can be the cause of a
// refusal.
constexpr std::uint32_t kUnknownAccess = 0x03 | OPEN_SHARE_DENYNONE;

// Gives just the result of an open. A handle that was opened is closed here, so an open that
// succeeds against expectation neither upsets the handle count at the end of the comparison test
// nor keeps a scratch file open while its directory is removed.
ApiRet Open(ControlProgram& system, const std::string& name, std::uint32_t flags,
            std::uint32_t mode) {
  HFile handle = -1;
  const ApiRet result =
      system.DosOpen(name.c_str(), &handle, nullptr, 0, FILE_NORMAL, flags, mode, nullptr);
  if (result == NO_ERROR) system.DosClose(handle);
  return result;
}

// The fake's open goes by the control program's own flags and mode: what to do with what is
// there, with a missing name, and the access; a combination without meaning is refused, and
// what it refuses stays as it was.
TEST(MemoryControlProgramTest, OpenGoesByTheOpenFlagsAndMode) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::uint32_t mode;
    ApiRet expected;
    // Rows that leave this out get false, and the entry must then be as it was before, or still
    // absent.
    bool madeAnew = false;  // an empty regular file at the name afterwards
  };
  // The rows tell apart failures that look alike. A missing last part ("missing") gives file not
  // found, while a missing parent ("none/flag") or a parent that is a regular file ("file/flag")
  // gives path not found; the empty name counts as the former. Creating over "link" succeeds and
  // leaves a regular file, but over "fifo" it is refused and the FIFO stays.
  const Case cases[] = {
      {"missing", kCreateOrReplace, kReadWrite, NO_ERROR, true},
      {"file", kCreateOrReplace, kReadWrite, NO_ERROR, true},
      {"link", kCreateOrReplace, kWrite, NO_ERROR, true},
      {"dir", kCreateOrReplace, kReadWrite, kErrorIsDirectory},
      {"fifo", kCreateOrReplace, kReadWrite, kErrorFileExists},
      {"missing", kCreateNew, kReadWrite, NO_ERROR, true},
      {"file", kCreateNew, kReadWrite, kErrorFileExists},
      {"dir/flag", kCreateOrReplace, kReadWrite, NO_ERROR, true},
      {"none/flag", kCreateOrReplace, kReadWrite, kErrorPathNotFound},
      {"file/flag", kCreateOrReplace, kReadWrite, kErrorPathNotFound},
      {"", kCreateOrReplace, kReadWrite, kErrorFileNotFound},
      {"file", kOpenIfExists, kRead, NO_ERROR},
      {"missing", kOpenIfExists, kRead, kErrorFileNotFound},
      {"missing", kReplaceIfExists, kReadWrite, kErrorFileNotFound},
      {"dir", kOpenIfExists, kRead, NO_ERROR},
      {"dir", kOpenIfExists, kWrite, kErrorIsDirectory},
      {"dir", kOpenIfExists, kReadWrite, kErrorIsDirectory},
      {"missing", kOpenOrCreate, kReadWrite, kErrorInvalidParameter},
      {"file", kFailEither, kReadWrite, kErrorInvalidParameter},
      {"file", kOpenIfExists, kUnknownAccess, kErrorInvalidParameter},
      {"file", kUnknownIfNew, kRead, kErrorInvalidParameter},
      {"file", kUnknownIfExists, kRead, kErrorInvalidParameter},
      {"missing", OPEN_ACTION_CREATE_IF_NEW | kUnknownIfExists, kReadWrite, kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags) + " " +
                 std::to_string(c.mode));
    // A new fake for each row keeps rows independent: the first row creates "missing", and later
    // rows need that name to be absent again.
    MemoryControlProgram system;
    system.AddFile("file", "old content");
    system.AddDirectory("dir");
    system.AddDevice("fifo", Kind::kFifo);
    system.AddDevice("link", Kind::kSymbolicLink);
    const MemoryControlProgram::Entry* before = system.Find(c.name);
    const bool existed = before != nullptr;
    // Copied before the open, because the entry that `before` points to may be changed or replaced
    // by it; reading the kind afterwards could compare the new entry with itself.
    const Kind kindBefore = existed ? before->kind : Kind::kFile;
    HFile handle = -1;
    EXPECT_EQ(system.DosOpen(c.name, &handle, nullptr, 0, FILE_NORMAL, c.flags, c.mode, nullptr),
              c.expected);
    // The handle is left open on purpose, so that a success shows as one open handle and a refusal
    // as none. It goes away with the fake at the end of the row.
    EXPECT_EQ(system.OpenHandleCount(), c.expected == NO_ERROR ? 1u : 0u);
    const MemoryControlProgram::Entry* after = system.Find(c.name);
    if (c.madeAnew) {
      // ASSERT rather than EXPECT, since the next lines dereference the pointer. A failure here
      // ends the whole test, later rows included.
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->kind, Kind::kFile);
      EXPECT_EQ(after->content, "");
    } else if (!existed) {
      EXPECT_EQ(after, nullptr);
    } else {
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->kind, kindBefore);
      // Only "file" was given content, so only a regular file has old content to compare.
      if (kindBefore == Kind::kFile) {
        EXPECT_EQ(after->content, "old content");
      }
    }
  }
}

// A scratch directory of this test's own, removed with all it holds.
class ScratchDirectory {
 public:
  // Tries up to 100 names and stops at the first directory it makes. The attempt number keeps the
  // names different even if the clock reads the same twice. If none can be made, path_ stays empty
  // and Made() gives false.
  ScratchDirectory() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      const std::filesystem::path candidate =
          base / ("qort-memory-" + std::to_string(stamp) + "-" + std::to_string(attempt));
      std::error_code error;
      // create_directory gives true only for a directory it has just made, so one that already
      // exists is never taken over and later deleted.
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
    }
  }
  // The overload with an error code reports a failed removal without throwing, which a destructor
  // must not do; the error is dropped.
  ~ScratchDirectory() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  // A copy would name the same directory, and the first of the two destroyed would remove it from
  // under the other.
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  bool Made() const { return !path_.empty(); }
  std::string operator/(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// What the fake's calls fail with is what this system's own control program gives for the
// same call on the same kind of entry: the fake on names of its own, the system's in a
// scratch directory that holds the same entries.
TEST(MemoryControlProgramTest, FailsWithTheNumbersOfTheSystemItIsBuiltFor) {
  // The same four roles for both programs, so that one lambda can run on either without knowing
  // which it has.
  struct Names {
    std::string file, directory, missing, inMissingDirectory;
  };
  using Call = std::function<ApiRet(ControlProgram&, const Names&)>;
  struct Case {
    const char* what;
    Call call;
  };
  const Case cases[] = {
      {"a create over a directory",
       [](ControlProgram& system, const Names& names) {
         return Open(system, names.directory, kCreateOrReplace, kReadWrite);
       }},
      {"a create in a missing directory",
       [](ControlProgram& system, const Names& names) {
         return Open(system, names.inMissingDirectory, kCreateOrReplace, kReadWrite);
       }},
      {"an exclusive create over a file",
       [](ControlProgram& system, const Names& names) {
         return Open(system, names.file, kCreateNew, kReadWrite);
       }},
      {"an open of a missing name",
       [](ControlProgram& system, const Names& names) {
         return Open(system, names.missing, kOpenIfExists, kRead);
       }},
      {"a write open of a directory",
       [](ControlProgram& system, const Names& names) {
         return Open(system, names.directory, kOpenIfExists, kWrite);
       }},
      {"an open that fails either way",
       [](ControlProgram& system, const Names& names) {
         return Open(system, names.missing, kFailEither, kReadWrite);
       }},
      {"an open that opens or creates",
       [](ControlProgram& system, const Names& names) {
         return Open(system, names.missing, kOpenOrCreate, kReadWrite);
       }},
      {"an open with an unknown access",
       [](ControlProgram& system, const Names& names) {
         return Open(system, names.file, kOpenIfExists, kUnknownAccess);
       }},
      {"a delete of a missing name",
       [](ControlProgram& system, const Names& names) {
         return system.DosDelete(names.missing.c_str());
       }},
      {"a delete of a directory",
       [](ControlProgram& system, const Names& names) {
         return system.DosDelete(names.directory.c_str());
       }},
      {"a search for a missing name",
       [](ControlProgram& system, const Names& names) {
         // HDIR_CREATE asks for a new search handle, and the count of 1 matches the single entry
         // of room.
         HDir dir = HDIR_CREATE;
         FileFindBuf3 entry{};
         std::uint32_t count = 1;
         return system.DosFindFirst(names.missing.c_str(), &dir, FILE_DIRECTORY, &entry,
                                    sizeof entry, &count, FIL_STANDARD);
       }},
      {"the end of a search never started",
       [](ControlProgram& system, const Names&) {
         // The one search begun in an earlier row is expected to fail, so no search is open when
         // this number is used.
         constexpr HDir kNeverStarted = 7;
         return system.DosFindClose(kNeverStarted);
       }},
      {"the program's path into no room",
       [](ControlProgram& system, const Names&) {
         // The length passed is 0 while the pointer is still valid, so the failure comes from the
         // length alone.
         char path[1] = {'x'};
         return system.DosQueryModuleName(0, 0, path);
       }},
      {"the program's path into too small a room",
       [](ControlProgram& system, const Names&) {
         // Four bytes hold three characters and the ending null, so this row needs both programs'
         // paths to be longer than that.
         char path[4];
         return system.DosQueryModuleName(0, sizeof path, path);
       }},
  };

  MemoryControlProgram fake;
  fake.AddFile("file");
  fake.AddDirectory("dir");
  const Names fakeNames{"file", "dir", "missing", "none/flag"};

  // Declared before the native program, so it is destroyed after it, and the directory is removed
  // last.
  ScratchDirectory scratch;
  // Must come before the names are built: with an empty path_ they would be relative, and the file
  // would be written in the working directory.
  ASSERT_TRUE(scratch.Made());
  NativeControlProgram system(0, nullptr);
  const Names systemNames{scratch / "file", scratch / "dir", scratch / "missing",
                          scratch / "none/flag"};
  // The temporary stream closes at the end of this statement, so the file is not held open during
  // the calls.
  std::ofstream(systemNames.file).put('x');
  ASSERT_TRUE(std::filesystem::create_directory(systemNames.directory));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ApiRet expected = c.call(system, systemNames);
    // Without this, a row where both programs succeed would pass although it compares no failure.
    // It also guards the shared entries, which a successful create or delete would change for
    // later rows.
    EXPECT_NE(expected, NO_ERROR);
    EXPECT_EQ(c.call(fake, fakeNames), expected);
  }
  EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace qort
