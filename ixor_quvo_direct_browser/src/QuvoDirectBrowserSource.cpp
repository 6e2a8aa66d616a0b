// Browsing instruments, groups and points of a history folder through the shared duskel handle.
#include "QuvoDirectBrowser.h"

#include "TagPath.h"
#include "platform/text.h"

#include <algorithm>
#include <optional>

using namespace QuvoDirect;

namespace {

// kNotOpen and kOpenFailed share the value 3, so the number alone does not tell a Browse without a
// folder from a refused Open. The 2 stands for a path that cannot be listed.
constexpr int kNotOpen = 3;
constexpr int kCannotBrowse = 2;
constexpr int kOpenFailed = 3;

// Names inside the library's group information may be null. They become an empty text here, so the
// conversion never gets a null pointer.
std::string Utf16Text(const char16_t* text)
{
    return text == nullptr ? std::string() : platform::Utf16ToUtf8(text);
}

}  // namespace

QuvoDirectBrowser::QuvoDirectBrowser(CDuskelcapiManager& manager) : manager_(manager) {}

QuvoDirectBrowser::~QuvoDirectBrowser()
{
    // Also reached with a null handle_ when no Open succeeded, so this relies on Shut accepting
    // null.
    manager_.Shut(handle_);
}

const CDuskelcapiWrapper& QuvoDirectBrowser::Api() const
{
    return manager_.GetDuskelcapiWrapper();
}

int QuvoDirectBrowser::GetName(char* buffer, int size)
{
    if (buffer != nullptr && size > 0) {
        platform::CopyToBuffer(buffer, static_cast<std::size_t>(size), "QuvoDirectBrowser");
    }
    return 0;
}

int QuvoDirectBrowser::Connect(const char* connectString)
{
    // The result is 0 whether or not Open took the folder. With none open before, a refusal shows
    // later, when Browse returns kNotOpen.
    Open(connectString, 2);
    return 0;
}

void QuvoDirectBrowser::SetWaitNotice(IxorWaitNoticeFn notice, void* context)
{
    // Takes effect from the next Open or Browse, which hand notice_ on; the context must stay
    // valid as long as it is set here.
    notice_ = WaitNotice{notice, context};
}

int QuvoDirectBrowser::Disconnect()
{
    // Keeps handle_, so Browse still works afterwards. The use of the folder is given back by the
    // next successful Open or by the destructor.
    return 0;
}

int QuvoDirectBrowser::Open(const char* path, int mode)
{
    static_cast<void>(mode);
    if (path == nullptr) {
        return kOpenFailed;
    }
    DirectConnectInfo info;
    // Only the folder goes on to Init. A user name is refused together with a network folder, but
    // beside a local folder it is accepted and dropped.
    ParseConnectString(path, info);
    // A folder cut at a ";" of its own name would browse another folder.
    if (info.recorder || info.folderCut || (info.withUserName && IsNetworkFolder(info.folder))) {
        return kOpenFailed;
    }
    void* handle = nullptr;
    if (manager_.Init(info.folder.c_str(), &handle, notice_) != 0) {
        return kOpenFailed;
    }
    // The old use is given back only after the new one was obtained. A failed Open therefore
    // leaves the earlier folder browsable, and reopening the same folder never drops its shared
    // handle in between.
    manager_.Shut(handle_);
    handle_ = handle;
    return 0;
}

int QuvoDirectBrowser::Reserved4(const char*, int)
{
    return 0;
}

int QuvoDirectBrowser::Reserved5(const char*, const char*, int)
{
    return 0;
}

int QuvoDirectBrowser::Reserved7(const char*)
{
    return 0;
}

bool QuvoDirectBrowser::IsAvailable()
{
    return true;
}

int QuvoDirectBrowser::Reserved9(const char*, int)
{
    return 0;
}

int QuvoDirectBrowser::Browse(std::string path, std::vector<DataBrowserItem>* items)
{
    // Must live until the return, so that the waits of all library requests made below are told to
    // notice_.
    const ScopedWaitNotice told(Api(), notice_);
    if (handle_ == nullptr) {
        return kNotOpen;
    }
    // Results are gathered here first, so a failing listing leaves the caller's items untouched.
    // With success they are appended behind whatever items already holds.
    std::vector<DataBrowserItem> found;
    int rc = kCannotBrowse;
    // The number of colons picks the level: "" lists instruments, "Furnace 2(3)" its groups,
    // "Furnace 2(3):Group(1)" the points of that group. A path with two or more colons matches no
    // branch and keeps kCannotBrowse.
    if (path.empty()) {
        rc = ListInstruments(found);
    } else if (const auto colon = path.find(':'); colon == std::string::npos) {
        rc = ListGroups(path, found);
    } else if (path.find(':', colon + 1) == std::string::npos) {
        rc = ListPoints(path.substr(0, colon), path.substr(colon + 1), found);
    }
    if (rc == 0 && items != nullptr) {
        items->insert(items->end(), found.begin(), found.end());
    }
    return rc;
}

int QuvoDirectBrowser::ListInstruments(std::vector<DataBrowserItem>& out)
{
    // Called without a buffer, the library gives the count; the second call fills the numbers. A
    // folder with none is a success with an empty list.
    const int n = Api().duskel_get_instrument_numbers(handle_, nullptr, 0);
    if (n < 0) {
        return kCannotBrowse;
    }
    std::vector<unsigned int> numbers(static_cast<std::size_t>(n));
    const int got = n > 0 ? Api().duskel_get_instrument_numbers(handle_, numbers.data(), n) : 0;
    // The second answer may differ from the first. With n = 3, an answer of 2 keeps two numbers, 5
    // keeps three and -1 keeps none.
    numbers.resize(static_cast<std::size_t>(std::clamp(got, 0, n)));
    for (const unsigned int number : numbers) {
        char16_t name[257] = {};
        if (Api().duskel_get_instrument_name(handle_, number, name, 257) != 0) {
            // Clears whatever a failed call may have left in the buffer; the instrument is still
            // listed, by its number.
            name[0] = u'\0';
        }
        const std::string text = ComponentName(platform::Utf16ToUtf8(name), static_cast<long>(number), "Instrument");
        // The first text is the path that Browse splits again, the second the component alone; at
        // this level they are equal. The 1 marks entries that can be browsed further, while points
        // get 0.
        out.push_back({text, text, 1});
    }
    return 0;
}

// Sets the instrument on the handle, which the group requests after it depend on. ListGroups and
// ListPoints therefore call it before anything else.
bool QuvoDirectBrowser::SelectInstrument(const std::string& component)
{
    if (!HasNumber(component)) {
        return false;
    }
    // A number the library cannot take is no instrument of the folder: cut down to fit, it
    // would browse another one.
    const std::optional<unsigned int> wanted = InstrumentNumber(component);
    const int n = Api().duskel_get_instrument_numbers(handle_, nullptr, 0);
    if (n <= 0 || !wanted) {
        return false;
    }
    std::vector<unsigned int> numbers(static_cast<std::size_t>(n));
    const int got = Api().duskel_get_instrument_numbers(handle_, numbers.data(), n);
    numbers.resize(static_cast<std::size_t>(std::clamp(got, 0, n)));
    // The list is searched first, and the && skips the set call for a number not in it, so an
    // unknown instrument does not change the handle's selection.
    return std::find(numbers.begin(), numbers.end(), *wanted) != numbers.end() &&
           Api().duskel_set_instrument_number(handle_, *wanted) == 0;
}

// Failure and "no groups" both give an empty vector. ListGroups then succeeds with no items,
// whereas ListPoints refuses the group.
std::vector<unsigned char> QuvoDirectBrowser::GroupNumbers()
{
    std::vector<unsigned char> groups;
    const int n = Api().duskel_get_group_numbers(handle_, nullptr, 0);
    if (n > 0) {
        groups.resize(static_cast<std::size_t>(n));
        const int got = Api().duskel_get_group_numbers(handle_, groups.data(), n);
        groups.resize(static_cast<std::size_t>(std::clamp(got, 0, n)));
    }
    return groups;
}

int QuvoDirectBrowser::ListGroups(const std::string& instrument, std::vector<DataBrowserItem>& out)
{
    if (!SelectInstrument(instrument)) {
        return kCannotBrowse;
    }
    for (const unsigned char group : GroupNumbers()) {
        std::string groupName;
        // A group that cannot be opened is still listed, by number and with an empty name given to
        // ComponentName. One that opens is closed again before the next is tried.
        if (Api().duskel_open(handle_, group, 0, 512, 0) == 0) {
            Api().duskel_set_ptime_earliest(handle_, nullptr);
            duskel_group_info info{};
            if (Api().duskel_get_group_info(handle_, &info) == 0) {
                // Copied into a string of its own before the information, which owns the text, is
                // freed.
                groupName = Utf16Text(info.groupname);
                Api().duskel_free_group_info(handle_, &info);
            }
            Api().duskel_close(handle_);
        }
        const std::string name = ComponentName(groupName, group, "Group");
        out.push_back({instrument + ":" + name, name, 1});
    }
    return 0;
}

int QuvoDirectBrowser::ListPoints(const std::string& instrument, const std::string& group,
                                  std::vector<DataBrowserItem>& out)
{
    if (!SelectInstrument(instrument) || !HasNumber(group)) {
        return kCannotBrowse;
    }
    const std::optional<int> number = GroupNumber(group);
    const std::vector<unsigned char> groups = GroupNumbers();
    // The empty optional is tested first, so *number is only read when there is one.
    if (!number || std::find(groups.begin(), groups.end(), static_cast<unsigned char>(*number)) == groups.end()) {
        return kCannotBrowse;
    }
    if (Api().duskel_open(handle_, *number, 0, 512, 0) != 0) {
        return kCannotBrowse;
    }
    Api().duskel_set_ptime_earliest(handle_, nullptr);
    duskel_group_info info{};
    // Stays a failure unless the group information is read; the group is closed either way.
    int rc = kCannotBrowse;
    if (Api().duskel_get_group_info(handle_, &info) == 0) {
        for (int i = 0; i < info.num_points && info.points != nullptr; ++i) {
            const duskel_point_info& point = info.points[i];
            const std::string name = ComponentName(Utf16Text(point.descriptor), point.ptno, "Point");
            // The path repeats the instrument and group exactly as the caller wrote them, for
            // example "Furnace 2(3):Group(1):TC 4(12)".
            out.push_back({instrument + ":" + group + ":" + name, name, 0});
        }
        Api().duskel_free_group_info(handle_, &info);
        rc = 0;
    }
    Api().duskel_close(handle_);
    return rc;
}
