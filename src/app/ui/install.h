// How each subsystem puts its windows into the console, in two phases; StartConsole runs
// every Create before any Connect.
//
//   CreateX   builds the subsystem's windows and objects into app.owned, hidden, and nothing
//             else.
//   ConnectX  wires menu entries, console hooks, reply handlers, scheduler work and other
//             windows. A window it needs is taken with Require<T>(app, name), which stops
//             start-up naming a missing one instead of leaving a feature silently dead.
//
// Hooks between windows carry their data (Console::openProgramEditor(program, description)):
// no subsystem wraps another's hook, so no behaviour depends on the order of the Connects.
// That order only keeps the order of work within one scheduler tier and of menu entries.
#pragma once

namespace v860 {

struct ConsoleApp;

void ConnectProjectFiles(ConsoleApp& app);  // src/project/ui: file menus, automatic backup
void CreateLink(ConsoleApp& app);           // src/link/ui
void ConnectLink(ConsoleApp& app);
void CreateDevice(ConsoleApp& app);  // src/device/ui: transfer, upgrade, live output, demo, test
void ConnectDevice(ConsoleApp& app);
void CreateFixtures(ConsoleApp& app);  // src/fixtures/ui
void ConnectFixtures(ConsoleApp& app);
void CreateScenes(ConsoleApp& app);  // src/scenes/ui
void ConnectScenes(ConsoleApp& app);
void CreateSettings(ConsoleApp& app);  // src/settings/ui
void ConnectSettings(ConsoleApp& app);
void CreateMaterials(ConsoleApp& app);  // src/materials/ui: material editor, quick call
void ConnectMaterials(ConsoleApp& app);
void CreatePrograms(ConsoleApp& app);  // src/programs/ui
void ConnectPrograms(ConsoleApp& app);
void CreateMaterialLibrary(ConsoleApp& app);  // src/ipc/ui: the message receiver
void ConnectMaterialLibrary(ConsoleApp& app);
void CreateDoorPlate(ConsoleApp& app);  // src/doorplate/ui
void ConnectDoorPlate(ConsoleApp& app);
void CreateOlaOutput(ConsoleApp& app);  // src/ola/ui: the DMX输出(OLA) entry of 设备
void ConnectOlaOutput(ConsoleApp& app);
// Windows no other window uses: created and wired in one step.
void ConnectRoomPreview(ConsoleApp& app);  // src/preview/ui: 房间预览
void ConnectHistory(ConsoleApp& app);  // src/history/ui: the 编辑 menu and the undo keys

}  // namespace v860
