// The DMX512 demo: plays the selected material step by step on the lights, one tick of
// the 110 ms tier at a time, while the active editor code is 2.
#pragma once

#include <functional>
#include <string>

#include "app/console.h"
#include "materials/live_output.h"
#include "programs/program_demo.h"  // FadedLevel: the demos fade alike

namespace v860 {

class DmxDemo {
 public:
  explicit DmxDemo(Console& console) : console_(console) {}
  DmxDemo(const DmxDemo&) = delete;
  DmxDemo& operator=(const DmxDemo&) = delete;

  // Adds the demo tick to the 110 ms tier.
  void Install();

  // Once the demo window is shown: step 1, tick 1, active editor code 2.
  void Start();
  // One tick of the 110 ms tier: the step's frame sent, the texts made; nothing unless the
  // active editor code is 2.
  void Advance();
  // 跳下一步: the next tick moves to the next step.
  void SkipToNextStep() { tick_ = 3000; }
  // 停止: live output of the editor again (code 1).
  void Stop();
  bool Running() const { return console_.activeEditor == ActiveEditor::kDmxDemo; }

  int Step() const { return step_; }
  int Tick() const { return tick_; }
  // Text第几步, Text时间, Text数值 after the last tick.
  const std::string& StepText() const { return stepText_; }
  const std::string& TimeText() const { return timeText_; }
  const std::string& ValuesText() const { return valuesText_; }
  const LiveFrame& Frame() const { return frame_; }

  // The window shows the texts after each tick.
  std::function<void()> onTick;

 private:
  Console& console_;
  int step_ = 1;
  int tick_ = 1;
  std::string stepText_, timeText_, valuesText_;
  LiveFrame frame_{};
};

}  // namespace v860
