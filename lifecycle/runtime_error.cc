#include "lifecycle/runtime_error.h"

#include "lifecycle/termination.h"
#include "services/file_variable.h"

namespace qort {
namespace {

constexpr std::int32_t kOutOfMemoryErrorNumber = 203;
constexpr std::int32_t kInvalidPointerErrorNumber = 204;

}  // namespace

void RaiseRuntimeError(FailureKind kind, CodeAddress errorAddress) {
  std::int32_t number = IoResult;  // stays pending
  if (kind == FailureKind::kOutOfMemory) number = kOutOfMemoryErrorNumber;
  if (kind == FailureKind::kInvalidPointer) number = kInvalidPointerErrorNumber;
  FinishProcess(number, errorAddress);
}

}  // namespace qort
