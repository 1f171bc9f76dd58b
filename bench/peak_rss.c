/* Runs a program and prints its peak resident set size in KiB (VmHWM) and the anonymous
 * part of what is resident when it exits (RssAnon), then ends with the program's exit
 * status. The file-backed part depends on what the page cache holds (the kernel maps cached
 * neighbours of a page it faults in), the anonymous part only on the program.
 *
 *     peak_rss PROGRAM [ARGUMENT...]
 *
 * The figure is read from /proc at the moment the program exits, while its memory is still
 * there. The rusage of a child is no good here: it also counts the pages the child had
 * before it called execve, which for a small static program is a good part of the whole. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct Memory {
  long peakKib; /* VmHWM: the most ever resident */
  long anonKib; /* RssAnon: the program's own pages (heap, stack, written data) */
};

static struct Memory ReadMemory(pid_t pid) {
  struct Memory memory = {-1, -1};
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "r");
  if (status == NULL) return memory;
  char line[256];
  while (fgets(line, sizeof line, status) != NULL) {
    sscanf(line, "VmHWM: %ld kB", &memory.peakKib);
    sscanf(line, "RssAnon: %ld kB", &memory.anonKib);
  }
  fclose(status);
  return memory;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: peak_rss PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execve(argv[1], argv + 1, environ);
    _exit(127);
  }
  int status;
  if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status)) return 2; /* stopped at execve */
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, pid, NULL, NULL);
  struct Memory memory = {-1, -1};
  for (;;) {
    if (waitpid(pid, &status, 0) < 0) return 2;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int deliver = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      memory = ReadMemory(pid);
    } else if (WIFSTOPPED(status)) {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, NULL, (void*)(long)deliver);
  }
  printf("%ld %ld\n", memory.peakKib, memory.anonKib);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
