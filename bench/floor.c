/* The floor of a semaphore refresh: only the system calls that the job itself needs.
 *
 *     floor NAME
 *
 * If NAME is a regular file or a symbolic link it is unlinked; NAME is then created empty
 * and closed, with one write of 0 bytes in between, as the tool's close does. Linked
 * statically, it is the cheapest process that can do the job through the C library, and
 * the benchmark compares the tool against it. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kCreatePermissions = 0666 };

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const char* name = argv[1];
  struct stat status;
  if (lstat(name, &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
    if (unlink(name) != 0) return 2;
  }
  const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                      kCreatePermissions);
  if (fd < 0) return 2;
  const char nothing = 0;
  if (write(fd, &nothing, 0) < 0) return 2;
  if (close(fd) != 0) return 2;
  return 0;
}
