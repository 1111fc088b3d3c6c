// The opcode handles the processor page hands to the form section update: a start handle with
// the start label and a few TEXT statements, and (optionally) an end handle with the end label.
// Released when the object goes.
#pragma once

#include "Cpu/Dxe/Zorvane/Include/ZorvanePageIdentity.h"
#include "Cpu/Dxe/Zorvane/ProcessorPageSection.h"
#include "Library/UefiHiiLib/HiiLib.h"

namespace zorvane::fuzz {

class PageSection {
 public:
  // `first_prompt` is the string id of the first statement; the next ones count up.
  explicit PageSection(bool with_end_label, EFI_STRING_ID first_prompt = 8)
      : start_(NewOpCodeBuffer()), end_(with_end_label ? NewOpCodeBuffer() : nullptr) {
    AppendLabel(start_, LABEL_PROCESSOR_START);
    AppendTextOpCode(start_, first_prompt, 0, 0);
    AppendTextOpCode(start_, static_cast<EFI_STRING_ID>(first_prompt + 1), 0, 0);
    if (end_ != nullptr) {
      AppendLabel(end_, LABEL_PROCESSOR_END);
    }
  }
  ~PageSection() {
    FreeOpCodeBuffer(start_);
    if (end_ != nullptr) {
      FreeOpCodeBuffer(end_);
    }
  }
  PageSection(const PageSection&) = delete;
  PageSection& operator=(const PageSection&) = delete;

  [[nodiscard]] OpCodeHandle Start() const { return start_; }
  [[nodiscard]] OpCodeHandle End() const { return end_; }

 private:
  OpCodeHandle start_;
  OpCodeHandle end_;
};

}  // namespace zorvane::fuzz
