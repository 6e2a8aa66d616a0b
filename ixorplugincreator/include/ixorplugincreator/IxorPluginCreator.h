// Loads plug-in libraries by file name and makes and destroys plug-in objects through their exports.
#pragma once

#include <cstddef>
#include <string>

#include "IxorPlugin.h"

// Result codes of the creator beside 0 and the plug-in's own results.
inline constexpr int IXOR_NOT_REGISTERED = 2;   // DestroyObject: the file name never loaded
inline constexpr int IXOR_LOAD_FAILED = 3;      // the library could not be loaded
inline constexpr int IXOR_EXPORTS_MISSING = 4;  // CreateObject or DestroyObject is not exported (or no out pointer)

// Any thread may call. One process-wide lock serialises every create and destroy, including the
// plug-in's own export; libraries are loaded once per file name and never unloaded.
class IxorPluginCreator {
public:
    // Library file names are bare names such as "ixorbrauvik_history.dll"; a ".dll" ending
    // (any letter case) loads the ".so" of the same name from the plug-in folder. Registry keys
    // are the names as given, compared case-sensitively.
    //
    // *object is null unless the result is 0. Result: IXOR_LOAD_FAILED, IXOR_EXPORTS_MISSING,
    // or the library's own CreateObject result.
    static int CreateObject(const char* fileName, IxorPlugin** object);

    // IXOR_NOT_REGISTERED when no library was registered under fileName (the object is not
    // touched); otherwise the library's own DestroyObject result.
    static int DestroyObject(const char* fileName, IxorPlugin* object);
};

namespace ixorplugincreator {

// The folder plug-in libraries load from: the program folder unless set. Tests point it at
// their own plug-ins; set it before the first load, since loaded libraries stay registered.
void SetPluginFolder(std::string folder);
std::string PluginFolder();

// The path a file name loads from: plug-in folder + name with ".dll" replaced by ".so".
// Empty for names that cannot be loaded (empty, or holding a "/").
std::string PluginPath(const std::string& fileName);

// Why a library of the program could not be loaded, for the user: which file, the folder it was
// looked for in, and what went wrong. A plug-in that loads a library of its own notes its problem
// here too, so the message the user reads names the library that is really missing.
struct LoadProblem {
    enum Kind {
        NONE = 0,         // nothing failed
        MISSING = 1,      // no such file in the folder
        NOT_LOADABLE = 2, // the file is there but the loader refused it (detail: the loader's words)
        NOT_PLUGIN = 3,   // loaded, but without the exports it needs (detail: their names)
    };
    Kind kind = NONE;
    std::string file;    // the file name looked for ("duskelcapi.so")
    std::string folder;  // where it was looked for
    std::string detail;
};

// The load problem noted last on the calling thread since ClearLoadProblem; kind NONE when
// there was none. A failed CreateObject notes why the library could not be loaded.
LoadProblem LastLoadProblem();
void ClearLoadProblem();
void NoteLoadProblem(LoadProblem problem);
// Notes the problem of loading `path` (a file in a folder) with dlopen: MISSING when there is no
// such file, else NOT_LOADABLE with `loaderError` (dlerror's text) as the detail.
void NoteLoadFailure(const std::string& path, const char* loaderError);

// Diagnostics: how many libraries the creator has loaded and how many file names it has
// registered since the process started.
std::size_t LoadedLibraryCount();
std::size_t RegisteredLibraryCount();

}  // namespace ixorplugincreator
