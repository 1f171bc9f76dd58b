// The messages of the failure reports, compiled into the program by number, and the
// formatting of their placeholders: %d a signed decimal number, %x an unsigned number in
// upper-case hexadecimal without leading zeros, %p an address in upper-case hexadecimal of at
// least 8 digits (more when it needs them, never cut), %s a text. Nothing here allocates, so
// it serves inside a signal handler too.
#ifndef QORT_LIFECYCLE_MESSAGES_H_
#define QORT_LIFECYCLE_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "services/short_text.h"

namespace qort {

inline constexpr std::uint16_t kMessageOutOfMemory = 0xFF87;
inline constexpr std::uint16_t kMessageInOutError = 0xFF88;
inline constexpr std::uint16_t kMessageFileNotFound = 0xFF89;
inline constexpr std::uint16_t kMessageInvalidFileName = 0xFF8A;
inline constexpr std::uint16_t kMessageTooManyOpenFiles = 0xFF8B;
inline constexpr std::uint16_t kMessageFileAccessDenied = 0xFF8C;
inline constexpr std::uint16_t kMessageEndOfFile = 0xFF8D;
inline constexpr std::uint16_t kMessageDiskFull = 0xFF8E;
inline constexpr std::uint16_t kMessageInvalidInput = 0xFF8F;
inline constexpr std::uint16_t kMessageDivByZero = 0xFF90;
inline constexpr std::uint16_t kMessageRangeError = 0xFF91;
inline constexpr std::uint16_t kMessageIntOverflow = 0xFF92;
inline constexpr std::uint16_t kMessageInvalidOp = 0xFF93;
inline constexpr std::uint16_t kMessageZeroDivide = 0xFF94;
inline constexpr std::uint16_t kMessageOverflow = 0xFF95;
inline constexpr std::uint16_t kMessageUnderflow = 0xFF96;
inline constexpr std::uint16_t kMessageInvalidPointer = 0xFF97;
inline constexpr std::uint16_t kMessageAccessViolation = 0xFF99;
inline constexpr std::uint16_t kMessageStackOverflow = 0xFF9A;
inline constexpr std::uint16_t kMessageControlC = 0xFF9B;
inline constexpr std::uint16_t kMessagePrivilege = 0xFF9C;
inline constexpr std::uint16_t kMessageExceptionReport = 0xFF9E;
inline constexpr std::uint16_t kMessageReportCaption = 0xFF9F;
inline constexpr std::uint16_t kMessageRead = 0xFFA5;
inline constexpr std::uint16_t kMessageWrite = 0xFFA6;
inline constexpr std::uint16_t kMessageExternalException = 0xFFAC;

// The text of message `number`; empty for a number without a text.
std::string_view LoadMessage(std::uint16_t number);

// One value for a placeholder: a number (%d, %x, %p) or a text (%s). The constructors are
// implicit, so that a call lists its values as they are. An address or a size is one of the
// two unsigned widths, whichever the processor's pointers have.
struct MessageArgument {
  MessageArgument(std::int64_t value) : number(value) {}
  MessageArgument(std::int32_t value) : number(value) {}
  MessageArgument(std::uint32_t value) : number(value) {}
  MessageArgument(std::uint64_t value) : number(static_cast<std::int64_t>(value)) {}
  MessageArgument(std::string_view value) : text(value), isText(true) {}
  MessageArgument(const char* value) : text(value), isText(true) {}

  std::int64_t number = 0;
  std::string_view text;
  bool isText = false;
};

// Appends `format` to `out`, the placeholders filled with `arguments` in their order; a
// placeholder without an argument, or of the other kind, gives nothing, and "%%" gives "%".
template <std::size_t Capacity>
void FormatMessage(BoundedText<Capacity>& out, std::string_view format,
                   std::initializer_list<MessageArgument> arguments);

// The pieces of the formatting, for the callers that build texts by hand.
template <std::size_t Capacity>
void AppendHex(BoundedText<Capacity>& out, std::uint64_t value, int minimumDigits);

// --- implementation ---

inline constexpr int kAddressDigits = 8;

template <std::size_t Capacity>
void AppendHex(BoundedText<Capacity>& out, std::uint64_t value, int minimumDigits) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  char digits[16];
  int count = 0;
  do {
    digits[count++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = count; pad < minimumDigits; ++pad) out.Append('0');
  while (count > 0) out.Append(digits[--count]);
}

template <std::size_t Capacity>
void FormatMessage(BoundedText<Capacity>& out, std::string_view format,
                   std::initializer_list<MessageArgument> arguments) {
  const MessageArgument* next = arguments.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out.Append(c);
      continue;
    }
    const char kind = format[++i];
    if (kind == '%') {
      out.Append('%');
      continue;
    }
    if (kind != 'd' && kind != 'x' && kind != 'p' && kind != 's') {
      out.Append('%');
      out.Append(kind);
      continue;
    }
    if (next == arguments.end()) continue;
    const MessageArgument& argument = *next++;
    if (argument.isText != (kind == 's')) continue;
    switch (kind) {
      case 'd':
        AppendDecimal(out, argument.number);
        break;
      case 'x':
        AppendHex(out, static_cast<std::uint64_t>(argument.number), 1);
        break;
      case 'p':
        AppendHex(out, static_cast<std::uint64_t>(argument.number), kAddressDigits);
        break;
      default:
        out.Append(argument.text);
        break;
    }
  }
}

}  // namespace qort

#endif  // QORT_LIFECYCLE_MESSAGES_H_
