/*
 * Runs the POSIX control program against real files, FIFOs, sockets and descriptors, and compares
 * its return codes with errno values. The fixture gives each of its tests a fresh directory, where
 * Path() builds names, and removes it with all its content afterwards. Control program calls go
 * through the fixture's system_, file lookups through Find(). The packing of times needs no files,
 * so it is tested without the fixture.
 */
#include "platform/posix_doscalls.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qort {
namespace {

class PosixControlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and is
    // copied only afterwards.
    char pattern[] = "/tmp/qort-posix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + directory_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Path(const char* name) const { return directory_ + "/" + name; }
  ApiRet Find(const std::string& name, FileFindBuf3* entry) {
    // Handle and count are set anew on each call, so no lookup continues an earlier search.
    HDir dir = HDIR_CREATE;
    std::uint32_t count = 1;
    return system_.DosFindFirst(name.c_str(), &dir, 0x37, entry, sizeof *entry, &count,
                                FIL_STANDARD);
  }

  std::string directory_;
  // Must stand before system_: members are initialised in declaration order, and system_ is built
  // from this array. The count 2 leaves out the closing null.
  const char* argv_[3] = {"qort", "my file", nullptr};
  PosixControlProgram system_{2, argv_};
};

TEST_F(PosixControlProgramTest, FindFirstReportsFilesAndDirectoriesOnly) {
  std::ofstream(Path("file")) << "x";
  // The target does not exist, so a lookup that followed the link would give ENOENT.
  ASSERT_EQ(symlink("nowhere", Path("link").c_str()), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("sock");
  // Copying one byte less than the array holds leaves the zero from the initialisation as
  // terminator.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  // bind is what creates the socket's entry in the directory.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  FileFindBuf3 entry;
  ASSERT_EQ(Find(Path("file"), &entry), NO_ERROR);
  EXPECT_EQ(entry.attrFile & FILE_DIRECTORY, 0u);
  EXPECT_STREQ(entry.achName, "file");
  EXPECT_NE(entry.fdateLastWrite.packed, 0);
  ASSERT_EQ(Find(Path("link"), &entry), NO_ERROR) << "a dangling link is still an entry";
  ASSERT_EQ(Find(Path("dir"), &entry), NO_ERROR);
  EXPECT_EQ(entry.attrFile, FILE_DIRECTORY);
  EXPECT_EQ(Find(Path("fifo"), &entry), static_cast<ApiRet>(ENOENT));
  EXPECT_EQ(Find(Path("sock"), &entry), static_cast<ApiRet>(ENOENT));
  EXPECT_EQ(Find("/dev/null", &entry), static_cast<ApiRet>(ENOENT));
  // Both "file" and "fifo" begin with f, so a pattern match would have found the regular file.
  EXPECT_EQ(Find(Path("f*"), &entry), static_cast<ApiRet>(ENOENT)) << "no wildcard matching";
  EXPECT_EQ(Find("", &entry), static_cast<ApiRet>(ENOENT));
  close(sock);
}

TEST_F(PosixControlProgramTest, CreateOnAFifoWithoutReaderDoesNotHang) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  HFile handle = -1;
  const ApiRet result = system_.DosOpen(Path("fifo").c_str(), &handle, nullptr, 0, 0, 0x12,
                                        0x42, nullptr);
  // Two outcomes are right: a read-write open of a FIFO can succeed without a reader, while a
  // non-blocking write-only open fails with ENXIO. A blocking write-only open would wait here for
  // a reader.
  if (result == NO_ERROR) {
    std::uint32_t type = 9;
    EXPECT_EQ(system_.DosQueryHType(handle, &type, nullptr), NO_ERROR);
    EXPECT_EQ(type, HANDTYPE_PIPE);
    EXPECT_EQ(system_.DosClose(handle), NO_ERROR);
  } else {
    EXPECT_EQ(result, static_cast<ApiRet>(ENXIO));
  }
}

TEST_F(PosixControlProgramTest, QueryHTypeTellsFilesDevicesAndPipes) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int device = open("/dev/null", O_WRONLY);
  const int file = open(Path("f").c_str(), O_CREAT | O_WRONLY, 0644);
  std::uint32_t type = 9;
  // The three queries share `type`, and each expects another value than the one before, so a
  // result left over from the previous query cannot pass.
  ASSERT_EQ(system_.DosQueryHType(pipeEnds[1], &type, nullptr), NO_ERROR);
  EXPECT_EQ(type, HANDTYPE_PIPE);
  ASSERT_EQ(system_.DosQueryHType(device, &type, nullptr), NO_ERROR);
  EXPECT_EQ(type, HANDTYPE_DEVICE);
  ASSERT_EQ(system_.DosQueryHType(file, &type, nullptr), NO_ERROR);
  EXPECT_EQ(type, HANDTYPE_FILE);
  EXPECT_EQ(system_.DosQueryHType(-1, &type, nullptr), static_cast<ApiRet>(EBADF));
  for (int fd : {pipeEnds[0], pipeEnds[1], device, file}) close(fd);
}

TEST_F(PosixControlProgramTest, ErrorsAreTheSystemsNumbers) {
  EXPECT_EQ(system_.DosDelete(Path("absent").c_str()), static_cast<ApiRet>(ENOENT));
  HFile handle;
  // The parent "no" is missing, so even an open that may create the file gives ENOENT.
  EXPECT_EQ(system_.DosOpen(Path("no/dir").c_str(), &handle, nullptr, 0, 0, 0x12, 0x42, nullptr),
            static_cast<ApiRet>(ENOENT));
  EXPECT_EQ(system_.DosOpen(directory_.c_str(), &handle, nullptr, 0, 0, 0x12, 0x42, nullptr),
            static_cast<ApiRet>(EISDIR));
  EXPECT_EQ(system_.DosClose(-1), static_cast<ApiRet>(EBADF));
}

TEST_F(PosixControlProgramTest, InfoBlocksCarryTheCommandLineBuiltFromArgv) {
  ThreadInfoBlock* thread = nullptr;
  ProcessInfoBlock* process = nullptr;
  ASSERT_EQ(system_.DosGetInfoBlocks(&thread, &process), NO_ERROR);
  EXPECT_EQ(thread->tib_ptib2->tib2_ultid, 1u);
  EXPECT_EQ(process->pib_ultype, PT_WINDOWABLEVIO);
  EXPECT_STREQ(process->pib_pchcmd, "qort");
  // "qort" and its terminator take 5 bytes, so the arguments start at offset 5. The one with a
  // blank is quoted to stay a single argument.
  EXPECT_STREQ(process->pib_pchcmd + 5, "\"my file\"");
  EXPECT_EQ(process->pib_pchcmd[-1], '\0');
  char self[256];
  // readlink adds no terminator, hence the byte kept free for it.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  // Steps back over the terminator and then the path's `length` characters to reach the path's
  // first byte.
  EXPECT_STREQ(process->pib_pchcmd - 1 - length, self) << "the program path stands in front";
}

TEST(PackLocalTimeTest, ClampsToTheRangeThePackedLayoutHolds) {
  // The packed values are local time, so the zone is fixed to make the expected numbers hold on
  // every machine.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    long long seconds;
    std::uint16_t date, time;
  };
  // A date packs as (year - 1980) << 9 | month << 5 | day, a time as hours << 11 | minutes << 5 |
  // seconds / 2. So 1980-01-01 is 1 << 5 | 1 = 0x0021, and second 59 is stored as 29.
  const Case cases[] = {
      {0, 0x0021, 0x0000},                    // 1970: before 1980-01-01
      {315532800, 0x0021, 0x0000},            // 1980-01-01 00:00:00
      {1766404800, (45 << 9) | (12 << 5) | 22, (12 << 11)},  // 2025-12-22 12:00:00
      {4354819199LL, 0xFF9F, 0xBF7D},         // 2107-12-31 23:59:59, seconds rounded down
      {4354819200LL, 0xFF9F, 0xBF7D},         // 2108: after the last packed second
  };
  for (const Case& c : cases) {
    FDate date;
    FTime time;
    PackLocalTime(c.seconds, &date, &time);
    EXPECT_EQ(date.packed, c.date) << c.seconds;
    EXPECT_EQ(time.packed, c.time) << c.seconds;
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace qort
