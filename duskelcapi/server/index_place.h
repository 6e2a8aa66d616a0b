// Where the index of a history folder lies when it cannot lie beside the files: a folder this
// user may only read (a share, a copy with read rights only), or one whose lock file is something
// else than a plain file. The recording is read all the same; only its index is kept elsewhere.
#pragma once

#include <optional>
#include <string>

namespace duskel::server {

// The user's folder for the indexes of such history folders: "Brauvik/Vesk/history-index" in
// $XDG_CACHE_HOME, else in $HOME/.cache, else in the home folder the user database gives. Empty
// when none can be determined. Not created here.
std::string IndexCacheRoot();

// The folder in `root` that keeps the index of `historyFolder` (made when missing, mode 0700): one
// per history folder, named by a hash of its absolute path, with a file "folder" inside naming
// the path, so that two folders never share an index even when their hashes meet. nullopt when
// no such folder can be made or used.
std::optional<std::string> CachedIndexFolder(const std::string& root, const std::string& historyFolder);

// A folder of this process alone for an index kept while one history folder is read, when the
// user has no cache folder to keep it in: made in the temporary folder (mode 0700), to be removed
// with RemovePrivateIndexFolder when the history folder is left. nullopt when it cannot be made.
std::optional<std::string> MakePrivateIndexFolder();
void RemovePrivateIndexFolder(const std::string& folder);

}  // namespace duskel::server
