// Writes the seed corpus of the remote-command fuzzer: framed requests and replies, sound ones
// and the broken shapes a decoder must refuse.
#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Wire.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace Vemra::Farcall;

// Adds the length prefix that the fuzzer entry reads first, so callers pass bare bodies. The
// stream opens in binary mode so no byte is translated; it replaces an existing file but does not
// create the folder.
void Save(const std::string& folder, const char* name, const Wire::Bytes& body)
{
    const Wire::Bytes frame = Wire::Frame(body);
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
}

// A fixed id keeps it the same in every message and on every run.
const GUID kId{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    CmdGetListProfile empty;
    empty.CommandUuid = kId;
    Wire::Bytes body;
    Wire::EncodeExecuteRequest(empty, &body);
    Save(folder, "execute_empty", body);

    CmdGetListProfile full;
    full.CommandUuid = kId;
    full.SetOpType(CmdGetListProfile::OP_SET_LIST_PROFILE);
    full.SetListName({"Furnace 1", "Ofen \xC2\xB0"});
    // The second profile has an empty name and text, which puts zero lengths into the stream.
    full.SetListProfile({{"Furnace 1", "<Profile Name=\"Furnace 1\"/>"}, {"", ""}});
    Wire::EncodeExecuteRequest(full, &body);
    Save(folder, "execute_lists", body);

    // Work on copies: the intact body is needed again for the corrupt count below. Save frames the
    // shortened body anew, so its prefix matches and the damage lies inside the message.
    Wire::Bytes truncated = body;
    truncated.resize(truncated.size() - 12);
    Save(folder, "execute_truncated", truncated);
    Wire::Bytes corrupt = body;
    // The low count byte now announces 127 names where two follow.
    corrupt[Wire::EXECUTE_HEADER_SIZE + 4] = 0x7F;  // the name count
    Save(folder, "execute_corrupt_count", corrupt);

    Save(folder, "poll", Wire::EncodePollRequest(kId));
    Wire::Bytes wrongVersion = Wire::EncodePollRequest(kId);
    wrongVersion[0] = 0xC3;  // 451
    Save(folder, "poll_wrong_version", wrongVersion);

    ResultCmdGetListProfile result;
    result.CommandUuid = kId;
    result.SetListName({"A", "B"});
    result.SetListProfile({{"A", "<Profile/>"}});
    Wire::EncodeResultReply(result, &body);
    Save(folder, "reply_lists", body);
    // Decodes with code 0 but is not done, so the fuzzer does not encode it again.
    Save(folder, "reply_pending", Wire::EncodeStatusReply(kId, Wire::STATUS_PENDING, 0));
    Save(folder, "reply_error", Wire::EncodeStatusReply(kId, Wire::STATUS_DONE, Wire::RC_NO_HANDLER));
    return 0;
}
