// Where tests that load duskelcapi.so and the plug-ins find them: the build's program folder, as
// the program finds both beside itself (the test binaries live elsewhere).
#pragma once

#include <string>

#include "DuskelcapiWrapper.h"
#include "ixorplugincreator/IxorPluginCreator.h"

namespace quvotest {

// Points the history library's loader and the plug-in loader at `folder`. Returns true, so a test
// file can run it as the initialiser of a static flag its tests assert on.
inline bool UseProgramFolder(const std::string& folder)
{
    QuvoDirect::CDuskelcapiWrapper::SetLibraryFolder(folder);
    ixorplugincreator::SetPluginFolder(folder);
    return true;
}

}  // namespace quvotest
