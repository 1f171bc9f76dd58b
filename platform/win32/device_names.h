// Names that Windows takes for a device rather than a file, wherever they stand in a path.
#ifndef QORT_PLATFORM_WIN32_DEVICE_NAMES_H_
#define QORT_PLATFORM_WIN32_DEVICE_NAMES_H_

#include <string_view>

namespace qort {

// Whether `path` names a device: a path in the device namespaces ("\\.\", "\\?\", "\??\",
// with either slash), or a last component that is a reserved device name (CON, PRN, AUX,
// NUL, COM1-COM9, LPT1-LPT9, the superscript-digit forms COM¹ COM² COM³ LPT¹ LPT² LPT³,
// CONIN$, CONOUT$) in any letter case, with any extension or stream after it and any
// trailing blanks and dots, in any directory or on any drive. Windows opens such a name as
// the device even when asked to create a new file.
bool IsDeviceName(std::string_view path);

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_DEVICE_NAMES_H_
