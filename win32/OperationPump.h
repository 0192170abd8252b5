#pragma once
// The event loop's turns during a long operation, on a fiber of their own.
//
// The operations run on the window's thread and turn the event loop now and then
// (FormView::ProcessPendingEvents). Each turn runs on a second fiber of that
// thread, so that a message handled in a turn can let the operation run on before
// the handler returns: the end of the session, after which Windows may end the
// process at any moment, waits so for the operation to reach its stop. While a
// handler waits, the operation's turns return at once and handle nothing.
//
// The operation's frame is told to the pump (OperationBegins, OperationEnds); the
// wait ends when the last frame has ended. One object per window, used on the
// window's thread only. The thread is made a fiber at the first turn and stays one.

#include "platform/windows_api.h"

#include <exception>
#include <functional>

namespace win32 {

class OperationPump {
 public:
  // `turn` handles the messages waiting; an error it throws comes out of the
  // operation's Turn() once the operation runs again.
  explicit OperationPump(std::function<void()> turn);
  ~OperationPump();
  OperationPump(const OperationPump&) = delete;
  OperationPump& operator=(const OperationPump&) = delete;

  // One turn of the event loop, asked for by the operation. Inside a turn it runs
  // there and then; where no fiber can be made, on the caller's stack.
  void Turn();

  void OperationBegins();
  // The operation's frame has ended: a handler waiting for it returns before this does.
  void OperationEnds();

  // Called by a handler inside a turn: the operation runs on until its frame has
  // ended, then this returns. Outside a turn, or with no operation running, it
  // returns at once.
  void WaitForOperationEnd();

 private:
  static void WINAPI PumpMain(void* self);
  bool InTurn() const;
  void SwitchTo(void* fiber);
  bool MakeFibers();

  std::function<void()> turn_;
  void* operation_ = nullptr;  // the fiber the operation runs on, where each turn returns
  void* pump_ = nullptr;       // the fiber the turns run on
  void* running_ = nullptr;    // which of the two runs now: set by whoever switches to it
  int operations_ = 0;         // frames begun and not ended
  bool waiting_ = false;       // a handler inside a turn waits for the operation's end
  std::exception_ptr error_;   // thrown by the last turn
};

}  // namespace win32
