// The live output, the DMX512 demo and the device test with their windows, kept for the life
// of the console; the material editor is attached to them at start-up.
#pragma once

#include <QObject>
#include <memory>

#include "device/device_test.h"
#include "device/dmx_demo.h"
#include "device/ui/device_test_window.h"
#include "device/ui/dmx_demo_window.h"
#include "materials/live_output.h"

namespace v860 {

class MainWindow;
struct ConsoleApp;

class LiveOutputOwner : public QObject {
 public:
  LiveOutputOwner(Console& console, MainWindow& mainWindow);
  ~LiveOutputOwner() override;

  LiveOutput live;
  DmxDemo demo;
  DeviceTest test;
  std::unique_ptr<DmxDemoWindow> demoWindow;
  std::unique_ptr<DeviceTestWindow> testWindow;
};

// Creates the owner and its windows; Connect installs their scheduler work and reply
// handlers, what the windows show of them, the window-switch hook and the 设备 menu's
// "测试窗口".
void CreateLiveOutput(ConsoleApp& app);
void ConnectLiveOutput(ConsoleApp& app);
LiveOutputOwner* FindLiveOutput(const ConsoleApp& app);

}  // namespace v860
