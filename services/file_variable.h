// The file record through which the program names files, writes text and closes what it
// opened, and IoResult, the pending I/O error number that every operation here leaves. A
// record is device-independent: four driver slots, filled when it is opened, decide where the
// bytes go. This file supplies the disk driver; the console supplies its own.
#ifndef QORT_SERVICES_FILE_VARIABLE_H_
#define QORT_SERVICES_FILE_VARIABLE_H_

#include <cstdint>
#include <string_view>

#include "platform/code_address.h"
#include "platform/doscalls.h"

namespace qort {

struct FileVariable;

// A driver entry: takes the record, gives 0 or an error number that becomes IoResult.
using FileOperation = std::int32_t (*)(FileVariable& file);

// State tags. Any other value means the record was never bound.
inline constexpr std::uint32_t FileClosed = 0xA55AD7B0;
inline constexpr std::uint32_t FileOpenForInput = 0xA55AD7B1;
inline constexpr std::uint32_t FileOpenForOutput = 0xA55AD7B2;

inline constexpr std::uint32_t kFileBufferSize = 128;
inline constexpr std::uint32_t kFileNameSize = 260;  // 259 characters and a NUL
inline constexpr std::uint32_t kDriverDataSize = 32;

struct FileVariable {
  std::int32_t Handle;
  std::uint32_t State;
  std::uint32_t BufferSize;
  std::uint32_t BufferPosition;  // output: bytes waiting; input: next byte to read
  std::uint32_t BufferEnd;       // input: valid bytes
  char* BufferAddress;
  FileOperation OpenOperation;
  FileOperation TransferOperation;
  FileOperation FlushOperation;  // null: the bytes stay buffered until full or closed
  FileOperation CloseOperation;
  std::uint8_t DriverData[kDriverDataSize];
  char FileName[kFileNameSize];  // empty: the standard handles
  char DefaultBuffer[kFileBufferSize];
};

// The file operations' own error numbers.
inline constexpr std::int32_t kErrorFileNotBound = 102;
inline constexpr std::int32_t kErrorFileNotOpen = 103;
inline constexpr std::int32_t kErrorFileNotOpenForOutput = 105;

// The pending I/O error number of this thread; 0 when none is pending.
extern thread_local std::int32_t IoResult;
// Open modes of this thread; 0 selects the default (0x40 for input, 0x42 for output). Only
// the low byte of a setting reaches the system.
extern thread_local std::uint32_t InputOpenMode;
extern thread_local std::uint32_t OutputOpenMode;

inline constexpr HFile kStandardInputHandle = 0;
inline constexpr HFile kStandardOutputHandle = 1;
inline constexpr HFile kStandardErrorHandle = 2;

extern FileVariable StandardInput;
extern FileVariable StandardOutput;

// Sets every field afresh for the disk driver and the name (up to its first NUL); the empty
// name stands for the standard handles.
void BindFileName(FileVariable& file, std::string_view name);
void OpenFileForInput(FileVariable& file);
// A named disk file is created empty, replacing an existing one.
void OpenFileForOutput(FileVariable& file);
void CloseFile(FileVariable& file);
void EraseFile(FileVariable& file);

// Item writes append width - length blanks when that is positive, then the item.
void WriteTextItem(FileVariable& file, std::string_view text, std::int32_t width);
void WriteCharItem(FileVariable& file, char character, std::int32_t width);
// The end of a write statement: EndWriteLine first appends CR LF.
void EndWrite(FileVariable& file);
void EndWriteLine(FileVariable& file);

// Gives the pending number and clears it.
std::int32_t TakeIoResult();
// Raises the run-time failure for a pending I/O error, naming the caller's place; returns
// only when nothing is pending.
void CheckIoResult();
// The run-time failure that CheckIoResult raises, given the address of the check's caller;
// it does not return. Start-up fills the slot; nothing checks I/O before it.
using IoCheckFailureFunction = void (*)(CodeAddress callerAddress);
extern IoCheckFailureFunction IoCheckFailure;

// The disk driver.
std::int32_t DiskOpen(FileVariable& file);
std::int32_t DiskWrite(FileVariable& file);
std::int32_t DiskRead(FileVariable& file);
std::int32_t DiskClose(FileVariable& file);

}  // namespace qort

#endif  // QORT_SERVICES_FILE_VARIABLE_H_
