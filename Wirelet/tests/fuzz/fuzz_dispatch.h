// The command dispatch the server-side fuzz entries hand requests to: one echoing handler of the
// profile-list command, registered once, with the dispatch's debug lines silenced.
#pragma once

#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Handler.h"
#include "Wirelet/CommandHandler.h"
#include "Wirelet/Log.h"

#include <string>

namespace wirelet_fuzz {

// Answers with the command's lists as they came and Rc = OpType; OpType 8 fails with code 8, so
// that failure replies are made too.
struct Echo : Vemra::Farcall::SimpleSynchHandler<Vemra::Farcall::CmdGetListProfile,
                                                 Vemra::Farcall::ResultCmdGetListProfile> {
    int Execute(const Vemra::Farcall::CmdGetListProfile* command,
                Vemra::Farcall::ResultCmdGetListProfile* result) override
    {
        result->SetListName(*command->GetListName());
        result->SetListProfile(*command->GetListProfile());
        result->SetRc(command->GetOpType());
        return command->GetOpType() == 8 ? 8 : 0;
    }
};

inline Vemra::Wirelet::CommandHandler& Dispatcher()
{
    static Vemra::Farcall::HandlerHelper<Echo, Vemra::Farcall::CmdGetListProfile,
                                         Vemra::Farcall::ResultCmdGetListProfile>
        echo;
    static Vemra::Wirelet::CommandHandler dispatcher;
    // The dispatch's debug lines (a wrong version, say) would only slow the runs down.
    static const bool registered = (Vemra::Wirelet::SetDebugSink([](const std::string&) {}),
                                    dispatcher.RegisterHandler(&echo) == 0);
    (void)registered;
    return dispatcher;
}

}  // namespace wirelet_fuzz
