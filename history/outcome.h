#pragma once
// What a step of one of the two long operations (the reading, the conversion)
// came to, with what the status bar's two panels show for it. Every step returns
// one; the operation goes on while its steps are done and returns the first that
// is not, after showing its panels.

#include <optional>
#include <utility>

#include "history/form_state.h"
#include "text/text_files.h"

namespace history {

class [[nodiscard]] Outcome {
 public:
  enum class Kind {
    Done,     // the step did its work (for the last step: the operation ended normally)
    Refused,  // the operation ends before it changed anything it writes
    Stopped,  // the operation ends part-way (ESC among the reasons)
    Failed,   // an output could not be written; the error goes to the error display
  };

  static Outcome Done() { return Outcome(Kind::Done); }
  static Outcome Refused() { return Outcome(Kind::Refused); }
  static Outcome Stopped() { return Outcome(Kind::Stopped); }
  static Outcome Failed(text::FileError error) {
    Outcome outcome(Kind::Failed);
    outcome.error_ = std::move(error);
    return outcome;
  }
  // The texts the panels show; a panel given none keeps its text.
  Outcome&& Panel0(Text text) && {
    panel0_ = std::move(text);
    return std::move(*this);
  }
  Outcome&& Panel1(Text text) && {
    panel1_ = std::move(text);
    return std::move(*this);
  }

  Kind kind() const { return kind_; }
  bool done() const { return kind_ == Kind::Done; }
  const std::optional<Text>& panel0() const { return panel0_; }
  const std::optional<Text>& panel1() const { return panel1_; }
  const text::FileError& error() const { return *error_; }  // Failed only

  // Shows the panels' texts, panel 0 first.
  void ShowPanels(FormPort& port) const {
    if (panel0_) port.SetPanel(0, *panel0_);
    if (panel1_) port.SetPanel(1, *panel1_);
  }

 private:
  explicit Outcome(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::optional<Text> panel0_;
  std::optional<Text> panel1_;
  std::optional<text::FileError> error_;
};

}  // namespace history
