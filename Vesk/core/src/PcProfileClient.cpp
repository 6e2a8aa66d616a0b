// The client side of profile exchange with another PC: one remote command per call, on the caller's thread.
#include "VeskCore/PcProfileClient.h"

#include <atomic>
#include <cstdio>

#include "Farcall/CmdGetListProfile.h"
#include "VeskDb/VeskDb.h"
#include "Wirelet/Client.h"
#include "Wirelet/Endpoint.h"

namespace VeskSync {

namespace {

std::atomic<int> testPort{0};

using Vemra::Farcall::CmdGetListProfile;
using Vemra::Farcall::ResultCmdGetListProfile;

int Execute(const std::string& pc, const CmdGetListProfile& command, ResultCmdGetListProfile& result,
            const std::atomic<bool>* cancel, Failure* why)
{
    Vemra::Wirelet::Endpoint endpoint;
    endpoint.SetTransportType(Vemra::Wirelet::TRANSPORT_TYPE_TCP);
    endpoint.SetAddress(MakePcAddress(pc));
    Vemra::Wirelet::Client client;
    client.SetEndpoint(endpoint);
    client.SetCancelFlag(cancel);
    const int code = client.ExecuteCommand(&command, &result);
    if (why != nullptr) *why = code == 0 ? Failure::None : client.LastFailure();
    return code;
}

}  // namespace

void SetPcPortForTests(int port) { testPort = port; }

std::string MakePcAddress(const std::string& pc)
{
    const int port = testPort.load() != 0 ? testPort.load() : kPcProfilePort;
    char text[16];
    std::snprintf(text, sizeof text, "%d", port);
    return pc + ":" + text;
}

int GetPcProfileNames(const std::string& pc, std::list<std::string>& names, const std::atomic<bool>* cancel,
                      Failure* why)
{
    names.clear();
    CmdGetListProfile command;
    command.SetOpType(CmdGetListProfile::OP_GET_LIST_NAME);
    ResultCmdGetListProfile result;
    const int code = Execute(pc, command, result, cancel, why);
    if (code != 0) return code;
    // The other PC could not read its profiles: no list, rather than an empty one.
    if (result.GetRc() != 0) return result.GetRc();
    for (const std::string& name : *result.GetListName()) names.push_back(name);
    return 0;
}

int GetPcProfiles(const std::string& pc, std::list<ProfileInfo>& profiles, const std::atomic<bool>* cancel,
                  Failure* why)
{
    CmdGetListProfile command;
    command.SetOpType(CmdGetListProfile::OP_GET_LIST_PROFILE);
    std::vector<std::string> asked;
    for (const ProfileInfo& entry : profiles) asked.push_back(entry.Name);
    command.SetListName(asked);
    ResultCmdGetListProfile result;
    const int code = Execute(pc, command, result, cancel, why);
    if (code != 0) return code;
    // A failed read or a reply too large on the other side: nothing received, nothing to store.
    if (result.GetRc() != 0) return result.GetRc();
    for (const ProfileInfo& got : *result.GetListProfile()) {
        for (ProfileInfo& entry : profiles) {
            // The other PC finds names as this one does, without regard to case.
            if (VeskDb::ProfileNamesMatch(entry.Name, got.Name)) {
                entry.Xml = got.Xml;
                break;
            }
        }
    }
    return 0;
}

int SendPcProfiles(const std::string& pc, const std::list<ProfileInfo>& profiles, const std::atomic<bool>* cancel,
                   Failure* why)
{
    CmdGetListProfile command;
    command.SetOpType(CmdGetListProfile::OP_SET_LIST_PROFILE);
    command.SetListProfile(std::vector<ProfileInfo>(profiles.begin(), profiles.end()));
    ResultCmdGetListProfile result;
    const int code = Execute(pc, command, result, cancel, why);
    return code != 0 ? code : result.GetRc();
}

int TestPcConnection(const std::string& pc, const std::atomic<bool>* cancel, Failure* why)
{
    std::list<std::string> names;
    return GetPcProfileNames(pc, names, cancel, why);
}

}  // namespace VeskSync
