/*
 * Drives file records through binding, opening, writing and closing, and compares the recorded
 * system calls, the stored content and IoResult with what each step should leave. Most tests use
 * an in-memory control program; on POSIX builds a second fixture repeats the creating cases on a
 * real temporary directory. A number left in IoResult silently stops later item writes, so tests
 * that expect an error usually fetch it with TakeIoResult, which also clears it.
 */
#include "services/file_variable.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/error_numbers.h"
#include "tests/support/memory_control_program.h"
#include "tests/support/runtime_reset.h"
#include "tests/support/system_error_numbers.h"

// The real file system of a POSIX build; the Win32 backend has its own disk tests.
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_control_program.h"
#endif

namespace qort {
namespace {

using Calls = std::vector<std::string>;

class FileVariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallControlProgram(&system_);
    ResetRuntimeForTests();
    // A State of 0 is none of the state tags, so the record counts as never bound until
    // BindFileName runs.
    std::memset(&file_, 0, sizeof file_);
  }
  // Done after the test as well as before it, because IoResult is not part of the fixture and
  // outlives it.
  void TearDown() override { ResetRuntimeForTests(); }

  MemoryControlProgram system_;
  FileVariable file_;
};

TEST_F(FileVariableTest, BindingSetsEveryFieldAfresh) {
  // Fills the record with a value no field should end up with, so a field that binding forgets
  // would show.
  std::memset(&file_, 0x5A, sizeof file_);
  // The length is given because the literal holds a NUL: 4 characters, the NUL and 4 more make 9.
  // Without it the view would already end at "name" and the cut at the NUL would go untested.
  BindFileName(file_, std::string_view("name\0tail", 9));
  EXPECT_EQ(file_.Handle, 0);
  EXPECT_EQ(file_.State, FileClosed);
  EXPECT_EQ(file_.BufferSize, 128u);
  EXPECT_EQ(file_.BufferPosition, 0u);
  EXPECT_EQ(file_.BufferEnd, 0u);
  EXPECT_EQ(file_.BufferAddress, file_.DefaultBuffer);
  EXPECT_EQ(file_.OpenOperation, &DiskOpen);
  EXPECT_EQ(file_.TransferOperation, nullptr);
  EXPECT_EQ(file_.FlushOperation, nullptr);
  EXPECT_EQ(file_.CloseOperation, nullptr);
  for (std::uint8_t byte : file_.DriverData) EXPECT_EQ(byte, 0);
  EXPECT_STREQ(file_.FileName, "name");
  EXPECT_TRUE(system_.Calls().empty());
}

// Opening looks for a bound record (102), closing for an open one (103), and item writes for one
// open for output (105). A close therefore gives 103 whether or not the record was bound.
TEST_F(FileVariableTest, RecordsThatAreNotBoundOrNotOpenAreRefusedWithTheirNumbers) {
  struct Case {
    const char* what;
    void (*operation)(FileVariable&);
    bool bound;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"open for output, never bound", OpenFileForOutput, false, 102},
      {"open for input, never bound", OpenFileForInput, false, 102},
      {"close, never bound", CloseFile, false, 103},
      {"close, bound but not open", CloseFile, true, 103},
      {"text item, not open", [](FileVariable& f) { WriteTextItem(f, "x", 0); }, true, 105},
      {"char item, not open", [](FileVariable& f) { WriteCharItem(f, 'x', 0); }, true, 105},
      {"line end, not open", EndWriteLine, true, 105},
      {"padding only, not open", [](FileVariable& f) { WriteTextItem(f, "", 3); }, true, 105},
  };
  for (const Case& c : cases) {
    std::memset(&file_, 0, sizeof file_);
    if (c.bound) BindFileName(file_, "f");
    const FileVariable before = file_;
    c.operation(file_);
    // Clearing the number matters for the next case: with one pending, an item write returns
    // before it looks at the state and would leave the old number.
    EXPECT_EQ(TakeIoResult(), c.expected) << c.what;
    // Compares the whole record byte by byte, so a refusal may not even move a buffer position.
    EXPECT_EQ(std::memcmp(&before, &file_, sizeof file_), 0) << c.what << ": record changed";
  }
  EXPECT_TRUE(system_.Calls().empty());
}

// With neither blanks nor text to place, the write never reaches the state check, so even a record
// that is not open gives no error. A width of 3 would give 105.
TEST_F(FileVariableTest, EmptyTextWithoutWidthTouchesNothing) {
  BindFileName(file_, "f");
  WriteTextItem(file_, "", 0);
  EXPECT_EQ(IoResult, 0);
}

TEST_F(FileVariableTest, PendingErrorStopsItemWritesButNotOpensAndCloses) {
  system_.AddFile("f");
  BindFileName(file_, "f");
  OpenFileForOutput(file_);
  IoResult = 7;
  WriteTextItem(file_, "lost", 0);
  WriteCharItem(file_, '!', 0);
  EndWriteLine(file_);
  EXPECT_EQ(file_.BufferPosition, 0u);
  EXPECT_EQ(IoResult, 7);
  // The close still runs its transfer and close operations. Only a nonzero result is stored in
  // IoResult, so the 7 survives their success.
  CloseFile(file_);
  EXPECT_EQ(file_.State, FileClosed);
  EXPECT_EQ(IoResult, 7) << "a successful close does not clear the pending number";
  system_.FailNext("DosOpen", kErrorAccessDenied);
  // No new binding is needed: closing leaves the name and the open operation in the record.
  OpenFileForOutput(file_);
  EXPECT_EQ(TakeIoResult(), kErrorAccessDenied) << "a failing open overwrites it";
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(FileVariableTest, NamedDiskFileIsCreatedAndWrittenWhenFullAndAtClose) {
  system_.AddFile("out.txt", "old content");
  BindFileName(file_, "out.txt");
  OpenFileForOutput(file_);
  ASSERT_EQ(IoResult, 0);
  EXPECT_EQ(file_.State, FileOpenForOutput);
  EXPECT_EQ(system_.Find("out.txt")->content, "") << "replaced by an empty file";
  // The first 128 characters fill the buffer and are written at once; the other 72 stay in the
  // record. EndWrite adds no call, since a named file has no flush operation, and only the close
  // sends them.
  WriteTextItem(file_, std::string(200, 'x'), 0);
  EndWrite(file_);
  EXPECT_EQ(system_.Calls(),
            (Calls{"DosOpen out.txt 0x12 0x42 size=0 attribute=0", "DosWrite 3 128"}));
  CloseFile(file_);
  EXPECT_EQ(system_.Calls().back(), "DosClose 3");
  EXPECT_EQ(system_.Calls().at(2), "DosWrite 3 72");
  EXPECT_EQ(system_.Find("out.txt")->content, std::string(200, 'x'));
  EXPECT_EQ(file_.State, FileClosed);
  EXPECT_EQ(system_.OpenHandleCount(), 0u);
}

// A named device is no file to create: the create is refused and nothing reaches it.
TEST_F(FileVariableTest, ANamedDeviceIsRefusedAndStandardOutputIsWrittenAtEveryStatementEnd) {
  system_.AddDevice("NUL");
  BindFileName(file_, "NUL");
  OpenFileForOutput(file_);
  // The name is taken by something that a create cannot replace, so the open fails before any
  // handle exists.
  EXPECT_EQ(TakeIoResult(), kErrorFileExists);
  EXPECT_EQ(file_.State, FileClosed);
  EXPECT_EQ(system_.OpenHandleCount(), 0u);
  {
    const char* name = "";
    system_.ClearCalls();
    BindFileName(file_, name);
    // The empty name makes no DosOpen; the record takes the standard output handle directly.
    OpenFileForOutput(file_);
    const std::string handle = std::to_string(file_.Handle);
    WriteTextItem(file_, std::string(200, 'y'), 0);
    EXPECT_EQ(system_.Calls().back(), "DosWrite " + handle + " 128") << name;
    // A standard handle has DiskWrite as its flush operation, so the 72 characters left in the
    // buffer go out here and do not wait for the close.
    EndWrite(file_);
    EXPECT_EQ(system_.Calls().back(), "DosWrite " + handle + " 72") << name;
    WriteTextItem(file_, "ab", 0);
    EndWriteLine(file_);
    // Two characters plus CR LF.
    EXPECT_EQ(system_.Calls().back(), "DosWrite " + handle + " 4") << name;
    CloseFile(file_);
    EXPECT_EQ(IoResult, 0);
  }
  EXPECT_EQ(system_.Written(1), std::string(200, 'y') + "ab\r\n");
  // Closing an output record hands on the buffer even when it is empty, hence the write of 0
  // bytes. DiskClose then returns without a system call for handles 0 to 2.
  EXPECT_EQ(system_.Calls().back(), "DosWrite 1 0") << "handle 1 is never closed";
}

// The buffer is handed on as soon as the copy brings the position up to its size, not when the
// next byte finds it full.
TEST_F(FileVariableTest, ABufferFilledExactlyIsHandedOnAtOnce) {
  BindFileName(file_, "out.txt");
  OpenFileForOutput(file_);
  WriteTextItem(file_, std::string(kFileBufferSize, 'f'), 0);
  EXPECT_EQ(system_.Calls().back(), "DosWrite 3 128") << "before the statement ends";
  EXPECT_EQ(system_.Find("out.txt")->content, std::string(kFileBufferSize, 'f'));
  EndWrite(file_);
  EXPECT_EQ(system_.Calls().back(), "DosWrite 3 128") << "nothing is left for the end";
  // This close writes 0 bytes, so the content stays at 128 characters.
  CloseFile(file_);
  EXPECT_EQ(system_.Find("out.txt")->content, std::string(kFileBufferSize, 'f'));
}

// Blanks number width minus length: 5 - 2 gives three, 1 - 2 gives none. The INT32_MIN row needs
// that subtraction done in 64 bits, as it would overflow in 32.
TEST_F(FileVariableTest, WidthsPadOnTheLeft) {
  struct Case {
    std::int32_t width;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {{5, "ab", "   ab"}, {1, "ab", "ab"}, {0, "ab", "ab"},
                        {-3, "ab", "ab"},   {3, "", "   "},  {INT32_MIN, "ab", "ab"}};
  for (const Case& c : cases) {
    // Binding again resets the record without writing anything, so the text of the previous round
    // is dropped.
    BindFileName(file_, "");
    OpenFileForOutput(file_);
    WriteTextItem(file_, c.text, c.width);
    // Read straight from the buffer, which works only because no EndWrite has flushed it yet.
    EXPECT_EQ(std::string(file_.BufferAddress, file_.BufferPosition), c.expected) << c.width;
    // Discards the text item so that the character item starts at the front of the buffer.
    file_.BufferPosition = 0;
    WriteCharItem(file_, 'c', c.width);
    const std::string padding(c.width > 1 ? static_cast<std::size_t>(c.width - 1) : 0, ' ');
    EXPECT_EQ(std::string(file_.BufferAddress, file_.BufferPosition), padding + "c");
  }
  EXPECT_EQ(IoResult, 0);
}

// DiskWrite empties the buffer before it calls the system, so a failed write still makes room. Of
// 130 characters, 128 are lost with the failure and the last 2 are placed in the buffer; the run
// does not stop halfway.
TEST_F(FileVariableTest, FailedWriteKeepsPlacingTheRunAndLeavesItsNumber) {
  BindFileName(file_, "");
  OpenFileForOutput(file_);
  system_.FailNext("DosWrite", kErrorDiskFull);
  WriteTextItem(file_, std::string(130, 'z'), 0);
  EXPECT_EQ(IoResult, kErrorDiskFull);
  EXPECT_EQ(file_.BufferPosition, 2u);
  EndWrite(file_);
  EXPECT_EQ(system_.Calls().back(), "DosWrite 1 128") << "no flush while an error is pending";
}

TEST_F(FileVariableTest, FailedCreateLeavesTheRecordClosedWithTheSystemsNumber) {
  BindFileName(file_, "missing/dir/f");
  // A marker value: DiskOpen stores a handle only after the system has granted one.
  file_.Handle = 42;
  OpenFileForOutput(file_);
  EXPECT_EQ(TakeIoResult(), kErrorPathNotFound);
  EXPECT_EQ(file_.State, FileClosed);
  EXPECT_EQ(file_.Handle, 42) << "the handle keeps its value";
  CloseFile(file_);
  EXPECT_EQ(TakeIoResult(), 103);
}

// The second open closes the record first, which writes the 7 waiting bytes and releases handle 3.
// The create that follows then empties the file, so those bytes reach it but do not last.
TEST_F(FileVariableTest, ReopeningAnOpenRecordClosesItFirst) {
  system_.AddFile("f");
  BindFileName(file_, "f");
  OpenFileForOutput(file_);
  WriteTextItem(file_, "pending", 0);
  OpenFileForOutput(file_);
  EXPECT_EQ(system_.Calls(), (Calls{"DosOpen f 0x12 0x42 size=0 attribute=0", "DosWrite 3 7",
                                    "DosClose 3", "DosOpen f 0x12 0x42 size=0 attribute=0"}));
  EXPECT_EQ(system_.Find("f")->content, "") << "replaced anew";
  EXPECT_EQ(file_.State, FileOpenForOutput);
}

// A failed write does not stop the close. Both steps store their number in IoResult, so the second
// replaces the first, and the state becomes closed whatever they return.
TEST_F(FileVariableTest, CloseFailuresLeaveTheLaterNumberAndAClosedRecord) {
  system_.AddFile("f");
  BindFileName(file_, "f");
  OpenFileForOutput(file_);
  system_.FailNext("DosWrite", kErrorDeviceFailure);
  system_.FailNext("DosClose", kErrorBadHandle);
  CloseFile(file_);
  EXPECT_EQ(TakeIoResult(), kErrorBadHandle);
  EXPECT_EQ(file_.State, FileClosed);
  EXPECT_EQ(system_.OpenHandleCount(), 0u);
}

TEST_F(FileVariableTest, InputOpensTheNamedFileReadOnlyOrStandardInput) {
  system_.AddFile("in");
  BindFileName(file_, "in");
  OpenFileForInput(file_);
  EXPECT_EQ(file_.State, FileOpenForInput);
  EXPECT_EQ(file_.TransferOperation, &DiskRead);
  EXPECT_EQ(file_.FlushOperation, nullptr);
  CloseFile(file_);
  BindFileName(file_, "");
  OpenFileForInput(file_);
  EXPECT_EQ(file_.Handle, 0);
  CloseFile(file_);
  // Closing an input record transfers nothing, so the named file shows just its open and its
  // close, and standard input leaves no call at all.
  EXPECT_EQ(system_.Calls(), (Calls{"DosOpen in 0x1 0x40 size=0 attribute=0", "DosClose 3"}));
  BindFileName(file_, "absent");
  // Opening for input never creates: a missing name is an error.
  OpenFileForInput(file_);
  EXPECT_EQ(TakeIoResult(), kErrorFileNotFound);
}

TEST_F(FileVariableTest, EraseDeletesTheBoundNameWhateverTheState) {
  system_.AddFile("gone");
  BindFileName(file_, "gone");
  // A pending number neither stops the erase nor is cleared by its success; only the failing
  // second erase puts a number of its own there.
  IoResult = 9;
  EraseFile(file_);
  EXPECT_FALSE(system_.Exists("gone"));
  EXPECT_EQ(TakeIoResult(), 9);
  EraseFile(file_);
  EXPECT_EQ(TakeIoResult(), kErrorFileNotFound);
}

#if !defined(_WIN32)
// The same operations against the real file system.
class RealDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place; the finished path
    // is copied afterwards.
    char pattern[] = "/tmp/qort-disk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    InstallControlProgram(&system_);
    ResetRuntimeForTests();
    std::memset(&file_, 0, sizeof file_);
  }
  void TearDown() override {
    // With an error_code the removal reports a failure as a failed expectation instead of throwing
    // out of tear-down.
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
    EXPECT_FALSE(error) << error.message();
    ResetRuntimeForTests();
  }

  std::string directory_;
  NativeControlProgram system_{0, nullptr};
  FileVariable file_;
};

TEST_F(RealDiskTest, CreateReplacesAnExistingFileWithAnEmptyOne) {
  const std::string path = directory_ + "/flag";
  // The temporary stream is destroyed at the end of this statement, so the content is written and
  // the file closed before the record opens it.
  std::ofstream(path) << "content";
  BindFileName(file_, path);
  OpenFileForOutput(file_);
  ASSERT_EQ(IoResult, 0);
  CloseFile(file_);
  ASSERT_EQ(IoResult, 0);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
}

TEST_F(RealDiskTest, CreateInAMissingDirectoryLeavesTheSystemsNumber) {
  BindFileName(file_, directory_ + "/no/such/flag");
  OpenFileForOutput(file_);
  // The real system's own errno value arrives in IoResult, where the in-memory system gives
  // kErrorPathNotFound for the same case.
  EXPECT_EQ(TakeIoResult(), ENOENT);
  EXPECT_EQ(file_.State, FileClosed);
}

// A FIFO is no file to create, even with a reader waiting: the create is refused, and
// whatever is then written goes nowhere near the reader.
TEST_F(RealDiskTest, AFifoIsRefusedEvenWithAReaderWaiting) {
  const std::string path = directory_ + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // O_NONBLOCK lets this open return without a writer and keeps the reads below from waiting. With
  // a reader present, the refusal cannot be put down to nobody listening.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  BindFileName(file_, path);
  OpenFileForOutput(file_);
  EXPECT_EQ(TakeIoResult(), EEXIST);
  EXPECT_EQ(file_.State, FileClosed);
  char got[16] = {};
  for (const char* statement : {"ab", "cde"}) {
    WriteTextItem(file_, statement, 0);
    EndWrite(file_);
    EXPECT_EQ(TakeIoResult(), 105) << "the record is not open";
    // Zero is end of file with no writer, and a negative result means nothing to read; either way
    // no byte has arrived.
    EXPECT_LE(read(reader, got, sizeof got), 0);
  }
  close(reader);
}
#endif

}  // namespace
}  // namespace qort
