// The data-source driver of the item browser: loads the browser plug-in of a data source's kind.
#include "VeskWizard/DataSourceBrowser.h"

#include <strings.h>

#include "Fetchwell/Fetchwell.h"
#include "IxorPlugin.h"
#include "VeskCore/SurveyData.h"
#include "VeskWizard/DataSourceKinds.h"
#include "ixorplugincreator/IxorPluginCreator.h"

namespace VeskWizard {

// Finds the browser plug-in for a data source's kind, connects it to the source's path and lists
// the items it offers. Open loads and connects the plug-in and keeps it in the slot of "DS1" or
// "DS2"; Browse needs a filled slot, and Close, which the destructor also runs, disconnects and
// destroys what the slots hold. Open answers 6 when no usable plug-in could be made and 7 when it
// did not connect.
std::string BrowserPluginFile(int sourceType)
{
    const std::optional<DataSourceKind> kind = FindDataSourceKind(sourceType);
    return kind ? kind->browserPlugin : std::string();
}

std::string BrowserConnectString(int sourceType, const std::string& path)
{
    const std::optional<DataSourceKind> kind = FindDataSourceKind(sourceType);
    // An unknown kind passes its own number on as the plug-in type.
    return IxorConnectString(kind ? kind->pluginType : sourceType, path);
}

DataSourceBrowser::DataSourceBrowser(const ReportTessel::VeskReportDef* survey) : survey_(survey) {}

DataSourceBrowser::~DataSourceBrowser() { Close(); }

const ReportTessel::VeskReportDef* DataSourceBrowser::Survey() const
{
    return survey_ != nullptr ? survey_ : CSurveyData::GetInstance();
}

int DataSourceBrowser::CreatePlugin(const std::string& file, IxorPlugin** out)
{
    return IxorPluginCreator::CreateObject(file.c_str(), out);
}

int DataSourceBrowser::DestroyPlugin(const std::string& file, IxorPlugin* plugin)
{
    return IxorPluginCreator::DestroyObject(file.c_str(), plugin);
}

int DataSourceBrowser::Open(const std::string& name)
{
    int index = -1;
    if (strcasecmp(name.c_str(), "DS1") == 0) index = 0;
    if (strcasecmp(name.c_str(), "DS2") == 0) index = 1;
    // Any other name is left alone: 0 is returned and no slot is touched.
    if (index < 0) return 0;

    const auto& source = index == 0 ? Survey()->DataSource1 : Survey()->DataSource2;
    Slot& slot = slots_[index];
    const std::string file = BrowserPluginFile(source.SourceType);
    IxorPlugin* object = nullptr;
    if (file.empty() || CreatePlugin(file, &object) != 0 || object == nullptr) {
        slot = {};
        return 6;
    }
    auto* browser = dynamic_cast<IxorDataBrowser*>(object);
    if (browser == nullptr) {
        DestroyPlugin(file, object);
        slot = {};
        return 6;
    }
    int connected = 7;
    try {
        // Handed for the Connect alone: the object may be destroyed right after it.
        const Fetchwell::WaitNoticeHanded told(object);
        connected = browser->Connect(BrowserConnectString(source.SourceType, source.CustomArchive).c_str());
    } catch (...) {
        // A plug-in that throws counts as one that refused the connection.
        connected = 7;
    }
    if (connected != 0) {
        DestroyPlugin(file, object);
        slot = {};
        return 7;
    }
    // Both pointers are kept: calls go through the browser interface, while DestroyPlugin takes
    // the created object and the file name it came from.
    slot = {browser, object, file};
    return 0;
}

void DataSourceBrowser::Release(Slot& slot)
{
    if (slot.object == nullptr) return;
    try {
        slot.plugin->Disconnect();
    } catch (...) {
        // The plug-in goes in any case.
    }
    DestroyPlugin(slot.file, slot.object);
    // An emptied slot makes a second Close do nothing.
    slot = {};
}

int DataSourceBrowser::Close()
{
    for (Slot& slot : slots_) Release(slot);
    return 0;
}

int DataSourceBrowser::Browse(const std::string& path, std::vector<DriverItem>* items)
{
    // With both sources open, the first one is browsed.
    IxorDataBrowser* plugin = slots_[0].plugin != nullptr ? slots_[0].plugin : slots_[1].plugin;
    if (plugin == nullptr || items == nullptr) return 7;
    std::vector<IxorBrowseItem> found;
    const Fetchwell::WaitNoticeHanded told(plugin);
    // A level that could not be listed is no level without items: the caller is to say so.
    if (const int result = plugin->Browse(path, &found); result != 0) return result;
    // Items are appended, so what the caller's list already holds stays; a failed listing adds
    // nothing.
    for (const IxorBrowseItem& item : found) items->push_back({item.Path, item.Name, item.Kind});
    return 0;
}

}  // namespace VeskWizard
