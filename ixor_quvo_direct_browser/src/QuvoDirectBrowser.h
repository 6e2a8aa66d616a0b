// State of the browser stand-in for folders of history files.
#pragma once

#include "ConnectString.h"
#include "DuskelcapiManager.h"
#include "IxorPlugin.h"

#include <string>
#include <vector>

// Lists the instruments of a history folder, the groups of an instrument and the points of a
// group, under names the direct history plug-in reads back as tag components ("Furnace 2(3)",
// "Group(1)", "TC 4(12)"). Shares the folder handle of the manager with every other object on
// the same folder of this library. One caller thread at a time.
class QuvoDirectBrowser final : public IxorDataBrowser, public IxorWaitNotice {
public:
    explicit QuvoDirectBrowser(QuvoDirect::CDuskelcapiManager& manager = QuvoDirect::CDuskelcapiManager::GetInstance());
    ~QuvoDirectBrowser() override;
    QuvoDirectBrowser(const QuvoDirectBrowser&) = delete;
    QuvoDirectBrowser& operator=(const QuvoDirectBrowser&) = delete;

    int GetName(char* buffer, int size) override;
    int Connect(const char* connectString) override;
    int Disconnect() override;
    int Reserved4(const char* text, int value) override;
    int Reserved5(const char* text, const char* other, int value) override;
    int Open(const char* path, int mode) override;
    int Reserved7(const char* text) override;
    bool IsAvailable() override;
    int Reserved9(const char* text, int value) override;
    int Browse(std::string path, std::vector<DataBrowserItem>* items) override;
    void SetWaitNotice(IxorWaitNoticeFn notice, void* context) override;

private:
    int ListInstruments(std::vector<DataBrowserItem>& out);
    int ListGroups(const std::string& instrument, std::vector<DataBrowserItem>& out);
    int ListPoints(const std::string& instrument, const std::string& group, std::vector<DataBrowserItem>& out);
    bool SelectInstrument(const std::string& component);
    std::vector<unsigned char> GroupNumbers();
    const QuvoDirect::CDuskelcapiWrapper& Api() const;

    QuvoDirect::CDuskelcapiManager& manager_;
    void* handle_ = nullptr;  // one use of the folder's handle; null while not open
    QuvoDirect::WaitNotice notice_;  // whom the waits of the requests are told to
};
