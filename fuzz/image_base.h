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

// Whether a refused image left the project as Base() made it. The material and program
// tables are compared where Base() holds something, which a reset or a load of the tables
// changes; comparing all thousand records cost more than reading the image.
inline bool LeftAsBase(const Project& p) {
  const Project& base = Base();
  return p.fixtures == base.fixtures && p.MaterialAt(2, 5) == base.MaterialAt(2, 5) &&
         p.programs[9] == base.programs[9] && p.scenes == base.scenes &&
         p.wallPanelToVodScene == base.wallPanelToVodScene && p.settings == base.settings && p.items == base.items &&
         p.identity == base.identity && p.reservedOffsets == base.reservedOffsets;
}

}  // namespace v860::fuzz
