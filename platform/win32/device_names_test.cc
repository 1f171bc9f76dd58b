#include "platform/win32/device_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qort {
namespace {

TEST(DeviceNamesTest, ReservedNamesInEveryFormAreDevices) {
  const char* const devices[] = {
      "NUL", "nul", "Nul", "CON", "prn", "AUX", "COM1", "com9", "LPT1", "lpt9", "CONIN$", "conout$",
      // 0 as well, though not every Windows opens it as a device
      "COM0", "lpt0", "com0.log", "LPT0. ", "..\\sub\\Com0", "C:LPT0", "COM\xB9", "lpt\xB3",
      "COM\xC2\xB2", "LPT\xC2\xB9",
      // extensions, streams, trailing dots and blanks
      "nul.txt", "NUL.", "NUL..", "NUL ", "nul .txt", "COM1.log.old", "NUL:", "con:stream",
      // in any directory, on any drive
      "..\\sub\\nul", "C:\\spool\\aux.flg", "C:NUL", "dir/NUL", "//server/share/con",
      // the device namespaces
      "\\\\.\\COM1", "\\\\?\\C:\\flag", "//./pipe/x", "\\??\\C:\\flag", "\\\\.\\anything"};
  for (const char* name : devices) EXPECT_TRUE(IsDeviceName(name)) << name;
}

TEST(DeviceNamesTest, NamesThatOnlyLookLikeDevicesAreFiles) {
  const char* const files[] = {"NULL",      "nul1",          "COM00",      "COM10",
                               "LPT",       "COM",           "CONSOLE",    "xnul",
                               "nul\\flag", "C:\\nul\\flag", "RESCAN.NOW", "a.nul",
                               "COM\xB4",   "CONIN",         "",           "\\\\server\\nul\\x",
                               "C:",        "\\\\.",         "flag.con"};
  for (const char* name : files) EXPECT_FALSE(IsDeviceName(name)) << name;
}

}  // namespace
}  // namespace qort
