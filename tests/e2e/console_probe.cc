// A test-only program on the same runtime as qort: start-up, the console and StandardOutput.
// Each argument is one step:
//   text=T     writes T to StandardOutput and ends the statement (EndWrite)
//   line=T     writes T and a line end (EndWriteLine)
//   colour=N   SetForegroundColour(N)
//   clear      ClearWindow()
//   move=C,R   MoveCursor(C, R)
//   readline   reads one line from StandardInput; prints "line:" and its bytes (escaped) to
//              the real standard output
//   report     prints "cursor:C,R io:N attribute:A" to the real standard output
//   sleep=MS   waits MS milliseconds
//   buffer=R,T (Win32) makes the console's screen buffer R rows tall, as wide as the window,
//              and moves the window down to buffer row T, the cursor to its top left
//   row=N      (Win32) prints "row N:" and the text of the screen buffer's row N (0-based,
//              trailing blanks left out) to the real standard output
//   cursorshape (Win32) prints "cursor size:P visible:V font height:H" (the cursor's size in
//              percent of the cell, and the font's cell height) to the real standard output
// In T, \xNN stands for the byte NN and \\ for a backslash.
#include <time.h>
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/program_start.h"
#include "lifecycle/termination.h"
#include "platform/native_platform.h"
#include "services/file_variable.h"

namespace {

std::string Unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes.push_back(
          static_cast<char>(std::strtol(std::string(text.substr(i + 2, 2)).c_str(), nullptr, 16)));
      i += 3;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

std::string Escape(std::string_view bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    if (byte >= 0x21 && byte < 0x7F && byte != '\\') {
      text.push_back(static_cast<char>(byte));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  return text;
}

void Print(const std::string& text) {
  const ssize_t ignored = write(1, text.data(), text.size());
  (void)ignored;
}

#if defined(_WIN32)
HANDLE ConsoleOutput() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// A screen buffer taller than the window, with the window somewhere down it: the window's
// rows are not the buffer's.
void MoveWindowDownTheBuffer(int rows, int top) {
  const HANDLE output = ConsoleOutput();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info)) {
    Print("buffer: no console\n");
    return;
  }
  const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  const SMALL_RECT window{0, static_cast<SHORT>(top), static_cast<SHORT>(width - 1),
                          static_cast<SHORT>(top + height - 1)};
  const COORD corner{0, static_cast<SHORT>(top)};
  if (!SetConsoleScreenBufferSize(output, COORD{width, static_cast<SHORT>(rows)}) ||
      !SetConsoleWindowInfo(output, TRUE, &window) || !SetConsoleCursorPosition(output, corner)) {
    Print("buffer: refused\n");
  }
  CloseHandle(output);
}

void PrintBufferRow(int row) {
  const HANDLE output = ConsoleOutput();
  CONSOLE_SCREEN_BUFFER_INFO info;
  std::string text;
  if (output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info)) {
    text.resize(static_cast<std::size_t>(info.dwSize.X));
    DWORD read = 0;
    ReadConsoleOutputCharacterA(output, text.data(), static_cast<DWORD>(text.size()),
                                COORD{0, static_cast<SHORT>(row)}, &read);
    text.resize(read);
    text.erase(text.find_last_not_of(' ') + 1);
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  Print("row " + std::to_string(row) + ":" + text + "\n");
}

void PrintCursorShape() {
  const HANDLE output = ConsoleOutput();
  CONSOLE_CURSOR_INFO cursor{};
  CONSOLE_FONT_INFO font{};
  if (output == INVALID_HANDLE_VALUE || !GetConsoleCursorInfo(output, &cursor) ||
      !GetCurrentConsoleFont(output, FALSE, &font)) {
    Print("cursorshape: no console\n");
  } else {
    Print("cursor size:" + std::to_string(cursor.dwSize) +
          " visible:" + std::to_string(cursor.bVisible) +
          " font height:" + std::to_string(font.dwFontSize.Y) + "\n");
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
}
#endif

void Step(std::string_view step) {
  auto value = [&](std::string_view name) { return step.substr(name.size()); };
  if (step.starts_with("text=")) {
    const std::string text = Unescape(value("text="));
    qort::WriteTextItem(qort::StandardOutput, text, 0);
    qort::EndWrite(qort::StandardOutput);
  } else if (step.starts_with("line=")) {
    const std::string text = Unescape(value("line="));
    qort::WriteTextItem(qort::StandardOutput, text, 0);
    qort::EndWriteLine(qort::StandardOutput);
  } else if (step.starts_with("colour=")) {
    qort::SetForegroundColour(
        static_cast<std::uint8_t>(std::atoi(std::string(value("colour=")).c_str())));
  } else if (step == "clear") {
    qort::ClearWindow();
  } else if (step.starts_with("move=")) {
    const std::string where(value("move="));
    qort::MoveCursor(static_cast<std::uint8_t>(std::atoi(where.c_str())),
                     static_cast<std::uint8_t>(std::atoi(where.c_str() + where.find(',') + 1)));
  } else if (step == "readline") {
    qort::FileVariable& input = qort::StandardInput;
    input.TransferOperation(input);
    Print("line:" +
          Escape(std::string_view(input.BufferAddress + input.BufferPosition,
                                  input.BufferEnd - input.BufferPosition)) +
          "\n");
  } else if (step == "report") {
    Print("cursor:" + std::to_string(qort::CursorColumn()) + "," +
          std::to_string(qort::CursorRow()) + " io:" + std::to_string(qort::IoResult) +
          " attribute:" + std::to_string(qort::CurrentAttribute) + "\n");
#if defined(_WIN32)
  } else if (step.starts_with("buffer=")) {
    const std::string numbers(value("buffer="));
    MoveWindowDownTheBuffer(std::atoi(numbers.c_str()),
                            std::atoi(numbers.c_str() + numbers.find(',') + 1));
  } else if (step.starts_with("row=")) {
    PrintBufferRow(std::atoi(std::string(value("row=")).c_str()));
  } else if (step == "cursorshape") {
    PrintCursorShape();
#endif
  } else if (step.starts_with("sleep=")) {
    const long milliseconds = std::atol(std::string(value("sleep=")).c_str());
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qort::InstallNativePlatform(argc, argv);
  qort::StartProgram();
  for (int i = 1; i < argc; ++i) Step(argv[i]);
  qort::EndProgram(0);
}
