// The list screens behind the main menu.
#pragma once

#include <string>

namespace browse {

void RunDirectoryBrowser();
void RunTagList();
void RunDeleteScreen();
void ConfirmDelete();

// The directory of a file the browser chose, as AnimDir keeps it: "D:\ANIM"
// for D:\ANIM\DEMO.GL, the root "D:\" for D:\DEMO.GL, "" for a bare name.
std::string NewDir(const std::string& showFile);

}  // namespace browse
