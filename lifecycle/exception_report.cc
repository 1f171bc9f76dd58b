#include "lifecycle/exception_report.h"

#include "lifecycle/line_table.h"
#include "lifecycle/module_registry.h"
#include "lifecycle/startup.h"
#include "platform/doscalls.h"
#include "platform/line_end.h"
#include "platform/viocalls.h"
#include "services/file_variable.h"

namespace qort {

bool ReportInProgress = false;

namespace {

// The last component of the program's whole path, or the fallback name. The report has room
// for less, but only once the name is known may it be cut, at the end of the report.
std::string_view ModuleName(char (&buffer)[kPathRoom]) {
  buffer[0] = '\0';
  if (DosQueryModuleName(ModuleHandle, kPathRoom, buffer) != NO_ERROR) buffer[0] = '\0';
  buffer[kPathRoom - 1] = '\0';
  std::string_view path(buffer);
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos) path.remove_prefix(separator + 1);
  return path.empty() ? kFallbackModuleName : path;
}

}  // namespace

void BuildExceptionReport(CodeAddress address, const RootObject* object, ReportText& text) {
  ReportText sourcePart;
  SourcePosition position;
  if (FindSourceLine(address, &position)) {
    FormatMessage(sourcePart, "File: %s Line#: %d\n",
                  {position.FileName(), static_cast<std::int32_t>(position.line)});
  }
  char moduleBuffer[kPathRoom];
  const std::string_view moduleName = ModuleName(moduleBuffer);
  const std::string_view className =
      object != nullptr && object->classRecord != nullptr ? object->classRecord->name : "";
  std::string_view message;
  if (IsInstanceOf(object, ExceptionClass)) {
    message = static_cast<const Exception*>(object)->MessageText.View();
  }
  const std::string_view fullStop = !message.empty() && message.back() != '.' ? "." : "";
  FormatMessage(
      text, LoadMessage(kMessageExceptionReport),
      {className, moduleName, ReportedCodeAddress(address), sourcePart.View(), message, fullStop});
}

void ExpandLineBreaks(std::string_view text, ReportText& out) {
  // The last line's end is kept room for: whatever the text is cut to, the report ends a line.
  const std::size_t room = ReportText::kCapacity - kTextLineEnd.size();
  bool lineEnded = false;
  for (char c : text) {
    const std::string_view piece = c == '\n' ? kTextLineEnd : std::string_view(&c, 1);
    if (out.Length() + piece.size() > room) {
      lineEnded = false;
      break;
    }
    out.Append(piece);
    lineEnded = c == '\n';
  }
  if (!lineEnded) out.Append(kTextLineEnd);
}

void ShowExceptionReport(CodeAddress address, const RootObject* object) {
  if (ReportInProgress) return;
  ReportInProgress = true;
  ReportText text;
  BuildExceptionReport(address, object, text);
  ReportText expanded;
  ExpandLineBreaks(text.View(), expanded);
  // Every process here is a text-mode one. A desktop process would show the text in a
  // message box, but this platform binds no desktop library, so it would show nothing.
  if (IsTextModeProcess) {
    EndScreenLine();
    std::uint32_t written = 0;
    DosWrite(kStandardErrorHandle, expanded.View().data(),
             static_cast<std::uint32_t>(expanded.View().size()), &written);
  }
  ReportInProgress = false;
}

}  // namespace qort
