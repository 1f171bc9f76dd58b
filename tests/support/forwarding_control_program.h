// A control program that hands every call to another one, for a test program that changes
// what one call does and keeps the rest as the real system has them.
#ifndef QORT_TESTS_SUPPORT_FORWARDING_CONTROL_PROGRAM_H_
#define QORT_TESTS_SUPPORT_FORWARDING_CONTROL_PROGRAM_H_

#include "platform/doscalls.h"

namespace qort {

class ForwardingControlProgram : public ControlProgram {
 public:
  explicit ForwardingControlProgram(ControlProgram& real) : real_(real) {}

#define QORT_FORWARD_TO_REAL(result, name, parameters, arguments) \
  result name parameters override {                               \
    return real_.name arguments;                                  \
  }
  QORT_CONTROL_PROGRAM_CALLS(QORT_FORWARD_TO_REAL)
#undef QORT_FORWARD_TO_REAL
  [[noreturn]] void DosExit(std::uint32_t action, std::uint32_t code) override {
    real_.DosExit(action, code);
    __builtin_unreachable();  // the real one ends the process or throws
  }
  bool ArgumentsHandedOverSplit() override {
    return real_.ArgumentsHandedOverSplit();
  }
  bool QueryPassedArgument(std::uint32_t index, std::string_view* argument) override {
    return real_.QueryPassedArgument(index, argument);
  }

 protected:
  ControlProgram& real_;
};

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_FORWARDING_CONTROL_PROGRAM_H_
