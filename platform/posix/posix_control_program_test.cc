#include "platform/posix/posix_control_program.h"
#include "platform/native_control_program.h"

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
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qort {
namespace {

constexpr unsigned kNullMajor = 1;  // the null device's numbers on Linux
constexpr unsigned kNullMinor = 3;

class NativeControlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  ApiRet Find(const std::string& name, FileFindBuf3* entry) {
    HDir dir = HDIR_CREATE;
    std::uint32_t count = 1;
    return system_.DosFindFirst(name.c_str(), &dir, 0x37, entry, sizeof *entry, &count,
                                FIL_STANDARD);
  }

  std::string directory_;
  const char* argv_[3] = {"qort", "my file", nullptr};
  NativeControlProgram system_{2, argv_};
};

TEST_F(NativeControlProgramTest, FindFirstReportsFilesAndDirectoriesOnly) {
  std::ofstream(Path("file")) << "x";
  ASSERT_EQ(symlink("nowhere", Path("link").c_str()), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("sock");
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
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
  // A device node of our own (the null device's numbers), which only root can make.
  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(kNullMajor, kNullMinor)) == 0) {
    EXPECT_EQ(Find(Path("null"), &entry), static_cast<ApiRet>(ENOENT));
  }
  EXPECT_EQ(Find(Path("f*"), &entry), static_cast<ApiRet>(ENOENT)) << "no wildcard matching";
  EXPECT_EQ(Find("", &entry), static_cast<ApiRet>(ENOENT));
  close(sock);
}

// A flag of more than 2 GiB (sparse: it takes no room) and one dated after January 2038 are
// found like any other, on 32-bit processors too.
TEST_F(NativeControlProgramTest, FindFirstTakesLargeFilesAndLateTimes) {
  constexpr off_t kThreeGiB = off_t{3} << 30;
  constexpr time_t k2040 = 2208988800;  // 2040-01-01 00:00:00 UTC
  const std::string large = Path("large");
  const int file = open(large.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, kThreeGiB), 0);
  close(file);
  const std::string late = Path("late");
  std::ofstream(late) << "";
  const timespec times[2] = {{k2040, 0}, {k2040, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, late.c_str(), times, 0), 0);

  FileFindBuf3 entry;
  ASSERT_EQ(Find(large, &entry), NO_ERROR);
  EXPECT_EQ(entry.cbFile, static_cast<std::uint32_t>(kThreeGiB));
  ASSERT_EQ(Find(late, &entry), NO_ERROR);
  EXPECT_EQ(entry.fdateLastWrite.packed, ((2040 - 1980) << 9) | (1 << 5) | 1);
  EXPECT_EQ(entry.ftimeLastWrite.packed, 0);
}

// The opens that inotify sees: of the entries of a directory by name, and of single files
// by their inode, whatever name they are opened by.
class OpenWatch {
 public:
  OpenWatch() : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { close(watch_); }
  void WatchDirectory(const std::string& directory) {
    inotify_add_watch(watch_, directory.c_str(), IN_OPEN);
  }
  void WatchFile(const std::string& path) {
    files_[inotify_add_watch(watch_, path.c_str(), IN_OPEN | IN_MODIFY)] = path;
  }
  // What was opened since the watch began (or since the last call), one each: the names in
  // a watched directory, the paths of watched files.
  std::set<std::string> Opened() {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while ((length = read(watch_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) {
          names.insert(event->name);
        } else if (files_.count(event->wd) != 0) {
          names.insert(files_[event->wd]);
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int watch_;
  std::map<int, std::string> files_;
};

// The create never opens what is at the name. A regular file, a link (dangling or not) and a
// file with another name too are deleted and a new file made in their place, the files they
// reach left unopened and unchanged; a FIFO with a reader waiting (which an open would
// reach), a socket, a device and a directory are refused and left as they are.
TEST_F(NativeControlProgramTest, TheCreateNeverOpensWhatIsThere) {
  std::ofstream(Path("target")) << "must stay";
  std::ofstream(Path("regular")) << "old content";
  ASSERT_EQ(symlink("target", Path("link").c_str()), 0);
  ASSERT_EQ(symlink("made-through-the-link", Path("dangling").c_str()), 0);
  std::ofstream(Path("other-name")) << "has another name";
  ASSERT_EQ(link(Path("other-name").c_str(), Path("twice").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  Path("sock").copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  struct Case {
    const char* name;
    ApiRet error;  // NO_ERROR: replaced by a new file
  };
  std::vector<Case> cases = {{"regular", NO_ERROR}, {"link", NO_ERROR}, {"dangling", NO_ERROR},
                             {"twice", NO_ERROR},   {"fifo", EEXIST},   {"sock", EEXIST},
                             {"dir", EISDIR}};
  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(kNullMajor, kNullMinor)) == 0) {
    cases.push_back({"null", EEXIST});
  }
  OpenWatch watch;
  watch.WatchDirectory(directory_);
  watch.WatchFile(Path("target"));
  watch.WatchFile(Path("other-name"));
  std::set<std::string> made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held by a look that opens nothing, so that its inode cannot be reused for the new file.
    const int old = open(Path(c.name).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(old, 0);
    struct stat before;
    ASSERT_EQ(fstat(old, &before), 0);
    HFile handle = -1;
    EXPECT_EQ(system_.DosOpen(Path(c.name).c_str(), &handle, nullptr, 0, 0, 0x12, 0x42, nullptr),
              c.error);
    struct stat oldAfter;
    ASSERT_EQ(fstat(old, &oldAfter), 0);
    close(old);
    EXPECT_EQ(oldAfter.st_size, before.st_size) << "what was there is never cut";
    struct stat after;
    ASSERT_EQ(lstat(Path(c.name).c_str(), &after), 0);
    if (c.error != NO_ERROR) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      continue;
    }
    made.insert(c.name);
    EXPECT_GT(handle, 2);
    EXPECT_EQ(fcntl(handle, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(write(handle, "x", 1), 1) << "open for writing";
    EXPECT_EQ(system_.DosClose(handle), NO_ERROR);
    EXPECT_NE(after.st_ino, before.st_ino) << "made anew, not cut in place";
    EXPECT_EQ(oldAfter.st_nlink, before.st_nlink - 1) << "the old name deleted";
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(std::filesystem::file_size(Path(c.name)), 1u);
  }
  EXPECT_EQ(watch.Opened(), made) << "only the new files are opened";
  std::ifstream target(Path("target"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "must stay");
  EXPECT_FALSE(std::ifstream(Path("made-through-the-link")).good());
  std::ifstream other(Path("other-name"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "has another name");
  close(reader);
  close(sock);
}

// The create needs nothing but one free descriptor: with every other one taken it still
// makes the file, on the lowest number above the standard handles.
TEST_F(NativeControlProgramTest, TheCreateNeedsOneDescriptor) {
  std::ofstream(Path("flag")) << "old content";
  std::vector<int> taken;
  for (int fd; (fd = open("/", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  ASSERT_FALSE(taken.empty());
  close(taken.back());
  const int free = taken.back();
  taken.pop_back();
  HFile handle = -1;
  EXPECT_EQ(system_.DosOpen(Path("flag").c_str(), &handle, nullptr, 0, 0, 0x12, 0x42, nullptr),
            NO_ERROR);
  EXPECT_EQ(handle, free);
  for (int fd : taken) close(fd);
  EXPECT_EQ(system_.DosClose(handle), NO_ERROR);
  EXPECT_EQ(std::filesystem::file_size(Path("flag")), 0u);
}

// Opening what is there, or making it when it is not, would reach whatever is at the name:
// refused. The exclusive create alone refuses any name that is taken.
TEST_F(NativeControlProgramTest, OnlyTheCreatesThatOpenNothingThereAreMade) {
  std::ofstream(Path("there")) << "content";
  HFile handle = -1;
  EXPECT_EQ(system_.DosOpen(Path("there").c_str(), &handle, nullptr, 0, 0, 0x11, 0x42, nullptr),
            static_cast<ApiRet>(EINVAL));
  EXPECT_EQ(system_.DosOpen(Path("there").c_str(), &handle, nullptr, 0, 0, 0x10, 0x42, nullptr),
            static_cast<ApiRet>(EEXIST));
  std::ifstream there(Path("there"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(there), {}), "content");
}

TEST_F(NativeControlProgramTest, QueryHTypeTellsFilesDevicesAndPipes) {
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

TEST_F(NativeControlProgramTest, ErrorsAreTheSystemsNumbers) {
  EXPECT_EQ(system_.DosDelete(Path("absent").c_str()), static_cast<ApiRet>(ENOENT));
  HFile handle;
  EXPECT_EQ(system_.DosOpen(Path("no/dir").c_str(), &handle, nullptr, 0, 0, 0x12, 0x42, nullptr),
            static_cast<ApiRet>(ENOENT));
  EXPECT_EQ(system_.DosOpen(directory_.c_str(), &handle, nullptr, 0, 0, 0x12, 0x42, nullptr),
            static_cast<ApiRet>(EISDIR));
  EXPECT_EQ(system_.DosClose(-1), static_cast<ApiRet>(EBADF));
}

TEST_F(NativeControlProgramTest, ArgumentsAreArgvAndNoLineIsBuilt) {
  ThreadInfoBlock* thread = nullptr;
  ProcessInfoBlock* process = nullptr;
  ASSERT_EQ(system_.DosGetInfoBlocks(&thread, &process), NO_ERROR);
  EXPECT_EQ(thread->tib_ptib2->tib2_ultid, 1u);
  EXPECT_EQ(process->pib_ultype, PT_WINDOWABLEVIO);
  // An empty line, in the layout a reader walks: NUL, path, NUL, name, NUL, arguments, NUL.
  EXPECT_STREQ(process->pib_pchcmd, "");
  EXPECT_STREQ(process->pib_pchcmd + 1, "");
  EXPECT_EQ(process->pib_pchcmd[-1], '\0');
  EXPECT_EQ(process->pib_pchcmd[-2], '\0');
  // Argument 0 is the program path as started, the others argv's elements whole.
  std::string_view argument;
  ASSERT_TRUE(system_.QueryPassedArgument(0, &argument));
  EXPECT_EQ(argument, "qort");
  ASSERT_TRUE(system_.QueryPassedArgument(1, &argument));
  EXPECT_EQ(argument, "my file");
  EXPECT_FALSE(system_.QueryPassedArgument(2, &argument));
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
  constexpr auto Time = [](int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  };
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
  unsetenv("TZ");
}

TEST(PackFileTimeTest, AgreesWithTheCLibraryForEveryDayOfThePackedRange) {
  for (long long seconds = 315532800; seconds <= 4354819198LL; seconds += 86400 + 3661) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc;
    ASSERT_NE(gmtime_r(&t, &utc), nullptr);
    FDate date;
    FTime time;
    PackFileTime(seconds, &date, &time);
    ASSERT_EQ(date.packed,
              ((utc.tm_year + 1900 - 1980) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday)
        << seconds;
    ASSERT_EQ(time.packed, (utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2)) << seconds;
  }
}

}  // namespace
}  // namespace qort
