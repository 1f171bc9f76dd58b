/*
 * Runs PosixControlProgram's calls on files, handles and process information against the running
 * Linux system, and checks PackFileTime against a table and the C library. The fixture gives each
 * test of the control program its own temporary directory and an object built from a fixed
 * two-word command line. The file tests first make entries with plain system calls, then go
 * through Find or DosOpen, and read the outcome back from the returned entry, lstat, fcntl or
 * inotify. Expected errors are errno values.
 */
#include "platform/posix/doscalls.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace qort {
namespace {

constexpr unsigned kNullMajor = 1;  // the null device's numbers on Linux
constexpr unsigned kNullMinor = 3;

class PosixControlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/qort-posix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
    EXPECT_FALSE(error) << error.message();
  }
  std::string Path(const char* name) const { return directory_ + "/" + name; }
  // Asks for a single entry by its full path. The search handle and the returned count are
  // dropped, so a test sees the result code and the entry, which it reads after NO_ERROR.
  ApiRet Find(const std::string& name, FileFindBuf3* entry) {
    HDir dir = HDIR_CREATE;
    std::uint32_t count = 1;
    return system_.DosFindFirst(name.c_str(), &dir, 0x37, entry, sizeof *entry, &count,
                                FIL_STANDARD);
  }

  std::string directory_;
  // Must stay above system_: members are initialised in the order of their declaration, and
  // system_ is built from this array.
  const char* argv_[3] = {"qort", "my file", nullptr};
  PosixControlProgram system_{2, argv_};
};

TEST_F(PosixControlProgramTest, FindFirstReportsFilesAndDirectoriesOnly) {
  std::ofstream(Path("file")) << "x";
  // The target does not exist, so a lookup that followed the link would end in ENOENT.
  ASSERT_EQ(symlink("nowhere", Path("link").c_str()), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("sock");
  // copy adds no terminator. The zeroed address and the byte left free at its end supply it. The
  // bind below then makes the socket's entry in the directory.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  FileFindBuf3 entry;
  ASSERT_EQ(Find(Path("file"), &entry), NO_ERROR);
  EXPECT_EQ(entry.attrFile & FILE_DIRECTORY, 0u);
  EXPECT_STREQ(entry.achName, "file");
  // A real date never packs to 0, since months and days count from 1.
  EXPECT_NE(entry.fdateLastWrite.packed, 0);
  ASSERT_EQ(Find(Path("link"), &entry), NO_ERROR) << "a dangling link is still an entry";
  ASSERT_EQ(Find(Path("dir"), &entry), NO_ERROR);
  EXPECT_EQ(entry.attrFile, FILE_DIRECTORY);
  // The FIFO and the socket do exist, yet they are reported as missing.
  EXPECT_EQ(Find(Path("fifo"), &entry), static_cast<ApiRet>(ENOENT));
  EXPECT_EQ(Find(Path("sock"), &entry), static_cast<ApiRet>(ENOENT));
  // A device node of our own (the null device's numbers), which only root can make.
  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(kNullMajor, kNullMinor)) == 0) {
    EXPECT_EQ(Find(Path("null"), &entry), static_cast<ApiRet>(ENOENT));
  }
  // The regular file "file" would match this pattern, so ENOENT shows that the star is taken
  // literally.
  EXPECT_EQ(Find(Path("f*"), &entry), static_cast<ApiRet>(ENOENT)) << "no wildcard matching";
  EXPECT_EQ(Find("", &entry), static_cast<ApiRet>(ENOENT));
  close(sock);
}

// A flag of more than 2 GiB (sparse: it takes no room) and one dated after January 2038 are
// found like any other, on 32-bit processors too.
TEST_F(PosixControlProgramTest, FindFirstTakesLargeFilesAndLateTimes) {
  // 3 * 2^30 is 3221225472: above the signed 32-bit limit of 2147483647 but below 2^32, so cbFile
  // can hold it unchanged. Shifting an off_t instead of an int keeps the constant from
  // overflowing.
  constexpr off_t kThreeGiB = off_t{3} << 30;
  constexpr time_t k2040 = 2208988800;  // 2040-01-01 00:00:00 UTC
  const std::string large = Path("large");
  const int file = open(large.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, kThreeGiB), 0);
  close(file);
  const std::string late = Path("late");
  // The temporary stream is closed at the end of this statement, before the file's time is set, so
  // no later write can move that time.
  std::ofstream(late) << "";
  const timespec times[2] = {{k2040, 0}, {k2040, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, late.c_str(), times, 0), 0);

  FileFindBuf3 entry;
  ASSERT_EQ(Find(large, &entry), NO_ERROR);
  EXPECT_EQ(entry.cbFile, static_cast<std::uint32_t>(kThreeGiB));
  ASSERT_EQ(Find(late, &entry), NO_ERROR);
  // The year since 1980 starts at bit 9, the month at bit 5 and the day at bit 0: 60 * 512 + 32 +
  // 1 = 30753.
  EXPECT_EQ(entry.fdateLastWrite.packed, ((2040 - 1980) << 9) | (1 << 5) | 1);
  EXPECT_EQ(entry.ftimeLastWrite.packed, 0);
}

// The opens of the entries in a directory, as inotify sees them: a look that opens nothing
// (O_PATH) is no open.
class OpenWatch {
 public:
  // Without IN_NONBLOCK the last read in Opened would wait for another event instead of failing
  // and ending the loop.
  explicit OpenWatch(const std::string& directory)
      : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(watch_, directory.c_str(), IN_OPEN);
  }
  ~OpenWatch() { close(watch_); }
  // The names opened since the watch began (or since the last call), one each.
  std::set<std::string> Opened() {
    std::set<std::string> names;
    // Aligned because events are read in place through a cast pointer. The size is well above one
    // event with the longest file name, which read needs in order to succeed.
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while ((length = read(watch_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // An event for the watched directory itself carries no name and is left out.
        if (event->len > 0) names.insert(event->name);
        // Events vary in size: len counts the name with its padding, so a 16-byte header with a
        // len of 16 moves on by 32 bytes.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int watch_;
};

// The create makes a regular file and nothing else: whatever else is at the name is neither
// opened, nor followed, nor changed, and the create is refused with EEXIST (a directory with
// EISDIR). A FIFO with a reader waiting, which an open would reach, is among them.
TEST_F(PosixControlProgramTest, TheCreateOpensNothingButARegularFile) {
  std::ofstream(Path("target")) << "must stay";
  ASSERT_EQ(symlink("target", Path("link").c_str()), 0);
  // A create that followed this link would make the named file in the directory; its absence is
  // checked at the end.
  ASSERT_EQ(symlink("made-through-the-link", Path("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  // No writer exists yet, so without O_NONBLOCK this open would block.
  const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  Path("sock").copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  std::ofstream(Path("twice")) << "has another name";
  // A regular file with a second name: cutting it through one name would empty it under the other
  // too. The create is expected to refuse it, and the content is read back through other-name.
  ASSERT_EQ(link(Path("twice").c_str(), Path("other-name").c_str()), 0);
  struct Case {
    const char* name;
    ApiRet error;
  };
  std::vector<Case> cases = {{"link", EEXIST}, {"dangling", EEXIST}, {"fifo", EEXIST},
                             {"sock", EEXIST}, {"dir", EISDIR},      {"twice", EEXIST}};
  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(kNullMajor, kNullMinor)) == 0) {
    cases.push_back({"null", EEXIST});
  }
  // Started after the setup, whose own opens would otherwise be counted.
  OpenWatch watch(directory_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat before;
    ASSERT_EQ(lstat(Path(c.name).c_str(), &before), 0);
    HFile handle = -1;
    EXPECT_EQ(system_.DosOpen(Path(c.name).c_str(), &handle, nullptr, 0, 0, 0x12, 0x42, nullptr),
              c.error);
    struct stat after;
    // lstat looks at a link itself, so the inode and mode compared here are those of the entry and
    // not of its target.
    ASSERT_EQ(lstat(Path(c.name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  // Must come before the streams below, because reading the files back opens them.
  EXPECT_EQ(watch.Opened(), std::set<std::string>{});
  std::ifstream target(Path("target"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "must stay");
  EXPECT_FALSE(std::ifstream(Path("made-through-the-link")).good());
  std::ifstream twice(Path("other-name"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(twice), {}), "has another name");
  close(reader);
  close(sock);
}

// A regular file that is there (made by another process since this one's delete) is opened
// and cut to zero length; a missing one is made. Both with the create's permissions.
TEST_F(PosixControlProgramTest, TheCreateReplacesARegularFileOrMakesOne) {
  std::ofstream(Path("there")) << "content";
  struct stat before;
  ASSERT_EQ(stat(Path("there").c_str(), &before), 0);
  // The first name takes the path that cuts an existing file, the second the path that makes a new
  // one; both must pass the same checks.
  for (const char* name : {"there", "missing"}) {
    SCOPED_TRACE(name);
    HFile handle = -1;
    ASSERT_EQ(system_.DosOpen(Path(name).c_str(), &handle, nullptr, 0, 0, 0x12, 0x42, nullptr),
              NO_ERROR);
    // The handle is a plain file descriptor, as the fcntl and write below rely on, and must lie
    // beyond the three standard streams.
    EXPECT_GT(handle, 2);
    EXPECT_EQ(fcntl(handle, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(write(handle, "x", 1), 1) << "open for writing";
    EXPECT_EQ(system_.DosClose(handle), NO_ERROR);
    struct stat status;
    ASSERT_EQ(lstat(Path(name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // "there" held the 7 bytes of "content"; had it not been cut, its size would still be 7 after
    // the write.
    EXPECT_EQ(status.st_size, 1) << "cut to zero length, then one byte written";
  }
  struct stat after;
  ASSERT_EQ(stat(Path("there").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced in place, not made anew";
}

TEST_F(PosixControlProgramTest, QueryHTypeTellsFilesDevicesAndPipes) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int device = open("/dev/null", O_WRONLY);
  const int file = open(Path("f").c_str(), O_CREAT | O_WRONLY, 0644);
  std::uint32_t type = 9;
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
  // The create makes a missing file but not a missing parent directory.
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
  // The first string takes 5 bytes with its terminator, so the arguments start at offset 5. The
  // one with a space is put in quotes.
  EXPECT_STREQ(process->pib_pchcmd + 5, "\"my file\"");
  EXPECT_EQ(process->pib_pchcmd[-1], '\0');
  char self[256];
  // readlink adds no terminator, hence the byte kept back for it.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  // The path and its terminator end right before the command line, so a path of 20 characters
  // starts 21 bytes before it.
  EXPECT_STREQ(process->pib_pchcmd - 1 - length, self) << "the program path stands in front";
}

TEST(PackFileTimeTest, PacksUtcClampedToTheRangeThePackedLayoutHolds) {
  // The zone of the environment must not matter.
  setenv("TZ", "America/New_York", 1);
  struct Case {
    long long seconds;
    std::uint16_t date, time;
  };
  constexpr auto Date = [](int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  };
  // Seconds are stored in units of two: 23:59:59 gives 47104 + 1888 + 29 = 49021, the same as
  // 23:59:58.
  constexpr auto Time = [](int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  };
  // The year has seven bits, so 1980 + 127 = 2107 is the last one that fits. Times outside the
  // range take the nearest end instead of wrapping round.
  const Case cases[] = {
      {-1, Date(1980, 1, 1), 0},                            // before 1970
      {0, Date(1980, 1, 1), 0},                             // 1970: before 1980-01-01
      {315532799, Date(1980, 1, 1), 0},                     // 1979-12-31 23:59:59
      {315532800, Date(1980, 1, 1), 0},                     // 1980-01-01 00:00:00
      {320716799, Date(1980, 2, 29), Time(23, 59, 59)},     // a leap day
      {320716800, Date(1980, 3, 1), 0},                     // the day after it
      {951868800, Date(2000, 3, 1), 0},                     // after 2000-02-29
      {1766404800, Date(2025, 12, 22), Time(12, 0, 0)},     // 2025-12-22 12:00:00
      {1766448001, Date(2025, 12, 23), Time(0, 0, 1)},      // odd second rounds down
      {4107542399LL, Date(2100, 2, 28), Time(23, 59, 59)},  // 2100 is no leap year
      {4107542400LL, Date(2100, 3, 1), 0},
      {4354819198LL, Date(2107, 12, 31), Time(23, 59, 58)},  // the last packed second
      {4354819199LL, Date(2107, 12, 31), Time(23, 59, 58)},  // 23:59:59
      {4354819200LL, Date(2107, 12, 31), Time(23, 59, 58)},  // 2108
      {1LL << 40, Date(2107, 12, 31), Time(23, 59, 58)},
  };
  for (const Case& c : cases) {
    FDate date;
    FTime time;
    PackFileTime(c.seconds, &date, &time);
    EXPECT_EQ(date.packed, c.date) << c.seconds;
    EXPECT_EQ(time.packed, c.time) << c.seconds;
  }
  // Later tests in this process must not inherit the zone.
  unsetenv("TZ");
}

TEST(PackFileTimeTest, AgreesWithTheCLibraryForEveryDayOfThePackedRange) {
  // A step is a day plus 1:01:01, so the time of day shifts along with the date: the first two
  // samples are 1980-01-01 00:00:00 and 1980-01-02 01:01:01.
  for (long long seconds = 315532800; seconds <= 4354819198LL; seconds += 86400 + 3661) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc;
    ASSERT_NE(gmtime_r(&t, &utc), nullptr);
    FDate date;
    FTime time;
    PackFileTime(seconds, &date, &time);
    // tm_year counts from 1900 and tm_mon from 0, while the packed date counts from 1980 and 1. A
    // mismatch ends the test at once instead of being reported for thousands of samples.
    ASSERT_EQ(date.packed,
              ((utc.tm_year + 1900 - 1980) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday)
        << seconds;
    ASSERT_EQ(time.packed, (utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2)) << seconds;
  }
}

}  // namespace
}  // namespace qort
