#include "app/ui/install.h"
#include "app/ui/startup.h"

namespace v860 {

void InstallDevice(ConsoleApp& app) { (void)app; }

}  // namespace v860
