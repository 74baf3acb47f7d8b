// The project the image targets read into: a little of everything, so that a refused image
// that touched the project shows.
#pragma once

#include <memory>

#include "project/project.h"

namespace v860::fuzz {

inline const Project& Base() {
  static const auto base = [] {
    auto p = std::make_unique<Project>();
    p->identity.parameterPassword = "0061";
    p->identity.otherPassword = "0062";
    p->fixtures[2].name = u"base";
    p->fixtures[2].channelCount = 3;
    p->fixtures[2].unitCount = 2;
    p->MaterialAt(2, 5).stepCount = 2;
    p->MaterialAt(2, 5).SetValue(2, 2, 3, 7);
    p->programs[9].stepCount = 1;
    p->programs[9].bassStep = 1;
    p->scenes[4].micEffect = 3;
    p->items[200] = 5;
    p->reservedOffsets[2] = 8;
    return p;
  }();
  return *base;
}

}  // namespace v860::fuzz
