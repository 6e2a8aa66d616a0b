// pathconf of the test binary: the name limit a SaidNameMax names, the C library's answer otherwise.
#include "platform/said_name_max.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>

namespace {

std::string saidFolder;
long saidNameMax = 0;

std::string WithoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

namespace platform {

SaidNameMax::SaidNameMax(std::string folder, long nameMax)
{
    saidFolder = WithoutTrailingSlashes(std::move(folder));
    saidNameMax = nameMax;
}

SaidNameMax::~SaidNameMax() { saidFolder.clear(); }

}  // namespace platform

extern "C" long pathconf(const char* path, int name) noexcept
{
    if (name == _PC_NAME_MAX && !saidFolder.empty() && WithoutTrailingSlashes(path) == saidFolder) return saidNameMax;
    using Real = long (*)(const char*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pathconf"));
    return real(path, name);
}
