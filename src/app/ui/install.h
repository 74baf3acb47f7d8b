// Each subsystem installs its windows, menu handlers and scheduler work into the console.
// Called once at start-up, in this order (the device windows use the link windows).
#pragma once

namespace v860 {

struct ConsoleApp;

void InstallProjectFiles(ConsoleApp& app);  // src/project/ui
void InstallLink(ConsoleApp& app);          // src/link/ui
void InstallDevice(ConsoleApp& app);        // src/device/ui
void InstallOlaOutput(ConsoleApp& app);     // src/ola/ui (after the device menu entries)
void InstallFixtures(ConsoleApp& app);      // src/fixtures/ui
void InstallScenes(ConsoleApp& app);        // src/scenes/ui
void InstallSettings(ConsoleApp& app);      // src/settings/ui (after the scene window)
void InstallMaterialLibrary(ConsoleApp& app);  // src/ipc/ui
void InstallDoorPlate(ConsoleApp& app);        // src/doorplate/ui
void InstallMaterials(ConsoleApp& app);     // src/materials/ui
void InstallPrograms(ConsoleApp& app);      // src/programs/ui
void InstallRoomPreview(ConsoleApp& app);  // src/preview/ui
void InstallHistory(ConsoleApp& app);       // src/history/ui (after every editor window)

}  // namespace v860
