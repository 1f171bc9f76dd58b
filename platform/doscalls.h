// The control-program calls (files, process, command line) that the rest of the program
// makes. They keep their OS/2 names and contract: return code 0 for success, otherwise the
// platform's own error number, unchanged. The implementations behind the interface: the
// system's own (native_control_program.h) and an in-memory one for tests.
#ifndef QORT_PLATFORM_DOSCALLS_H_
#define QORT_PLATFORM_DOSCALLS_H_

#include <cstdint>
#include <string_view>

namespace qort {

using ApiRet = std::uint32_t;
using HFile = std::int32_t;
using HDir = std::int32_t;
using HModule = std::uint32_t;

// <windows.h> defines NO_ERROR as a macro of the same value (0L). A file that includes it
// first keeps the macro, and the constant is declared here all the same.
#pragma push_macro("NO_ERROR")
#undef NO_ERROR
inline constexpr ApiRet NO_ERROR = 0;
#pragma pop_macro("NO_ERROR")

// DosOpen open flags and modes, as the file operations use them.
inline constexpr std::uint32_t OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr std::uint32_t OPEN_ACTION_CREATE_OR_REPLACE = 0x0012;  // create | replace
inline constexpr std::uint32_t OPEN_ACCESS_READONLY = 0x00;
inline constexpr std::uint32_t OPEN_ACCESS_READWRITE = 0x02;
inline constexpr std::uint32_t OPEN_SHARE_DENYNONE = 0x40;
inline constexpr std::uint32_t FILE_NORMAL = 0;
// The fields of the open flags: bits 0-3 say what to do with an existing file, bits 4-7 with
// a missing one.
inline constexpr std::uint32_t OPEN_ACTION_EXISTS_MASK = 0x0F;
inline constexpr std::uint32_t OPEN_ACTION_FAIL_IF_EXISTS = 0x00;
inline constexpr std::uint32_t OPEN_ACTION_REPLACE_IF_EXISTS = 0x02;
inline constexpr std::uint32_t OPEN_ACTION_NEW_MASK = 0xF0;
inline constexpr std::uint32_t OPEN_ACTION_FAIL_IF_NEW = 0x00;
inline constexpr std::uint32_t OPEN_ACTION_CREATE_IF_NEW = 0x10;
// The fields of the open mode: bits 0-2 the access, bits 4-6 what others may do meanwhile.
inline constexpr std::uint32_t OPEN_ACCESS_MASK = 0x07;
inline constexpr std::uint32_t OPEN_ACCESS_WRITEONLY = 0x01;
inline constexpr std::uint32_t OPEN_SHARE_MASK = 0x70;
inline constexpr std::uint32_t OPEN_SHARE_DENYREADWRITE = 0x10;
inline constexpr std::uint32_t OPEN_SHARE_DENYWRITE = 0x20;
inline constexpr std::uint32_t OPEN_SHARE_DENYREAD = 0x30;

// DosQueryHType: the low byte of the handle type.
inline constexpr std::uint32_t HANDTYPE_FILE = 0;
inline constexpr std::uint32_t HANDTYPE_DEVICE = 1;
inline constexpr std::uint32_t HANDTYPE_PIPE = 2;
// DosQueryHType's device attribute: the device is the console (keyboard and screen), a
// terminal on POSIX.
inline constexpr std::uint32_t DEVICE_ATTRIBUTE_CONSOLE = 0x0003;

// DosFindFirst.
inline constexpr HDir HDIR_CREATE = -1;
inline constexpr std::uint32_t FIL_STANDARD = 1;
inline constexpr std::uint8_t FILE_READONLY = 0x01;
inline constexpr std::uint8_t FILE_HIDDEN = 0x02;
inline constexpr std::uint8_t FILE_SYSTEM = 0x04;
inline constexpr std::uint8_t FILE_VOLUME_LABEL = 0x08;
inline constexpr std::uint8_t FILE_DIRECTORY = 0x10;
inline constexpr std::uint8_t FILE_ARCHIVED = 0x20;

// Room for the longest path the system hands out, with its NUL. DosQueryModuleName fails,
// leaving an empty text, when the path does not fit the room it is given: a piece of a path
// is never passed off as the whole.
inline constexpr std::uint32_t kPathRoom = 4096;

// DosExit.
inline constexpr std::uint32_t EXIT_PROCESS = 1;

// DosSetSignalExceptionFocus.
inline constexpr std::uint32_t SIG_SETFOCUS = 1;

// The FAT packed date and time of a directory entry.
struct FDate {
  std::uint16_t packed;  // bits 0-4 day, 5-8 month, 9-15 years since 1980
};
struct FTime {
  std::uint16_t packed;  // bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours
};

// Standard file information of one directory entry (information level 1). The layout
// keeps what the existence test reads; the name is the entry's own.
struct FileFindBuf3 {
  std::uint32_t oNextEntryOffset;
  FDate fdateCreation;
  FTime ftimeCreation;
  FDate fdateLastAccess;
  FTime ftimeLastAccess;
  FDate fdateLastWrite;
  FTime ftimeLastWrite;
  std::uint32_t cbFile;
  std::uint32_t cbFileAlloc;
  std::uint32_t attrFile;
  std::uint8_t cchName;
  char achName[256];
};

struct ThreadInfoBlock2 {
  std::uint32_t tib2_ultid;  // thread id; 1 for the main thread
};

struct ThreadInfoBlock {
  void* tib_pexchain;     // head of the thread's exception-handler chain
  void* tib_pstack;       // lower stack bound
  void* tib_pstacklimit;  // upper stack end
  ThreadInfoBlock2* tib_ptib2;
};

// Process types of pib_ultype.
inline constexpr std::uint32_t PT_FULLSCREEN = 0;
inline constexpr std::uint32_t PT_REALMODE = 1;
inline constexpr std::uint32_t PT_WINDOWABLEVIO = 2;
inline constexpr std::uint32_t PT_PM = 3;
inline constexpr std::uint32_t PT_DETACHED = 4;

struct ProcessInfoBlock {
  std::uint32_t pib_ulpid;
  std::uint32_t pib_ulppid;
  HModule pib_hmte;
  // Start of the raw command line: program-name field, NUL, argument string, NUL. The
  // program path stands just in front of it, between two NUL bytes.
  const char* pib_pchcmd;
  std::uint32_t pib_ultype;
};

// Every call of the control program but DosExit, once: its result, its name, its parameters
// and the names they are passed on by. The interface, its free functions and each
// implementation's declarations (QORT_CONTROL_PROGRAM_OVERRIDES) are made from it.
//   DosEnterMustComplete, DosExitMustComplete: a must-complete section. Ctrl-C, Ctrl-Break,
//     kill requests and every other signal that would end or stop the process wait while
//     inside it, and act when the outermost section is left; the processor's faults never
//     wait. `nesting` receives the depth after the call.
// clang-format off
#define QORT_CONTROL_PROGRAM_CALLS(CALL)                                                       \
  CALL(ApiRet, DosGetInfoBlocks, (ThreadInfoBlock** thread, ProcessInfoBlock** process),      \
       (thread, process))                                                                     \
  CALL(ApiRet, DosOpen,                                                                       \
       (const char* name, HFile* handle, std::uint32_t* action, std::uint32_t size,           \
        std::uint32_t attribute, std::uint32_t openFlags, std::uint32_t openMode,             \
        void* extendedAttributes),                                                            \
       (name, handle, action, size, attribute, openFlags, openMode, extendedAttributes))      \
  CALL(ApiRet, DosWrite,                                                                      \
       (HFile handle, const void* buffer, std::uint32_t count, std::uint32_t* written),       \
       (handle, buffer, count, written))                                                      \
  CALL(ApiRet, DosClose, (HFile handle), (handle))                                            \
  CALL(ApiRet, DosDelete, (const char* name), (name))                                         \
  CALL(ApiRet, DosQueryHType,                                                                 \
       (HFile handle, std::uint32_t* type, std::uint32_t* deviceAttribute),                   \
       (handle, type, deviceAttribute))                                                       \
  CALL(ApiRet, DosFindFirst,                                                                  \
       (const char* name, HDir* dir, std::uint32_t attributeMask, FileFindBuf3* buffer,       \
        std::uint32_t bufferSize, std::uint32_t* count, std::uint32_t level),                 \
       (name, dir, attributeMask, buffer, bufferSize, count, level))                          \
  CALL(ApiRet, DosFindClose, (HDir dir), (dir))                                               \
  CALL(ApiRet, DosQueryModuleName, (HModule module, std::uint32_t size, char* buffer),        \
       (module, size, buffer))                                                                \
  CALL(ApiRet, DosSetSignalExceptionFocus, (std::uint32_t flag, std::uint32_t* count),        \
       (flag, count))                                                                         \
  CALL(ApiRet, DosEnterMustComplete, (std::uint32_t* nesting), (nesting))                     \
  CALL(ApiRet, DosExitMustComplete, (std::uint32_t* nesting), (nesting))
// clang-format on

#define QORT_DECLARE_ABSTRACT_CALL(result, name, parameters, arguments) \
  virtual result name parameters = 0;
#define QORT_DECLARE_OVERRIDING_CALL(result, name, parameters, arguments) \
  result name parameters override;

// What an implementation of the control program declares in its class: every call.
#define QORT_CONTROL_PROGRAM_OVERRIDES                     \
  QORT_CONTROL_PROGRAM_CALLS(QORT_DECLARE_OVERRIDING_CALL) \
  [[noreturn]] void DosExit(std::uint32_t action, std::uint32_t code) override;

// One implementation of the control program. The logic reaches it only through the free
// functions below, which call the one installed with InstallControlProgram.
class ControlProgram {
 public:
  virtual ~ControlProgram() = default;

  QORT_CONTROL_PROGRAM_CALLS(QORT_DECLARE_ABSTRACT_CALL)
  [[noreturn]] virtual void DosExit(std::uint32_t action, std::uint32_t code) = 0;

  // Not a system call: true on a system that hands over its arguments already split (POSIX
  // argv): argument N is then QueryPassedArgument's argument N exactly as it was handed over,
  // whatever bytes it holds, and no command line is tokenized. False where the system hands
  // over one command line (OS/2, Win32): its tokens are the arguments.
  virtual bool ArgumentsHandedOverSplit() { return false; }
  // Not a system call: argument `index` as the system passed it split. Where
  // ArgumentsHandedOverSplit is true, these are the arguments, and argument 0 is the program
  // path as the program was started. Where the system hands over one command line, it is
  // another split of that line, for a caller to compare with the token. That split is the C
  // runtime's: a program that starts this one from an argument list builds the line by its
  // quoting rules. The tokenizer has no escape for a double quote, so the two may differ.
  // False where there is nothing of the kind, and for an index beyond the last argument.
  virtual bool QueryPassedArgument(std::uint32_t /*index*/, std::string_view* /*argument*/) {
    return false;
  }
};

// Makes `controlProgram` the one every call below reaches. It must outlive its use.
void InstallControlProgram(ControlProgram* controlProgram);
ControlProgram& InstalledControlProgram();

#define QORT_FORWARD_TO_CONTROL_PROGRAM(result, name, parameters, arguments) \
  inline result name parameters {                                            \
    return InstalledControlProgram().name arguments;                         \
  }
QORT_CONTROL_PROGRAM_CALLS(QORT_FORWARD_TO_CONTROL_PROGRAM)
#undef QORT_FORWARD_TO_CONTROL_PROGRAM

inline bool ArgumentsHandedOverSplit() {
  return InstalledControlProgram().ArgumentsHandedOverSplit();
}
inline bool QueryPassedArgument(std::uint32_t index, std::string_view* argument) {
  return InstalledControlProgram().QueryPassedArgument(index, argument);
}
[[noreturn]] inline void DosExit(std::uint32_t action, std::uint32_t code) {
  InstalledControlProgram().DosExit(action, code);
  __builtin_unreachable();  // every implementation ends the process or throws
}

}  // namespace qort

#endif  // QORT_PLATFORM_DOSCALLS_H_
