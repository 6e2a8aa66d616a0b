// Private state of the archive browser plug-in object.
#pragma once

#include "IxorPlugin.h"

#include "brauvik/ArchiveDatabase.h"
#include "brauvik/BrowseTree.h"
#include "brauvik/ConnString.h"
#include "brauvik/QuvoBrowser.h"

#include <memory>
#include <string>
#include <vector>

namespace brauvik {

// Lists the areas, datasets and value columns of an Ovlen archive for item browsing (type 0), or
// the areas, groups and points of a folder of history files (type 1). The archive stays open
// from Connect until the object is destroyed; its areas and datasets are read once per Open.
class IxorBrauvikBrowser_Impl final : public IxorDataBrowser {
public:
    IxorBrauvikBrowser_Impl();
    ~IxorBrauvikBrowser_Impl() override;

    int GetName(char* buffer, int size) override;
    int Connect(const char* connectString) override;
    int Disconnect() override;
    int Reserved4(const char*, int) override { return 0; }
    int Reserved5(const char*, const char*, int) override { return 0; }
    int Open(const char* connectString, int mode) override;
    int Reserved7(const char*) override { return 0; }
    bool IsAvailable() override { return true; }
    int Reserved9(const char*, int) override { return 0; }
    int Browse(std::string path, std::vector<DataBrowserItem>* items) override;

private:
    OvlenBrowseGenerator tree_;
    std::string databasePath_;
    std::unique_ptr<CQuvoDataProvider> quvo_;
    CQUVOBrowser quvoBrowser_;
    std::unique_ptr<COvlenDatabase> worker_;  // made by Connect
    CConnString connect_;
};

}  // namespace brauvik
