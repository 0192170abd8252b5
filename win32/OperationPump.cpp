#include "OperationPump.h"

#include <utility>

namespace win32 {

namespace {
// The fiber running now; the thread is one. (GCC's bounds check misreads the
// header's read of the thread's own block.)
void* CurrentFiber() {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
  return GetCurrentFiber();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}
}  // namespace

OperationPump::OperationPump(std::function<void()> turn) : turn_(std::move(turn)) {}

// A pump fiber that is not running is suspended at its switch back and holds
// nothing that needs destroying.
OperationPump::~OperationPump() {
  if (pump_ && !InTurn()) DeleteFiber(pump_);
}

bool OperationPump::InTurn() const { return pump_ && running_ == pump_; }

void OperationPump::SwitchTo(void* fiber) {
  running_ = fiber;
  SwitchToFiber(fiber);
}

bool OperationPump::MakeFibers() {
  operation_ = IsThreadAFiber() ? CurrentFiber() : ConvertThreadToFiber(nullptr);
  if (!operation_) return false;
  if (!pump_) pump_ = CreateFiber(0, &OperationPump::PumpMain, this);
  return pump_ != nullptr;
}

void WINAPI OperationPump::PumpMain(void* self) {
  auto& pump = *static_cast<OperationPump*>(self);
  for (;;) {
    try {
      pump.turn_();
    } catch (...) {
      pump.error_ = std::current_exception();  // no exception may leave the fiber
    }
    pump.SwitchTo(pump.operation_);
  }
}

void OperationPump::Turn() {
  if (InTurn()) {
    turn_();
    return;
  }
  if (waiting_) {
    SwitchTo(pump_);  // the waiting handler looks whether the operation has ended
    return;
  }
  if (!MakeFibers()) {
    turn_();
    return;
  }
  SwitchTo(pump_);
  if (std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
}

void OperationPump::OperationBegins() { ++operations_; }

void OperationPump::OperationEnds() {
  if (operations_ > 0) --operations_;
  if (waiting_ && operations_ == 0 && !InTurn()) SwitchTo(pump_);
}

void OperationPump::WaitForOperationEnd() {
  if (!InTurn() || operations_ == 0) return;
  waiting_ = true;
  while (operations_ > 0) SwitchTo(operation_);
  waiting_ = false;
}

}  // namespace win32
