#pragma once
// Fills the application object's UI hook table with what this framework has built so far: the UI
// log's bridge, the UI manager's creation and its type test. Done when the library loads;
// callable again (it only sets the same hooks).
namespace OrvaneClientUI {
void InstallFrameworkHooks();
}
