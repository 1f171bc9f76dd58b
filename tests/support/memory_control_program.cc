/*
 * Plays the operating system for tests, with files, handles and the command line held in memory.
 * Most calls pass through Record first, which runs an action queued for that call, logs the call
 * and hands back a planned failure; only when there is none does the call work on the entries.
 * DosOpen ties a handle to an entry's name, and the later handle calls find the entry through that
 * name. Interrupts go to the exception dispatcher, held back while a must-complete section is
 * open, and the end of the process is a thrown ProcessExit.
 */
#include "tests/support/memory_control_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/exception_dispatch.h"
#include "platform/open_request.h"
#include "platform/replacing_create.h"

namespace qort {
namespace {

// Every search gets this same handle; openSearches_ tells how many are still open.
constexpr HDir kSearchHandle = 1;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

MemoryControlProgram::MemoryControlProgram() {
  threadBlock2_.tib2_ultid = 1;
  threadBlock_.tib_ptib2 = &threadBlock2_;
  processBlock_.pib_ultype = PT_WINDOWABLEVIO;
  SetArguments({"qort"});
}

// Sets both views of the arguments: the raw image and the split list that QueryPassedArgument
// serves.
void MemoryControlProgram::SetArguments(std::vector<std::string> argv, std::string programPath) {
  std::vector<const char*> pointers;
  for (const std::string& element : argv) pointers.push_back(element.c_str());
  // The image must be built before argv is moved away below, since the pointers lead into its
  // strings.
  commandLine_ =
      RawCommandLineImage(programPath, static_cast<int>(pointers.size()), pointers.data());
  passedArguments_ = std::move(argv);
  argumentsSplit_ = true;
  programPath_ = std::move(programPath);
}

// Only the raw form is left after this: with the split list cleared, QueryPassedArgument gives
// false for every index.
void MemoryControlProgram::SetRawCommandLine(std::string_view argumentString,
                                             std::string_view nameField, std::string programPath) {
  commandLine_ = RawCommandLineImage::FromParts(programPath, nameField, argumentString);
  passedArguments_.clear();
  argumentsSplit_ = false;
  programPath_ = std::move(programPath);
}

// The view leads into this object's own strings, so it holds only until the arguments are set
// again. Past the end, the output is left as it was.
bool MemoryControlProgram::QueryPassedArgument(std::uint32_t index, std::string_view* argument) {
  if (index >= passedArguments_.size()) return false;
  // Argument 0 is the program path, as argv[0] is where the arguments come split.
  *argument = index == 0 ? std::string_view(programPath_) : passedArguments_[index];
  return true;
}

// An entry already there under the name is replaced whole, whatever its kind; the parent directory
// is not checked.
void MemoryControlProgram::AddFile(const std::string& name, std::string content,
                                   std::uint8_t attributes, std::uint32_t packedLastWrite) {
  entries_[name] = Entry{EntryKind::kFile, std::move(content), attributes, packedLastWrite};
}

void MemoryControlProgram::AddDirectory(const std::string& name) {
  entries_[name] = Entry{EntryKind::kDirectory, {}, FILE_DIRECTORY, 0x5A210000};
}

void MemoryControlProgram::AddDevice(const std::string& name, EntryKind kind) {
  entries_[name] = Entry{kind, {}, 0, 0};
}

const MemoryControlProgram::Entry* MemoryControlProgram::Find(const std::string& name) const {
  auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : &found->second;
}

// New codes go in at the front and Record takes them from the back, so they come out in the order
// planned: A twice, then B, is stored as B, A, A and gives A, A, B. Planning NO_ERROR first lets
// that many calls through before a failure.
void MemoryControlProgram::FailNext(std::string_view call, ApiRet code, int times) {
  auto& planned = failures_[std::string(call)];
  planned.insert(planned.begin(), static_cast<std::size_t>(times), code);
}

void MemoryControlProgram::BeforeNext(std::string_view call, std::function<void()> action) {
  beforeCalls_[std::string(call)].push_back(std::move(action));
}

// A held interrupt is not logged until it is delivered.
void MemoryControlProgram::Interrupt(std::uint32_t kind) {
  if (mustComplete_.Open()) {
    heldInterrupts_.push_back(kind);
    return;
  }
  DeliverInterrupt(kind);
}

void MemoryControlProgram::DeliverInterrupt(std::uint32_t kind) {
  calls_.push_back("interrupt " + Hex(kind));
  ExceptionReportRecord report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.cParameters = 1;
  report.ExceptionInfo[0] = kind;
  // When no handler settles the interrupt, the process ends, so ProcessExit can come out of
  // Interrupt or out of DosExitMustComplete.
  if (DispatchException(&report, nullptr) != NO_ERROR) DosExit(EXIT_PROCESS, kInterruptedExitCode);
}

// The call's name is the text up to the first blank, or the whole line without one: "DosClose 5"
// is looked up as "DosClose". Names given to FailNext and BeforeNext must match it exactly.
ApiRet MemoryControlProgram::Record(std::string line) {
  const std::string name = line.substr(0, line.find(' '));
  auto before = beforeCalls_.find(name);
  if (before != beforeCalls_.end() && !before->second.empty()) {
    // The action leaves the queue before it runs, so it may make the same call itself without
    // being started again. Calls it makes are logged ahead of this one.
    const std::function<void()> action = std::move(before->second.front());
    before->second.erase(before->second.begin());
    action();
  }
  calls_.push_back(std::move(line));
  // Looked up only after the action has run, so the action can still plan a failure for this very
  // call.
  auto planned = failures_.find(name);
  if (planned == failures_.end() || planned->second.empty()) return NO_ERROR;
  const ApiRet code = planned->second.back();
  planned->second.pop_back();
  return code;
}

// For "a/b/c" the entry "a/b" must be a directory. A name without a slash, or with only a leading
// one, needs no parent entry.
bool MemoryControlProgram::ParentExists(const std::string& name) const {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  const Entry* parent = Find(name.substr(0, slash));
  return parent != nullptr && parent->kind == EntryKind::kDirectory;
}

ApiRet MemoryControlProgram::DosGetInfoBlocks(ThreadInfoBlock** thread,
                                              ProcessInfoBlock** process) {
  if (ApiRet failure = Record("DosGetInfoBlocks")) return failure;
  // Set afresh on each call, because setting new arguments replaces the image that the pointer
  // leads into.
  processBlock_.pib_pchcmd = commandLine_.CommandLine();
  if (thread != nullptr) *thread = &threadBlock_;
  if (process != nullptr) *process = &processBlock_;
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosOpen(const char* name, HFile* handle, std::uint32_t* action,
                                     std::uint32_t size, std::uint32_t attribute,
                                     std::uint32_t openFlags, std::uint32_t openMode,
                                     void* /*extendedAttributes*/) {
  // Logged before the request is checked, so refused opens show up too. Size and attribute go no
  // further than this line.
  if (ApiRet failure =
          Record("DosOpen " + std::string(name) + " " + Hex(openFlags) + " " + Hex(openMode) +
                 " size=" + std::to_string(size) + " attribute=" + std::to_string(attribute))) {
    return failure;
  }
  OpenRequest request;
  if (!ReadOpenRequest(openFlags, openMode, &request)) return kErrorInvalidParameter;
  const std::string key(name);
  if (key.empty()) return kErrorFileNotFound;
  auto found = entries_.find(key);
  if (request.createIfNew) {
    // By the systems' rule: only an exclusive create makes the file, and what is there is
    // never opened. A regular file or a link is deleted first (replace), anything else
    // refused.
    if (request.ifExists == IfExists::kOpen) return kErrorInvalidParameter;
    // The exclusive create: it fails on an entry of any kind, a symbolic link included, and never
    // follows or empties it.
    const auto create = [&]() -> ApiRet {
      if (entries_.count(key) != 0) return kErrorFileExists;
      if (!ParentExists(key)) return kErrorPathNotFound;
      entries_.emplace(key, Entry{});
      return NO_ERROR;
    };
    // Looks the name up again instead of using the earlier result, since the entries may have
    // changed in between.
    const auto deleteTaken = [&]() -> ApiRet {
      const auto taken = entries_.find(key);
      if (taken == entries_.end()) return kErrorFileNotFound;
      const EntryKind kind = taken->second.kind;
      if (kind == EntryKind::kDirectory) return kErrorIsDirectory;
      if (kind != EntryKind::kFile && kind != EntryKind::kSymbolicLink) return kErrorFileExists;
      entries_.erase(taken);
      return NO_ERROR;
    };
    const ApiRet error =
        CreateReplacing(request.ifExists == IfExists::kReplace, create, deleteTaken);
    if (error != NO_ERROR) return error;
    found = entries_.find(key);
  } else if (found == entries_.end()) {
    return kErrorFileNotFound;
  } else if (found->second.kind == EntryKind::kDirectory && request.access != OpenAccess::kRead) {
    return kErrorIsDirectory;
  }
  *handle = nextHandle_++;
  // The handle keeps the name and not the entry, so several handles on one file add to the same
  // content.
  handles_[*handle] = key;
  if (action != nullptr) *action = 0;
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosWrite(HFile handle, const void* buffer, std::uint32_t count,
                                      std::uint32_t* written) {
  if (ApiRet failure = Record("DosWrite " + std::to_string(handle) + " " + std::to_string(count)))
    return failure;
  const std::string bytes(static_cast<const char*>(buffer), count);
  // Opened handles come first; 0 to 2 count as standard handles only when DosOpen has not given
  // them out. There is no file position: each write adds to the end. What goes to anything but a
  // regular file is collected per handle.
  auto open = handles_.find(handle);
  if (open != handles_.end()) {
    Entry& entry = entries_[open->second];
    if (entry.kind == EntryKind::kFile) {
      entry.content += bytes;
    } else {
      written_[handle] += bytes;
    }
  } else if (handle >= 0 && handle <= 2) {
    written_[handle] += bytes;
  } else {
    return kErrorBadHandle;
  }
  if (written != nullptr) *written = count;
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosClose(HFile handle) {
  if (ApiRet failure = Record("DosClose " + std::to_string(handle))) {
    handles_.erase(handle);  // close(2) releases the descriptor even when it fails
    return failure;
  }
  // A second close of the same handle, or one that DosOpen never gave, is a bad handle.
  return handles_.erase(handle) != 0 ? NO_ERROR : kErrorBadHandle;
}

ApiRet MemoryControlProgram::DosDelete(const char* name) {
  if (ApiRet failure = Record("DosDelete " + std::string(name))) return failure;
  auto found = entries_.find(name);
  if (found == entries_.end()) return kErrorFileNotFound;
  // Only directories are refused; a link is removed itself.
  if (found->second.kind == EntryKind::kDirectory) return kErrorIsDirectory;
  entries_.erase(found);
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosQueryHType(HFile handle, std::uint32_t* type,
                                           std::uint32_t* deviceAttribute) {
  if (ApiRet failure = Record("DosQueryHType " + std::to_string(handle))) return failure;
  *type = HANDTYPE_FILE;
  auto open = handles_.find(handle);
  if (open != handles_.end()) {
    const EntryKind kind = entries_[open->second].kind;
    // Regular files, directories and links keep the file type set above.
    if (kind == EntryKind::kCharacterDevice) *type = HANDTYPE_DEVICE;
    if (kind == EntryKind::kFifo || kind == EntryKind::kSocket) *type = HANDTYPE_PIPE;
  } else if (handle >= 0 && handle <= 2) {
    *type = HANDTYPE_DEVICE;
  } else {
    return kErrorBadHandle;
  }
  if (deviceAttribute != nullptr) {
    *deviceAttribute = terminals_.count(handle) != 0 ? DEVICE_ATTRIBUTE_CONSOLE : 0;
  }
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosFindFirst(const char* name, HDir* dir, std::uint32_t attributeMask,
                                          FileFindBuf3* buffer, std::uint32_t /*bufferSize*/,
                                          std::uint32_t* count, std::uint32_t level) {
  if (ApiRet failure = Record("DosFindFirst " + std::string(name) + " " + Hex(attributeMask) +
                              " dir=" + std::to_string(*dir) +
                              " count=" + std::to_string(count != nullptr ? *count : 0) +
                              " level=" + std::to_string(level))) {
    return failure;
  }
  // The name is taken literally, with no wildcards. Devices, pipes and sockets count as not found,
  // and a directory is found only when the mask asks for it.
  const Entry* entry = Find(name);
  if (entry == nullptr || entry->kind == EntryKind::kCharacterDevice ||
      entry->kind == EntryKind::kFifo || entry->kind == EntryKind::kSocket) {
    return kErrorFileNotFound;
  }
  if (entry->kind == EntryKind::kDirectory && (attributeMask & FILE_DIRECTORY) == 0) {
    return kErrorFileNotFound;
  }
  *buffer = FileFindBuf3{};
  buffer->attrFile = entry->attributes;
  // The upper half is the date and the lower half the time: 0x5A210000 gives date 0x5A21 and time
  // 0.
  buffer->fdateLastWrite.packed = static_cast<std::uint16_t>(entry->packedLastWrite >> 16);
  buffer->ftimeLastWrite.packed = static_cast<std::uint16_t>(entry->packedLastWrite);
  buffer->cbFile = static_cast<std::uint32_t>(entry->content.size());
  *dir = kSearchHandle;
  if (count != nullptr) *count = 1;
  ++openSearches_;
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosFindClose(HDir dir) {
  if (ApiRet failure = Record("DosFindClose " + std::to_string(dir))) return failure;
  // Two searches need two closes; a third is refused.
  if (dir != kSearchHandle || openSearches_ == 0) return kErrorBadHandle;
  --openSearches_;
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosQueryModuleName(HModule /*module*/, std::uint32_t size,
                                                char* buffer) {
  if (ApiRet failure = Record("DosQueryModuleName")) {
    if (size > 0) buffer[0] = '\0';
    return failure;
  }
  if (size == 0) return kErrorInvalidParameter;
  // The size must leave room for the NUL: a path of 10 characters needs 11 bytes.
  if (programPath_.size() >= size) {  // as the backends' call: no piece of a path
    buffer[0] = '\0';
    return kErrorBufferTooSmall;
  }
  std::memcpy(buffer, programPath_.data(), programPath_.size());
  buffer[programPath_.size()] = '\0';
  return NO_ERROR;
}

// Entering and leaving bypass Record, so they are neither logged nor open to planned failures.
ApiRet MemoryControlProgram::DosEnterMustComplete(std::uint32_t* nesting) {
  const std::uint32_t depth = mustComplete_.Enter([] {});
  if (nesting != nullptr) *nesting = depth;
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosExitMustComplete(std::uint32_t* nesting) {
  const std::uint32_t depth = mustComplete_.Exit([this] {
    std::vector<std::uint32_t> held;
    // Emptied before delivery, because a handler may raise a new interrupt and change the list
    // during the loop. They are delivered in the order they came; if one ends the process, the
    // rest are dropped.
    held.swap(heldInterrupts_);
    for (std::uint32_t kind : held) DeliverInterrupt(kind);
  });
  if (nesting != nullptr) *nesting = depth;
  return NO_ERROR;
}

ApiRet MemoryControlProgram::DosSetSignalExceptionFocus(std::uint32_t flag, std::uint32_t* count) {
  // Set before Record, so the count is given even when a failure is planned.
  if (count != nullptr) *count = 1;
  return Record("DosSetSignalExceptionFocus " + std::to_string(flag));
}

void MemoryControlProgram::DosExit(std::uint32_t /*action*/, std::uint32_t code) {
  // The result is ignored: a planned failure cannot keep the process from ending.
  Record("DosExit " + std::to_string(code));
  throw ProcessExit{code};
}

}  // namespace qort
