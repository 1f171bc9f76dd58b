#include "platform/posix/posix_control_program.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/directory_entry.h"
#include "platform/native_control_program.h"
#include "platform/posix/posix_open_flags.h"
#include "platform/replacing_create.h"

namespace qort {
namespace {

constexpr mode_t kCreatePermissions = 0666;          // before the umask
constexpr long long kLastPackedSecond = 4354819198;  // 2107-12-31 23:59:58 UTC
constexpr long long kSecondsPerDay = 86400;
constexpr char kSelfExecutable[] = "/proc/self/exe";
constexpr int kLastStandardHandle = 2;
// The process block's command line, in its layout (NUL, program path, NUL, program-name
// field, NUL, argument string, NUL) with every part empty. Nothing reads it: the arguments
// are argv.
constexpr char kEmptyCommandLine[4] = {};
constexpr const char* kNoCommandLine = kEmptyCommandLine + 2;
// The handle of a file that was made but could not be kept open (no descriptor above the
// standard ones to be had): closing it does nothing, and nothing can be written to it.
constexpr HFile kClosedAtOnce = std::numeric_limits<HFile>::min();

bool brokenPipeSignalIgnored = false;

ApiRet LastError() {
  return static_cast<ApiRet>(errno);
}

// Runs a system call again while a signal interrupts it: a handled signal is no failure.
template <typename Call>
auto RetryInterrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Creates `name` as a new, empty regular file and gives its descriptor, or -1 with errno
// set, by the rule of CreateReplacing. What is at a taken name is looked at without being
// opened: a regular file or a link is deleted; a directory is refused with EISDIR, a FIFO,
// socket or device with EEXIST.
int CreateRegularFile(const char* name, int access, bool replace) {
  int fd = -1;
  const auto create = [&]() -> ApiRet {
    fd =
        RetryInterrupted([&] { return open(name, access | O_CREAT | O_EXCL, kCreatePermissions); });
    return fd >= 0 ? NO_ERROR : LastError();
  };
  const auto deleteTaken = [&]() -> ApiRet {
    struct stat status;
    if (RetryInterrupted([&] { return lstat(name, &status); }) != 0) return LastError();
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) return EEXIST;
    return RetryInterrupted([&] { return unlink(name); }) == 0 ? NO_ERROR : LastError();
  };
  const ApiRet error = CreateReplacing(replace, create, deleteTaken);
  if (error == NO_ERROR) return fd;
  errno = static_cast<int>(error);
  return -1;
}

// The Gregorian date of a day counted from 1970-01-01 (day 0), for days from 1970 on: whole
// 400-year eras of 146097 days, years that start on 1 March so that the leap day ends them.
void CivilDate(long long days, int* year, int* month, int* day) {
  constexpr long long kDaysFromMarchOfYear0 = 719468;  // 0000-03-01 to 1970-01-01
  constexpr long long kDaysPerEra = 146097;
  const long long shifted = days + kDaysFromMarchOfYear0;
  const long long era = shifted / kDaysPerEra;
  const long long dayOfEra = shifted - era * kDaysPerEra;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  *month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

// The UTC date and time of a POSIX time, clamped first: the civil date counts days from 1970
// on, and a far time would overflow it. Packed, anything before 1980 or after 2107 becomes the
// layout's first or last time.
CivilTime UtcCivilTime(long long secondsSinceEpoch) {
  const long long seconds = std::clamp(secondsSinceEpoch, 0LL, kLastPackedSecond);
  const int secondOfDay = static_cast<int>(seconds % kSecondsPerDay);
  CivilTime civil;
  CivilDate(seconds / kSecondsPerDay, &civil.year, &civil.month, &civil.day);
  civil.hour = secondOfDay / 3600;
  civil.minute = secondOfDay / 60 % 60;
  civil.second = secondOfDay % 60;
  return civil;
}

}  // namespace

bool NativeControlProgram::ArgumentsHandedOverSplit() {
  return true;
}

const char* NativeControlProgram::CommandLine() {
  return kNoCommandLine;
}

ApiRet NativeControlProgram::DosOpen(const char* name, HFile* handle, std::uint32_t* action,
                                     std::uint32_t /*size*/, std::uint32_t /*attribute*/,
                                     std::uint32_t openFlags, std::uint32_t openMode,
                                     void* /*extendedAttributes*/) {
  const int flags = PosixOpenFlags(openFlags, openMode);
  if (flags < 0) return EINVAL;
  int fd;
  if ((flags & O_CREAT) == 0) {
    fd = RetryInterrupted([&] { return open(name, flags); });
  } else if ((flags & (O_EXCL | O_TRUNC)) != 0) {
    constexpr int kCreateFlags = O_CREAT | O_EXCL | O_TRUNC;
    fd = CreateRegularFile(name, flags & ~kCreateFlags, (flags & O_TRUNC) != 0);
  } else {
    // Opening a file that is there, or else making it: the one open that could reach
    // whatever another process put at the name. No caller needs it.
    return EINVAL;
  }
  if (fd < 0) return LastError();
  // A standard handle closed before the start would otherwise be handed out for the file,
  // which would then never be closed (handles 0-2 never are) and would take in whatever is
  // written to that standard handle. The file moves above them; the handle stays closed.
  if (fd <= kLastStandardHandle) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kLastStandardHandle + 1);
    const ApiRet error = moved < 0 ? LastError() : NO_ERROR;
    close(fd);
    // The limit leaves no descriptor above them (EINVAL: the limit is 3 or less). A file that
    // was made is no failure: it is there, closed already, and nothing is written to the
    // standard handle's number.
    if (moved < 0 && (error == EMFILE || error == EINVAL)) {
      fd = kClosedAtOnce;
    } else if (moved < 0) {
      return error;
    } else {
      fd = moved;
    }
  }
  *handle = fd;
  if (action != nullptr) *action = 0;
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosWrite(HFile handle, const void* buffer, std::uint32_t count,
                                      std::uint32_t* written) {
  if (handle == kClosedAtOnce) {
    if (written != nullptr) *written = 0;
    return count == 0 ? NO_ERROR : EBADF;
  }
  // A standard handle may be a pipe that nobody reads any more: its write must fail with
  // EPIPE like any other failure, not end the process by SIGPIPE, so that the exit code stays
  // the program's own. Only the reports and the text for scripts (--help, --version) write
  // there, so a run that writes none of them pays nothing.
  if (handle <= kLastStandardHandle && !brokenPipeSignalIgnored) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    brokenPipeSignalIgnored = true;
  }
  const ssize_t result = RetryInterrupted([&] { return write(handle, buffer, count); });
  if (result < 0) return LastError();
  if (written != nullptr) *written = static_cast<std::uint32_t>(result);
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosClose(HFile handle) {
  if (handle == kClosedAtOnce) return NO_ERROR;
  // Interrupted, the descriptor is closed all the same on Linux, and another try could close
  // a descriptor that someone else has been given meanwhile.
  return close(handle) == 0 || errno == EINTR ? NO_ERROR : LastError();
}

ApiRet NativeControlProgram::DosDelete(const char* name) {
  return RetryInterrupted([&] { return unlink(name); }) == 0 ? NO_ERROR : LastError();
}

ApiRet NativeControlProgram::DosQueryHType(HFile handle, std::uint32_t* type,
                                           std::uint32_t* deviceAttribute) {
  struct stat status;
  if (fstat(handle, &status) != 0) return LastError();
  std::uint32_t attribute = 0;
  if (S_ISCHR(status.st_mode)) {
    *type = HANDTYPE_DEVICE;
    // Asked only when wanted: it costs a call.
    termios mode;
    if (deviceAttribute != nullptr && tcgetattr(handle, &mode) == 0) {
      attribute = DEVICE_ATTRIBUTE_CONSOLE;
    }
  } else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    *type = HANDTYPE_PIPE;
  } else {
    *type = HANDTYPE_FILE;
  }
  if (deviceAttribute != nullptr) *deviceAttribute = attribute;
  return NO_ERROR;
}

ApiRet NativeControlProgram::LookAtEntry(const char* name, FileFindBuf3* entry) {
  // A POSIX name may hold '*' and '?': they are its own characters. The build asks for 64-bit
  // sizes, inode numbers and times on every processor: on a 32-bit one lstat would fail with
  // EOVERFLOW for a file of more than 2 GiB or dated after 2038.
  static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8 && sizeof(time_t) == 8,
                "64-bit file sizes, inode numbers and times");
  struct stat status;
  if (RetryInterrupted([&] { return lstat(name, &status); }) != 0) return LastError();
  std::uint32_t attributes = 0;
  if (S_ISDIR(status.st_mode)) {
    attributes = FILE_DIRECTORY;
  } else if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) {
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes = FILE_READONLY;
  } else {
    // Device nodes, FIFOs and sockets are no files: the caller must never delete one.
    return ENOENT;
  }
  FillDirectoryEntry(name, "/", attributes, static_cast<std::uint64_t>(status.st_size),
                     UtcCivilTime(status.st_mtime), entry);
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosQueryModuleName(HModule /*module*/, std::uint32_t size,
                                                char* buffer) {
  if (size == 0) return EINVAL;
  // readlink(2) cuts silently: a link that fills the whole room may have been cut.
  const ssize_t length = readlink(kSelfExecutable, buffer, size);
  if (length < 0 || static_cast<std::size_t>(length) >= size) {
    const ApiRet error = length < 0 ? LastError() : ENAMETOOLONG;
    buffer[0] = '\0';
    return error;
  }
  buffer[length] = '\0';
  return NO_ERROR;
}

void PackFileTime(long long secondsSinceEpoch, FDate* date, FTime* time) {
  PackCivilTime(UtcCivilTime(secondsSinceEpoch), date, time);
}

}  // namespace qort
