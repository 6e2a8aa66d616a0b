// The item browser's driver interface and its implementation over the data sources' browser plug-ins.
#pragma once

#include <string>
#include <vector>

class IxorPlugin;
class IxorDataBrowser;
namespace ReportTessel {
struct VeskReportDef;
}

namespace VeskWizard {

// One entry of a browse result.
struct DriverItem {
    std::string path;  // full path as the plug-in gives it; handed back to Browse to open the item
    std::string name;  // the text shown
    int kind = 0;      // 0 a data item (leaf); any other value a level that can be opened
};

// What the item browser walks: a named source, opened, browsed level by level and closed.
class CAbstractDriver {
public:
    virtual ~CAbstractDriver() = default;
    // Prepares the source of that name; 0 on success.
    virtual int Open(const std::string& name) = 0;
    // Releases whatever Open prepared; 0.
    virtual int Close() = 0;
    // Appends the items below `path` ("" the top level); 0 on success, else the failure's code
    // (nothing appended).
    virtual int Browse(const std::string& path, std::vector<DriverItem>* items) = 0;
};

// Browser plug-in file of a data source type: its kind's (DataSourceKinds.h), empty (cannot load)
// for a type no kind has.
std::string BrowserPluginFile(int sourceType);
// "T=<type>;P=<path>;" with the type the kind's plug-ins are told
std::string BrowserConnectString(int sourceType, const std::string& path);

// Browses the survey's data sources "DS1" and "DS2" through their browser plug-ins. It reads the
// data sources from the survey definition when it opens them, so it sees what the data source
// page last stored.
class DataSourceBrowser : public CAbstractDriver {
public:
    // `survey` is not owned and must outlive the driver; null means the program's survey data.
    explicit DataSourceBrowser(const ReportTessel::VeskReportDef* survey = nullptr);
    ~DataSourceBrowser() override;
    DataSourceBrowser(const DataSourceBrowser&) = delete;
    DataSourceBrowser& operator=(const DataSourceBrowser&) = delete;

    // "DS1" or "DS2" in any case: 6 when the plug-in cannot be made, 7 when it refuses the
    // connect string (the slot stays empty after either). Any other name opens nothing: 0.
    int Open(const std::string& name) override;
    int Close() override;
    // The DS1 source when open, else DS2; 7 with neither.
    int Browse(const std::string& path, std::vector<DriverItem>* items) override;
    // The survey definition whose data sources it opens.
    const ReportTessel::VeskReportDef* Survey() const;

    static int CreatePlugin(const std::string& file, IxorPlugin** out);
    static int DestroyPlugin(const std::string& file, IxorPlugin* plugin);

private:
    struct Slot {
        IxorDataBrowser* plugin = nullptr;
        IxorPlugin* object = nullptr;
        std::string file;  // the file it came from, for its destruction
    };
    void Release(Slot& slot);

    const ReportTessel::VeskReportDef* survey_;
    Slot slots_[2];
};

}  // namespace VeskWizard
