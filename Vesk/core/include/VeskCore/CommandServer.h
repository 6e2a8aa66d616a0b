// The program's remote-command server: other PCs list, fetch and send profiles through it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Handler.h"
#include "Wirelet/Server.h"

// The value of the configuration parameter (section and name compared exactly, with case), or ""
// when there is none or the parameter table cannot be read.
std::string GetConfigParamValue(const std::string& section, const std::string& name);

// The section and names of the server's parameters.
inline constexpr const char* kCommandServerSection = "Vesk";
inline constexpr const char* kCommandServerPortParam = "PortCommandServer";
// Who may send profiles: host names or addresses separated by ",", ";" or blanks; empty: nobody,
// this PC included (name "127.0.0.1" or "localhost" to let programs on this PC store).
inline constexpr const char* kProfileStorePeersParam = "ProfileStorePeers";
inline constexpr int kDefaultCommandServerPort = 10800;

// The Rc of the profile command's result.
enum ProfileCommandRc : int {
    kProfileRcDone = 0,
    // Unknown operation, refused peer, no profile text or bad name received, a received text
    // longer than the database keeps whole, or the database busy or unreadable: nothing was sent
    // or stored in part.
    kProfileRcFailed = 8,
    // The profiles asked for would make a reply larger than a frame may be (3 MiB): none is sent.
    kProfileRcTooLarge = 14,
};

// The bytes of the reply frame that would carry these profiles.
std::size_t ProfileReplySize(const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>& profiles);

// ":<port>" (every interface) with the port text of the parameter, 10800 when it has none.
std::string CommandServerAddress();

// True when `peerAddress` (a numeric address as the transport reports it) is one of the
// addresses that the entries of `allowed` name (resolved each time, so a renamed PC follows its
// name). An empty `allowed` allows nobody.
bool IsPeerAllowedToStore(const std::string& peerAddress, const std::string& allowed);

// Answers the profile-list command from the configuration database. Listing and fetching are
// open to every peer that reaches the server; storing only to the peers of the store parameter.
// Runs on the server's worker threads, several at once.
class HandlerCmdGetListProfile
    : public Vemra::Farcall::SimpleSynchHandler<Vemra::Farcall::CmdGetListProfile,
                                                Vemra::Farcall::ResultCmdGetListProfile> {
public:
    HandlerCmdGetListProfile();
    ~HandlerCmdGetListProfile() override;
    HandlerCmdGetListProfile(const HandlerCmdGetListProfile&) = delete;
    HandlerCmdGetListProfile& operator=(const HandlerCmdGetListProfile&) = delete;

    // A request of unknown origin: stores are refused.
    int Execute(const Vemra::Farcall::CmdGetListProfile* command,
                Vemra::Farcall::ResultCmdGetListProfile* result) override;
    // Sets the result's Rc (ProfileCommandRc) and fills its lists only when it is 0; returns 0.
    int ExecuteFromPeer(const Vemra::Farcall::CmdGetListProfile* command,
                        Vemra::Farcall::ResultCmdGetListProfile* result, const std::string& peerAddress);

    // Puts the profiles of `names` (every one when it is empty), each whole, into the result's
    // profile list; the Rc: 8 when they cannot be read, 14 when they would not fit one reply.
    // Every profile is read and converted once and kept with the database's change stamp taken
    // before the read: fetches answer from that copy while the stamp stays, and fetches that
    // arrive during a read wait for it rather than read too. So a crowd asking for everything
    // again and again costs the database a stamp each, and a list request is not kept waiting
    // behind their reads. The profiles a fetch names are sent as spans of the stream written for
    // all of them, never copied, so peers naming lists of their own hold no answer each.
    int FetchProfiles(const std::vector<std::string>& names, Vemra::Farcall::ResultCmdGetListProfile& result);
    // How many times fetches have read the profiles from the database (not answered from the kept copy).
    unsigned long long ProfileReads() const;
    // Replaces or adds each received profile by name, the name matched without regard to case as
    // the program finds profiles; a replaced profile keeps its description (no profile text
    // carries one). When one text is no profile, one name is empty or longer than
    // kProfileTextBytes, or one profile holds a text longer than that (ProfileTextNotKept) nothing
    // is stored; 8 then and when any store failed, else 0.
    static int StoreProfiles(const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>& profiles);

private:
    struct ProfileCache;
    std::unique_ptr<ProfileCache> cache_;
};

// The one remote-command server of the program (Instance), or one of a test's own.
class CommandServer {
public:
    static CommandServer& Instance();

    CommandServer() = default;
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Initialises the server for CommandServerAddress(); the server's code.
    int Init();
    // Initialises the server, registers the program's handlers (CommandHandlerSet) and starts
    // listening: 0, or the code of the step that failed (a port another program holds fails the
    // start at once).
    int Listen();
    int Start() { return server_.Start(); }
    int Stop() { return server_.Stop(); }
    int Shut() { return server_.Shut(); }
    int RegisterCommandHandler(Vemra::Farcall::Handler* handler) { return server_.RegisterCommandHandler(handler); }

    Vemra::Wirelet::Server& GetServer() { return server_; }

private:
    Vemra::Wirelet::Server server_;
};

// The program's command handlers, alive until the process ends.
class CommandHandlerSet {
public:
    static CommandHandlerSet& Instance();

    CommandHandlerSet();
    CommandHandlerSet(const CommandHandlerSet&) = delete;
    CommandHandlerSet& operator=(const CommandHandlerSet&) = delete;

    // Appends every handler of the set.
    void GetHandlers(std::vector<Vemra::Farcall::Handler*>& handlers);
    HandlerCmdGetListProfile& ProfileHandler() { return profileHandler_.Implementation(); }

private:
    Vemra::Farcall::HandlerHelper<HandlerCmdGetListProfile, Vemra::Farcall::CmdGetListProfile,
                                  Vemra::Farcall::ResultCmdGetListProfile>
        profileHandler_;
};
