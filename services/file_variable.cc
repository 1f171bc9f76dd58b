#include "services/file_variable.h"

#include <algorithm>
#include <cstring>

namespace qort {

thread_local std::int32_t IoResult = 0;
thread_local std::uint32_t InputOpenMode = 0;
thread_local std::uint32_t OutputOpenMode = 0;

FileVariable StandardInput;
FileVariable StandardOutput;

namespace {

constexpr std::uint32_t kDefaultInputOpenMode = OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY;
constexpr std::uint32_t kDefaultOutputOpenMode = OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE;
constexpr std::uint32_t kOpenModeMask = 0xFF;
constexpr char kBlank = ' ';
constexpr char kLineEnd[] = {'\r', '\n'};

std::uint32_t EffectiveOpenMode(std::uint32_t setting, std::uint32_t defaultMode) {
  return setting == 0 ? defaultMode : (setting & kOpenModeMask);
}

bool IsOpen(const FileVariable& file) {
  return file.State == FileOpenForInput || file.State == FileOpenForOutput;
}

void Invoke(FileOperation operation, FileVariable& file) {
  if (operation == nullptr) return;
  if (std::int32_t error = operation(file)) IoResult = error;
}

// Puts `count` bytes into the buffer, handing it to the driver each time it fills. With
// `source` null the bytes are blanks. Returns false when the run was refused.
bool AppendRun(FileVariable& file, const char* source, std::size_t count) {
  if (IoResult != 0) return false;
  if (file.State != FileOpenForOutput) {
    IoResult = kErrorFileNotOpenForOutput;
    return false;
  }
  while (count > 0) {
    if (file.BufferPosition >= file.BufferSize) {
      Invoke(file.TransferOperation, file);
      // A driver that leaves its buffer full would otherwise keep us here for ever.
      if (file.BufferPosition >= file.BufferSize) return true;
      continue;
    }
    const std::size_t fit = std::min<std::size_t>(count, file.BufferSize - file.BufferPosition);
    char* target = file.BufferAddress + file.BufferPosition;
    if (source != nullptr) {
      std::memcpy(target, source, fit);
      source += fit;
    } else {
      std::memset(target, kBlank, fit);
    }
    file.BufferPosition += static_cast<std::uint32_t>(fit);
    count -= fit;
    if (file.BufferPosition == file.BufferSize) Invoke(file.TransferOperation, file);
  }
  return true;
}

void AppendBlanks(FileVariable& file, std::int64_t count) {
  if (count > 0) AppendRun(file, nullptr, static_cast<std::size_t>(count));
}

void Open(FileVariable& file, std::uint32_t requestedState) {
  if (IsOpen(file)) {
    CloseFile(file);
  } else if (file.State != FileClosed || file.OpenOperation == nullptr) {
    IoResult = kErrorFileNotBound;
    return;
  }
  file.State = requestedState;
  file.BufferPosition = 0;
  file.BufferEnd = 0;
  if (std::int32_t error = file.OpenOperation(file)) {
    IoResult = error;
    file.State = FileClosed;
  }
}

}  // namespace

void BindFileName(FileVariable& file, std::string_view name) {
  file.Handle = 0;
  file.State = FileClosed;
  file.BufferSize = kFileBufferSize;
  file.BufferPosition = 0;
  file.BufferEnd = 0;
  file.BufferAddress = file.DefaultBuffer;
  file.OpenOperation = DiskOpen;
  file.TransferOperation = nullptr;
  file.FlushOperation = nullptr;
  file.CloseOperation = nullptr;
  std::memset(file.DriverData, 0, sizeof file.DriverData);
  const std::size_t nul = name.find('\0');
  const std::size_t length =
      std::min<std::size_t>(nul == std::string_view::npos ? name.size() : nul, kFileNameSize - 1);
  // The empty name may have no storage at all, which memcpy must not be handed.
  if (length > 0) std::memcpy(file.FileName, name.data(), length);
  file.FileName[length] = '\0';
}

void OpenFileForInput(FileVariable& file) {
  Open(file, FileOpenForInput);
}

void OpenFileForOutput(FileVariable& file) {
  Open(file, FileOpenForOutput);
}

void CloseFile(FileVariable& file) {
  if (file.State == FileOpenForOutput) {
    Invoke(file.TransferOperation, file);
  } else if (file.State != FileOpenForInput) {
    IoResult = kErrorFileNotOpen;
    return;
  }
  Invoke(file.CloseOperation, file);
  file.State = FileClosed;
}

void EraseFile(FileVariable& file) {
  if (ApiRet error = DosDelete(file.FileName)) IoResult = static_cast<std::int32_t>(error);
}

void WriteTextItem(FileVariable& file, std::string_view text, std::int32_t width) {
  AppendBlanks(file, static_cast<std::int64_t>(width) - static_cast<std::int64_t>(text.size()));
  if (!text.empty()) AppendRun(file, text.data(), text.size());
}

void WriteCharItem(FileVariable& file, char character, std::int32_t width) {
  AppendBlanks(file, static_cast<std::int64_t>(width) - 1);
  if (IoResult != 0) return;
  if (file.State != FileOpenForOutput) {
    IoResult = kErrorFileNotOpenForOutput;
    return;
  }
  AppendRun(file, &character, 1);
}

void EndWrite(FileVariable& file) {
  if (IoResult == 0) Invoke(file.FlushOperation, file);
}

void EndWriteLine(FileVariable& file) {
  if (AppendRun(file, kLineEnd, sizeof kLineEnd)) Invoke(file.FlushOperation, file);
}

std::int32_t TakeIoResult() {
  const std::int32_t pending = IoResult;
  IoResult = 0;
  return pending;
}

IoCheckFailureFunction IoCheckFailure = nullptr;

[[gnu::noinline]] void CheckIoResult() {
  if (IoResult != 0) IoCheckFailure(reinterpret_cast<CodeAddress>(__builtin_return_address(0)));
}

std::int32_t DiskOpen(FileVariable& file) {
  const bool forInput = file.State == FileOpenForInput;
  HFile handle = forInput ? kStandardInputHandle : kStandardOutputHandle;
  const bool standardHandle = file.FileName[0] == '\0';
  if (!standardHandle) {
    std::uint32_t action = 0;
    const std::uint32_t openFlags =
        forInput ? OPEN_ACTION_OPEN_IF_EXISTS : OPEN_ACTION_CREATE_OR_REPLACE;
    const std::uint32_t openMode = forInput
                                       ? EffectiveOpenMode(InputOpenMode, kDefaultInputOpenMode)
                                       : EffectiveOpenMode(OutputOpenMode, kDefaultOutputOpenMode);
    if (ApiRet error = DosOpen(file.FileName, &handle, &action, 0, FILE_NORMAL, openFlags, openMode,
                               nullptr)) {
      return static_cast<std::int32_t>(error);
    }
  }
  file.Handle = handle;
  file.CloseOperation = DiskClose;
  if (forInput) {
    file.TransferOperation = DiskRead;
    file.FlushOperation = nullptr;
    return 0;
  }
  // No handle type is asked for. A standard handle writes out each statement, whatever it is.
  // A named file opened for output is the one the create has just made, and the system makes
  // that a file on a disk and nothing else (a device or a pipe at the name is refused). So its
  // output stays in the record until the record fills or is closed.
  file.TransferOperation = DiskWrite;
  file.FlushOperation = standardHandle ? DiskWrite : nullptr;
  file.State = FileOpenForOutput;
  return 0;
}

std::int32_t DiskWrite(FileVariable& file) {
  const std::uint32_t count = file.BufferPosition;
  file.BufferPosition = 0;
  std::uint32_t written = 0;
  return static_cast<std::int32_t>(DosWrite(file.Handle, file.BufferAddress, count, &written));
}

// Nothing in this program reads through a file record; a read sees the end of the file.
std::int32_t DiskRead(FileVariable& file) {
  file.BufferPosition = 0;
  file.BufferEnd = 0;
  return 0;
}

std::int32_t DiskClose(FileVariable& file) {
  if (file.Handle >= kStandardInputHandle && file.Handle <= kStandardErrorHandle) return 0;
  return static_cast<std::int32_t>(DosClose(file.Handle));
}

}  // namespace qort
