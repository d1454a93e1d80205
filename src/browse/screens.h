// The list screens behind the main menu.
#pragma once

namespace browse {

void RunDirectoryBrowser();
void RunTagList();
void RunDeleteScreen();
void ConfirmDelete();

}  // namespace browse
