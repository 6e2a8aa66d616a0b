// Folders of the system: the program folder, the data folder and the user's config folder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The folder of the running executable (no trailing "/"); empty when it cannot be determined.
std::string ProgramFolder();

// The folder of the shared object that contains `address` (dladdr); empty when unknown.
std::string ModuleFolder(const void* address);

// The data folder: $VESK_DATA_DIR, else $XDG_DATA_HOME/Brauvik/Vesk, else
// $HOME/.local/share/Brauvik/Vesk. Empty when none of them can be determined (no HOME), in
// which case callers fall back to the program folder. The folder is not created here.
std::string DataFolder();

// The common application-data folder of the machine: $XDG_DATA_HOME, else $HOME/.local/share;
// empty when neither can be determined. Other products' folders ("Brauvik/Ovlen") lie below it.
std::string CommonAppDataFolder();

// The user's configuration folder: $XDG_CONFIG_HOME/Brauvik, else $HOME/.config/Brauvik.
std::string ConfigFolder();

// Joins two path pieces with exactly one "/" between them; an empty piece adds nothing.
std::string JoinPath(std::string_view a, std::string_view b);

// A file name made from outside data, safe to put in a folder: path separators, control
// characters and characters Windows refused become "_", and "." or ".." become "_".
std::string CleanFileName(std::string_view name);

}  // namespace platform
