/*
 * Looks up the fixed report texts by number in a table built at compile time. LoadMessage scans it
 * from the front and hands out views of string literals, so a text stays valid for the whole run
 * and no call allocates.
 */
#include "lifecycle/messages.h"

namespace qort {
namespace {

struct Message {
  std::uint16_t number;
  std::string_view text;
};

// FormatMessage fills placeholders strictly in order, so changing their order or kind here calls
// for the same change in the arguments passed: the access violation text takes an address, a text
// and an address.
constexpr Message kMessageTable[] = {
    {kMessageOutOfMemory, "Out of memory"},
    {kMessageInOutError, "I/O error %d"},
    {kMessageFileNotFound, "File not found"},
    {kMessageInvalidFileName, "Invalid filename"},
    {kMessageTooManyOpenFiles, "Too many open files"},
    {kMessageFileAccessDenied, "File access denied"},
    {kMessageEndOfFile, "Read beyond end of file"},
    {kMessageDiskFull, "Disk full"},
    {kMessageInvalidInput, "Invalid numeric input"},
    {kMessageDivByZero, "Division by zero"},
    {kMessageRangeError, "Range check error"},
    {kMessageIntOverflow, "Integer overflow"},
    {kMessageInvalidOp, "Invalid floating point operation"},
    {kMessageZeroDivide, "Floating point division by zero"},
    {kMessageOverflow, "Floating point overflow"},
    {kMessageUnderflow, "Floating point underflow"},
    {kMessageInvalidPointer, "Invalid pointer operation"},
    {kMessageAccessViolation, "Access violation at address %p. %s of address %p"},
    {kMessageStackOverflow, "Stack overflow"},
    {kMessageControlC, "Control-C hit"},
    {kMessagePrivilege, "Privileged instruction"},
    {kMessageExceptionReport, "Exception %s in module %s at %p.\n%s%s%s"},
    {kMessageReportCaption, "Application Error"},
    {kMessageRead, "Read"},
    {kMessageWrite, "Write"},
    {kMessageExternalException, "External exception %x"},
};

}  // namespace

std::string_view LoadMessage(std::uint16_t number) {
  for (const Message& message : kMessageTable) {
    if (message.number == number) return message.text;
  }
  // Numbers without an entry, such as 0xFF98, end here.
  return {};
}

}  // namespace qort
