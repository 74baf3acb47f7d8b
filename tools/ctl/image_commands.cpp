// Project files: resave, export as JSON, import from JSON.
#include <memory>
#include <ostream>

#include "app/atomic_file.h"
#include "ctl.h"
#include "project/project_json.h"

namespace v860::ctl {

// Reads args[0] into the project model and writes it to args[1], so the output is whatever the
// writer produces for the loaded project.
int Resave(Context& ctx) {
  auto project = std::make_unique<Project>();
  if (!ReadImageFile(ctx, ctx.args[0], *project)) return kRefused;
  return WriteImageFile(ctx, ctx.args[1], *project) ? kSuccess : kRefused;
}

int Export(Context& ctx) {
  auto project = std::make_unique<Project>();
  if (!ReadImageFile(ctx, ctx.args[0], *project)) return kRefused;
  ctx.out << ProjectToJson(*project);
  // The flush makes a failed write of the JSON show in the stream state, which then turns into
  // kRefused.
  ctx.out.flush();
  return ctx.out ? kSuccess : kRefused;
}

int Import(Context& ctx) {
  const std::string& in = ctx.args[0];
  std::string text;
  if (!ReadWholeFile(in, text)) {
    ctx.err << "读取失败！文件无法打开：" << in << "\n";
    return kRefused;
  }
  auto project = std::make_unique<Project>();
  std::string error;
  // The output file is written only when the whole JSON was accepted, so a bad input leaves
  // args[1] untouched.
  if (!ProjectFromJson(text, *project, error)) {
    ctx.err << in << ": " << error << "\n";
    return kRefused;
  }
  return WriteImageFile(ctx, ctx.args[1], *project) ? kSuccess : kRefused;
}

}  // namespace v860::ctl
