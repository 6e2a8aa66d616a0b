// History-file access as the archive plug-ins see it in history-file mode (source type 1).
#include "brauvik/QuvoProvider.h"

namespace brauvik {
namespace {

constexpr int kNotAvailable = 101;
constexpr int kNoConnection = 2300;

// Answers as a PC without the history-file SQL layer: no folder opens.
class UnavailableQuvoProvider final : public CQuvoDataProvider {
public:
    int Attach(const std::string& folder) override
    {
        folder_ = folder;
        return 0;
    }
    bool CanOpen(const std::string&) override { return false; }
    int ReadValues(TagReadRequest&) override { return kNotAvailable; }
    int RunQuery(const std::string&, const std::vector<QueryParam>&, TagReadRequest&) override { return kNotAvailable; }
    int RunTextQuery(const std::string&, const std::vector<QueryParam>&, std::vector<std::string>*) override
    {
        return kNoConnection;
    }
    int SplitAreaGroup(const std::string&, std::string&, std::string&) override { return 3; }
    int ListAreas(std::vector<std::string>*) override { return kNotAvailable; }
    int GetBatches(const std::string&, const std::string&, std::vector<QuvoBatchInfo>*) override { return kNotAvailable; }
    int GetGroupAvailability(const std::string&, const std::string&, SYSTEMTIME*, SYSTEMTIME*, int*) override
    {
        return kNotAvailable;
    }

private:
    std::string folder_;
};

}  // namespace

std::unique_ptr<CQuvoDataProvider> MakeQuvoDataProvider()
{
    return std::make_unique<UnavailableQuvoProvider>();
}

}  // namespace brauvik
