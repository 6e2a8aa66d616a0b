// The program's remote-command server, its profile-list handler and the parameter lookup.
#include "VeskCore/CommandServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>

#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskDb/VeskDb.h"
#include "Farcall/Wire.h"
#include "Wirelet/CommandHandler.h"
#include "Wirelet/Endpoint.h"
#include "platform/diagnostics.h"

using Vemra::Farcall::CmdGetListProfile;
using Vemra::Farcall::ResultCmdGetListProfile;
using Vemra::Vesk::Synch::VeskProfileInfo;

namespace {

// The parameter's value, "" when there is none; nullopt when the parameter table cannot be read.
std::optional<std::string> ReadConfigParamValue(const std::string& section, const std::string& name)
{
    std::list<VeskDb::ConfigParam> params;
    if (VeskDb::DbGetConfigParamList(&params) != 0) return std::nullopt;
    for (const VeskDb::ConfigParam& p : params)
        if (p.ModuleName == section && p.ParamName == name) return p.ParamValue;
    return std::string();
}

}  // namespace

std::string GetConfigParamValue(const std::string& section, const std::string& name)
{
    // A table that cannot be read has no parameters.
    return ReadConfigParamValue(section, name).value_or(std::string());
}

std::string CommandServerAddress()
{
    std::string port = GetConfigParamValue(kCommandServerSection, kCommandServerPortParam);
    if (port.empty()) port = std::to_string(kDefaultCommandServerPort);
    // Every interface: the other PCs of the site fetch profiles from this one.
    return ":" + port;
}

namespace {

// An IPv6 address, IPv4 ones in their mapped form, so both families compare alike.
using Address = std::array<unsigned char, 16>;

Address FromV4(const in_addr& v4)
{
    Address a{};
    a[10] = 0xFF;
    a[11] = 0xFF;
    std::memcpy(a.data() + 12, &v4, 4);
    return a;
}

std::optional<Address> FromSockaddr(const sockaddr* sa)
{
    if (sa == nullptr) return std::nullopt;
    if (sa->sa_family == AF_INET) return FromV4(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
    if (sa->sa_family == AF_INET6) {
        Address a{};
        std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
        return a;
    }
    return std::nullopt;
}

std::optional<Address> ParseNumeric(std::string text)
{
    if (const auto scope = text.find('%'); scope != std::string::npos) text.erase(scope);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return FromV4(v4);
    Address a{};
    if (inet_pton(AF_INET6, text.c_str(), a.data()) == 1) return a;
    return std::nullopt;
}

// Every address a list entry names: a numeric address, or the addresses its host name resolves to.
std::vector<Address> Resolve(const std::string& entry)
{
    std::vector<Address> out;
    if (const auto numeric = ParseNumeric(entry)) {
        out.push_back(*numeric);
        return out;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(entry.c_str(), nullptr, &hints, &found) != 0) return out;
    for (const addrinfo* i = found; i != nullptr; i = i->ai_next)
        if (const auto a = FromSockaddr(i->ai_addr)) out.push_back(*a);
    ::freeaddrinfo(found);
    return out;
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> entries;
    std::string current;
    for (const char c : text) {
        if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty()) entries.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) entries.push_back(current);
    return entries;
}

}  // namespace

bool IsPeerAllowedToStore(const std::string& peerAddress, const std::string& allowed)
{
    const auto peer = ParseNumeric(peerAddress);
    if (!peer) return false;  // an unknown origin is never trusted with a store
    // Nobody unless named: every program on this PC reaches the loop-back address too, so it is
    // trusted only when the list names it.
    for (const std::string& entry : SplitList(allowed))
        for (const Address& a : Resolve(entry))
            if (a == *peer) return true;
    return false;
}

std::size_t ProfileReplySize(const std::vector<VeskProfileInfo>& profiles)
{
    // Rc and the two counts, then each profile's name and XML with their lengths; the reply's
    // header and trailer come around that stream.
    std::size_t size = Vemra::Farcall::Wire::REPLY_HEADER_SIZE + 12 + Vemra::Farcall::Wire::REPLY_TRAILER_SIZE;
    for (const VeskProfileInfo& p : profiles) size += 8 + p.Name.size() + p.Xml.size();
    return size;
}

int HandlerCmdGetListProfile::Execute(const CmdGetListProfile* command, ResultCmdGetListProfile* result)
{
    return ExecuteFromPeer(command, result, std::string());
}

int HandlerCmdGetListProfile::ExecuteFromPeer(const CmdGetListProfile* command, ResultCmdGetListProfile* result,
                                              const std::string& peerAddress)
{
    result->SetRc(kProfileRcFailed);
    // The calls of one request share the database's busy wait, counted from the request's
    // arrival: a fetch that met a file another program holds answered after three waits (9.1 s
    // for 3 s), each call held the calls of other peers' requests for its whole wait, and a
    // request that waited for a worker behind such fetches waited its own wait again after.
    const VeskDb::DbCallBound bound(Vemra::Wirelet::RequestArrived());
    switch (command->GetOpType()) {
    case CmdGetListProfile::OP_GET_LIST_NAME: {
        std::list<VeskDb::Profile> profiles;
        // A database that is busy or cannot be read answers a failure, never an empty list.
        if (VeskDb::DbGetProfileList(&profiles) != 0) {
            platform::DiagnosticF("Vesk: the profile names asked for by \"%s\" could not be read\n", peerAddress.c_str());
            break;
        }
        std::vector<std::string> names;
        for (const VeskDb::Profile& p : profiles) names.push_back(p.Name);
        result->SetListName(names);
        result->SetRc(kProfileRcDone);
        break;
    }
    case CmdGetListProfile::OP_GET_LIST_PROFILE:
        result->SetRc(FetchProfiles(*command->GetListName(), *result));
        break;
    case CmdGetListProfile::OP_SET_LIST_PROFILE: {
        // Stored profiles name files that a later upload packs and sends, so only trusted PCs
        // may replace them.
        const std::optional<std::string> allowed = ReadConfigParamValue(kCommandServerSection, kProfileStorePeersParam);
        // Unread, the list allows nobody; the log says why, not that the peer is not named in it.
        if (!allowed) {
            const bool locked = VeskDb::DbLastFailureBusy();
            const std::string file = VeskDb::DbGetFile();
            platform::DiagnosticF(locked ? "Vesk: profiles sent by \"%s\" were refused: the list of PCs that may store "
                                           "(%s) could not be read, as another program holds \"%s\" locked\n"
                                         : "Vesk: profiles sent by \"%s\" were refused: the list of PCs that may store "
                                           "(%s) could not be read from \"%s\"\n",
                                  peerAddress.c_str(), kProfileStorePeersParam, file.c_str());
            break;
        }
        if (!IsPeerAllowedToStore(peerAddress, *allowed)) {
            platform::DiagnosticF("Vesk: profiles sent by \"%s\" were refused (not in %s)\n", peerAddress.c_str(),
                         kProfileStorePeersParam);
            break;
        }
        result->SetRc(StoreProfiles(*command->GetListProfile()));
        break;
    }
    default:
        break;
    }
    return 0;  // the outcome travels in Rc; the transport always answers with the result
}

namespace {

// Every profile as one read found them, as the answer to a fetch of all: Rc 0 and the profiles,
// their stream written once when it fits in a reply, so that every fetch of all shares it.
struct ProfileSet {
    ResultCmdGetListProfile all;
    bool fits = false;  // within the frame limit
};

}  // namespace

// The answer written for a fetch that named profiles, the names it answers and the bytes it
// holds beside the whole set.
struct NamedAnswer {
    std::vector<std::string> names;
    std::shared_ptr<const ProfileSet> answer;
    std::size_t bytes = 0;
};

// Answers to named fetches kept at most, in number and in bytes together: a crowd naming the same
// profiles shares one, while one whose names keep changing costs at most this much beside the
// whole set, during a flood and after it. (The answers that unsent replies still hold are the
// transport's to count.)
constexpr std::size_t kNamedAnswers = 8;
constexpr std::size_t kNamedAnswerBytes = 16 * 1024 * 1024;

// The whole profile set as a fetch last read it, and the database's stamp taken before that read;
// and the answers last written from that set for fetches that named profiles.
struct HandlerCmdGetListProfile::ProfileCache {
    std::mutex reading;  // one fetch reads the database at a time; the others wait for its copy
    mutable std::mutex lock;  // guards what follows
    VeskDb::DbChangeStamp stamp;
    std::shared_ptr<const ProfileSet> profiles;  // null until the first read
    unsigned long long reads = 0;
    std::shared_ptr<const ProfileSet> namedFrom;  // the set the named answers were written from
    std::list<NamedAnswer> named;                 // the most recently asked first
    std::size_t namedBytes = 0;                   // what they hold together

    // The kept copy when it was read under `stamp`, else null.
    std::shared_ptr<const ProfileSet> Current(const VeskDb::DbChangeStamp& now) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return stamp == now ? profiles : nullptr;
    }

    // The answer written from `from` for exactly `names`, else null.
    std::shared_ptr<const ProfileSet> Named(const std::shared_ptr<const ProfileSet>& from,
                                            const std::vector<std::string>& names)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (namedFrom != from) return nullptr;
        for (auto it = named.begin(); it != named.end(); ++it)
            if (it->names == names) {
                named.splice(named.begin(), named, it);
                return it->answer;
            }
        return nullptr;
    }

    void KeepNamed(const std::shared_ptr<const ProfileSet>& from, const std::vector<std::string>& names,
                   std::shared_ptr<const ProfileSet> answer, std::size_t picked)
    {
        // The whole set itself, kept as the answer to names that pick every profile, costs nothing
        // more, and an answer made of spans of its stream only the profiles' places.
        std::size_t bytes = 0;
        if (answer->all.SharedStream() != from->all.SharedStream())
            bytes = answer->all.SharedStreamHeld();
        else if (answer != from)
            bytes = picked * sizeof(std::size_t);
        if (bytes > kNamedAnswerBytes) return;
        NamedAnswer entry{names, std::move(answer), bytes};
        std::lock_guard<std::mutex> guard(lock);
        if (namedFrom != from) {
            named.clear();
            namedBytes = 0;
            namedFrom = from;
        }
        named.push_front(std::move(entry));
        namedBytes += bytes;
        while (named.size() > kNamedAnswers || namedBytes > kNamedAnswerBytes) {
            namedBytes -= named.back().bytes;
            named.pop_back();
        }
    }
};

HandlerCmdGetListProfile::HandlerCmdGetListProfile() : cache_(std::make_unique<ProfileCache>()) {}

HandlerCmdGetListProfile::~HandlerCmdGetListProfile() = default;

unsigned long long HandlerCmdGetListProfile::ProfileReads() const
{
    std::lock_guard<std::mutex> guard(cache_->lock);
    return cache_->reads;
}

namespace {

// Every profile, each whole and as its text, all from one committed state of the database; null
// when they cannot be read.
std::shared_ptr<const ProfileSet> ReadWholeProfiles()
{
    std::list<VeskDb::Profile> profiles;
    if (VeskDb::DbGetWholeProfiles(&profiles, nullptr) != 0) return nullptr;
    std::vector<VeskProfileInfo> list;
    list.reserve(profiles.size());
    for (const VeskDb::Profile& p : profiles) {
        VeskProfileInfo info;
        info.Name = p.Name;
        ProfileToXml(p, info.Xml);
        list.push_back(std::move(info));
    }
    auto set = std::make_shared<ProfileSet>();
    set->fits = ProfileReplySize(list) <= Vemra::Farcall::Wire::MAX_FRAME_LENGTH;
    set->all.SetRc(kProfileRcDone);
    set->all.SetListProfile(list);
    // Written once, also when too large to be sent whole: the answers to named fetches are spans
    // of it. Without memory for it, each fetch writes its own as before.
    set->all.Keep();
    return set;
}

}  // namespace

int HandlerCmdGetListProfile::FetchProfiles(const std::vector<std::string>& names, ResultCmdGetListProfile& result)
{
    // The stamp comes before the read: a change between them only makes the next fetch read again.
    ProfileCache& cache = *cache_;
    VeskDb::DbChangeStamp now;
    std::shared_ptr<const ProfileSet> all;
    if (VeskDb::DbGetChangeStamp(&now) == 0) all = cache.Current(now);
    if (all == nullptr) {
        std::lock_guard<std::mutex> reading(cache.reading);
        // The fetch that read while this one waited may have read this very state.
        const bool stamped = VeskDb::DbGetChangeStamp(&now) == 0;
        if (stamped) all = cache.Current(now);
        if (all == nullptr) {
            auto read = ReadWholeProfiles();
            if (read != nullptr) {
                std::lock_guard<std::mutex> guard(cache.lock);
                ++cache.reads;
                // Without a stamp the read answers this fetch alone.
                if (stamped) {
                    cache.stamp = now;
                    cache.profiles = read;
                }
            }
            all = std::move(read);
        }
    }
    if (all == nullptr) {
        platform::DiagnosticF("Vesk: the profiles asked for could not be read\n");
        return kProfileRcFailed;
    }
    const auto tooLarge = [](std::size_t count) {
        platform::DiagnosticF("Vesk: %zu profiles asked for pass the %u-byte reply limit\n", count,
                              static_cast<unsigned>(Vemra::Farcall::Wire::MAX_FRAME_LENGTH));
        return kProfileRcTooLarge;
    };
    const std::vector<VeskProfileInfo>& read = *all->all.GetListProfile();
    // Every one when the command names none (as older PCs ask): the answer that was written
    // once for all, shared rather than copied, so a crowd asking for everything costs little.
    if (names.empty()) {
        if (!all->fits) return tooLarge(read.size());
        result.ShareContents(all->all);
        return kProfileRcDone;
    }
    if (const auto kept = cache.Named(all, names)) {
        result.ShareContents(kept->all);
        return kProfileRcDone;
    }
    // The profiles asked for, in the order read, each matched by name as the program finds a
    // profile. Names that pick every one get the answer written for all: the same bytes.
    std::vector<std::size_t> picked;
    std::size_t replySize = ProfileReplySize({});
    for (std::size_t i = 0; i < read.size(); ++i)
        if (std::any_of(names.begin(), names.end(),
                        [&p = read[i]](const std::string& name) { return VeskDb::ProfileNamesMatch(p.Name, name); })) {
            picked.push_back(i);
            replySize += 8 + read[i].Name.size() + read[i].Xml.size();
        }
    if (picked.size() == read.size() && all->fits) {
        cache.KeepNamed(all, names, all, 0);
        result.ShareContents(all->all);
        return kProfileRcDone;
    }
    if (replySize > Vemra::Farcall::Wire::MAX_FRAME_LENGTH) return tooLarge(picked.size());
    // Spans of the set's stream, neither copied nor written again: a crowd of peers each naming
    // a list of its own costs the places of its profiles, however many read their answers at
    // once or leave them unread. Each such answer used to be written and held whole (1.39 GB
    // for 250 peers reading theirs, or "out of memory" for a client's fetch once they passed
    // the bound of unsent replies).
    auto answer = std::make_shared<ProfileSet>();
    answer->fits = true;
    const std::size_t count = picked.size();
    if (!answer->all.Select(all->all, std::move(picked))) {
        // The set's stream was not written (no memory then): this answer is written alone.
        std::vector<VeskProfileInfo> asked;
        asked.reserve(count);
        for (const VeskProfileInfo& p : read)
            if (std::any_of(names.begin(), names.end(),
                            [&p](const std::string& name) { return VeskDb::ProfileNamesMatch(p.Name, name); }))
                asked.push_back(p);
        answer->all.SetRc(kProfileRcDone);
        answer->all.SetListProfile(asked);
        std::vector<VeskProfileInfo>().swap(asked);  // a worker holds one copy of the answer, not two
        if (!answer->all.Keep()) {
            result.ShareContents(answer->all);
            return kProfileRcDone;
        }
    }
    cache.KeepNamed(all, names, answer, count);
    result.ShareContents(answer->all);
    return kProfileRcDone;
}

int HandlerCmdGetListProfile::StoreProfiles(const std::vector<VeskProfileInfo>& received)
{
    // Everything is checked first: a text that is no profile, or a name the database would cut,
    // must not cost a local profile its place.
    std::vector<VeskDb::Profile> parsed(received.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        const std::string& name = received[i].Name;
        if (!VeskDb::DbProfileNameKeptWhole(name)) {
            platform::DiagnosticF("Vesk: a received profile name is empty, longer than %zu bytes or holds a NUL\n",
                                  kProfileTextBytes);
            return kProfileRcFailed;
        }
        if (!ProfileFromXml(parsed[i], received[i].Xml)) {
            platform::DiagnosticF("Vesk: the received text for \"%s\" is no profile\n", name.c_str());
            return kProfileRcFailed;
        }
        parsed[i].Name = name;
        // Stored cut, a picture's path would name no file and a text would lose its end: refused
        // as a local save refuses it.
        std::string field;
        if (ProfileTextNotKept(parsed[i], &field) != nullptr) {
            platform::DiagnosticF("Vesk: received profile \"%s\" was refused: its %s is longer than %zu bytes\n",
                                  name.c_str(), field.c_str(), kProfileTextBytes);
            return kProfileRcFailed;
        }
    }
    int rc = kProfileRcDone;
    for (VeskDb::Profile& p : parsed)
        // One transaction each, the name looked up under the write lock: a failed store keeps the
        // local profile as it was and never adds a second one of the name.
        if (VeskDb::DbStoreReceivedProfile(&p, nullptr) != 0) rc = kProfileRcFailed;
    return rc;
}

CommandServer& CommandServer::Instance()
{
    // The handlers are made first so that they outlive the server at process end, should the
    // program end without stopping it.
    CommandHandlerSet::Instance();
    static CommandServer instance;
    return instance;
}

int CommandServer::Init()
{
    return server_.Init(Vemra::Wirelet::Endpoint(CommandServerAddress(), Vemra::Wirelet::TRANSPORT_TYPE_TCP));
}

int CommandServer::Listen()
{
    if (const int rc = Init(); rc != 0) return rc;
    std::vector<Vemra::Farcall::Handler*> handlers;
    CommandHandlerSet::Instance().GetHandlers(handlers);
    for (Vemra::Farcall::Handler* handler : handlers) RegisterCommandHandler(handler);
    return Start();
}

CommandHandlerSet& CommandHandlerSet::Instance()
{
    static CommandHandlerSet instance;
    return instance;
}

CommandHandlerSet::CommandHandlerSet() = default;

void CommandHandlerSet::GetHandlers(std::vector<Vemra::Farcall::Handler*>& handlers)
{
    handlers.push_back(&profileHandler_);
}
