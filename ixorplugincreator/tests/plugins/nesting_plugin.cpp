// Test plug-in whose objects hold an object of another plug-in, made through the creator from
// inside CreateObject, the way a plug-in built on another plug-in would.
#include <new>

#include "IxorPlugin.h"
#include "ixorplugincreator/IxorPluginCreator.h"

namespace {

constexpr char kInnerLibrary[] = "ixortest_counting.dll";

class NestingPlugin final : public IxorPlugin {
public:
    explicit NestingPlugin(IxorPlugin* inner) : inner_(inner) {}
    ~NestingPlugin() override { IxorPluginCreator::DestroyObject(kInnerLibrary, inner_); }

    NestingPlugin(const NestingPlugin&) = delete;
    NestingPlugin& operator=(const NestingPlugin&) = delete;

    int GetName(char* buffer, int size) override { return inner_->GetName(buffer, size); }

private:
    IxorPlugin* inner_;  // owned; made and destroyed through the creator
};

}  // namespace

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    *object = nullptr;
    IxorPlugin* inner = nullptr;
    if (IxorPluginCreator::CreateObject(kInnerLibrary, &inner) != 0) return IXOR_CREATE_FAILED;
    *object = new (std::nothrow) NestingPlugin(inner);
    if (*object == nullptr) {
        IxorPluginCreator::DestroyObject(kInnerLibrary, inner);
        return IXOR_CREATE_FAILED;
    }
    return 0;
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    delete object;
    return 0;
}
