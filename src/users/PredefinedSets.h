#pragma once

// The predefined machine sets the program ships: parameter packages ("*.ini") in the
// "defaults" folder of the resources, grouped by sub-folder. A first start copies them into
// the "defaults" folder of the parameter folder, where the first-start chooser and the
// import dialog offer them and where the operator may add or remove sets of their own.
//
// GUI thread (the start-up), before the main window exists.

#include <string>
#include <vector>

// Copies every "*.ini" file of the folder tree `from` (regular files only; links and hidden
// entries are passed over) to the same place under `to`, making the folders it needs. A
// file that already stands in `to` is kept as it is. Returns the number of files copied;
// one text (the file and the reason) is added to `problems` for each that could not be.
int InstallPredefinedSets(const std::string& from, const std::string& to, std::vector<std::string>& problems);
