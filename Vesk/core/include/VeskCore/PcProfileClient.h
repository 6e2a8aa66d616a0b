// The client half of profile exchange with another PC; its server half is the command server.
#pragma once

#include <atomic>
#include <list>
#include <string>

#include "VeskProfileInfo.h"
#include "Wirelet/Failure.h"

namespace VeskSync {

using ProfileInfo = Vemra::Vesk::Synch::VeskProfileInfo;

// The port of the other PC's command server: 10800 always. Tests that run a second server on a
// free loopback port set their own with SetPcPortForTests; 0 restores 10800.
constexpr int kPcProfilePort = 10800;
void SetPcPortForTests(int port);

// Every call runs on the caller's thread. `cancel` (may be null) belongs to the caller, who keeps
// it alive for the call; another thread may set it to end the call within about 100 ms (connect,
// send, each wait for the reply), which then returns the transport's code and fills nothing.
// A non-null `why` tells what went wrong when the transport's code comes back (None otherwise:
// success, or the other PC's own Rc).
using Vemra::Wirelet::Failure;

// "<pc>:<port>", the PC text used as typed.
std::string MakePcAddress(const std::string& pc);
// 0, the transport's code, or the other PC's Rc when it could not answer (ProfileCommandRc);
// `names` is emptied first and filled only on 0.
int GetPcProfileNames(const std::string& pc, std::list<std::string>& names, const std::atomic<bool>* cancel = nullptr,
                      Failure* why = nullptr);
// Asks the other PC for the listed names and fills the XML of each listed entry it returned
// (first entry of that exact name). 0, the transport's code, or the other PC's Rc (8 it could
// not read them, 14 they would not fit one reply); nothing is filled unless 0.
int GetPcProfiles(const std::string& pc, std::list<ProfileInfo>& profiles, const std::atomic<bool>* cancel = nullptr,
                  Failure* why = nullptr);
// The transport's code when not 0, else the other PC's own result code. A cancel that comes after
// the request has gone out cannot take it back: the other PC may still store it.
int SendPcProfiles(const std::string& pc, const std::list<ProfileInfo>& profiles, const std::atomic<bool>* cancel = nullptr,
                   Failure* why = nullptr);
// 0 when the other PC answers; a set `cancel` ends the wait within about 100 ms.
int TestPcConnection(const std::string& pc, const std::atomic<bool>* cancel = nullptr, Failure* why = nullptr);

}  // namespace VeskSync
