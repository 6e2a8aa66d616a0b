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
#include <optional>

#include "VeskCore/ConfigurationXml.h"
#include "VeskDb/VeskDb.h"
#include "Wirelet/Endpoint.h"
#include "platform/diagnostics.h"

using Vemra::Farcall::CmdGetListProfile;
using Vemra::Farcall::ResultCmdGetListProfile;
using Vemra::Vesk::Synch::VeskProfileInfo;

std::string GetConfigParamValue(const std::string& section, const std::string& name)
{
    std::list<VeskDb::ConfigParam> params;
    VeskDb::DbGetConfigParamList(&params);  // a table that cannot be read has no parameters
    for (const VeskDb::ConfigParam& p : params)
        if (p.ModuleName == section && p.ParamName == name) return p.ParamValue;
    return std::string();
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

bool IsLoopback(const Address& a)
{
    static const Address v6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const bool mapped = std::all_of(a.begin(), a.begin() + 10, [](unsigned char b) { return b == 0; }) &&
                        a[10] == 0xFF && a[11] == 0xFF;
    return a == v6Loopback || (mapped && a[12] == 127);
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
    const std::vector<std::string> entries = SplitList(allowed);
    if (entries.empty()) return IsLoopback(*peer);
    for (const std::string& entry : entries)
        for (const Address& a : Resolve(entry))
            if (a == *peer) return true;
    return false;
}

int HandlerCmdGetListProfile::Execute(const CmdGetListProfile* command, ResultCmdGetListProfile* result)
{
    return ExecuteFromPeer(command, result, std::string());
}

int HandlerCmdGetListProfile::ExecuteFromPeer(const CmdGetListProfile* command, ResultCmdGetListProfile* result,
                                              const std::string& peerAddress)
{
    result->SetRc(8);
    switch (command->GetOpType()) {
    case CmdGetListProfile::OP_GET_LIST_NAME: {
        std::list<VeskDb::Profile> profiles;
        VeskDb::DbGetProfileList(&profiles);
        std::vector<std::string> names;
        for (const VeskDb::Profile& p : profiles) names.push_back(p.Name);
        result->SetListName(names);
        result->SetRc(0);
        break;
    }
    case CmdGetListProfile::OP_GET_LIST_PROFILE: {
        // Every profile goes: the asking PC picks the ones it wants by name.
        std::list<VeskDb::Profile> profiles;
        VeskDb::DbGetProfileList(&profiles);
        std::vector<VeskProfileInfo> list;
        for (VeskDb::Profile& p : profiles) {
            VeskDb::DbBindProfile(&p);
            VeskProfileInfo info;
            info.Name = p.Name;
            ProfileToXml(p, info.Xml);
            list.push_back(std::move(info));
        }
        result->SetListProfile(list);
        result->SetRc(0);
        break;
    }
    case CmdGetListProfile::OP_SET_LIST_PROFILE: {
        // Stored profiles name files that a later upload packs and sends, so only trusted PCs
        // may replace them.
        if (!IsPeerAllowedToStore(peerAddress, GetConfigParamValue(kCommandServerSection, kProfileStorePeersParam))) {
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

int HandlerCmdGetListProfile::StoreProfiles(const std::vector<VeskProfileInfo>& received)
{
    // Parse everything first: a text that is no profile must not cost the local profile its place.
    std::vector<VeskDb::Profile> parsed(received.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (!ProfileFromXml(parsed[i], received[i].Xml)) return 8;
        parsed[i].Name = received[i].Name;
    }
    std::list<VeskDb::Profile> local;
    VeskDb::DbGetProfileList(&local);
    std::map<std::string, int> byName;
    for (const VeskDb::Profile& p : local) byName[p.Name] = p.PK_Id;  // a later duplicate wins

    int rc = 0;
    for (VeskDb::Profile& p : parsed) {
        const auto old = byName.find(p.Name);
        // One transaction each: a failed save keeps the local profile as it was.
        if (VeskDb::DbReplaceProfile(old != byName.end() ? old->second : 0, &p) != 0)
            rc = 8;
        else
            byName[p.Name] = p.PK_Id;  // a second entry of the name replaces this one, not adds
    }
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
