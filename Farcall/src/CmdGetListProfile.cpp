// The profile-list command and its result with their stream layout.
#include "Farcall/CmdGetListProfile.h"

#include "Farcall/StreamHelpers.h"

namespace Vemra::Farcall {
namespace {

using Vemra::Vesk::Synch::VeskProfileInfo;

// The contents shared by the command and the result: a leading int32 (OpType or Rc), the
// names and the profiles.
struct Contents {
    int head = 0;
    std::vector<std::string> names;
    std::vector<VeskProfileInfo> profiles;

    long long Size() const
    {
        return 4LL + VemraStringVectorStreamSize(names) + ListProfileStreamSize(profiles);
    }

    bool Write(MemoryStream& stream) const
    {
        return stream.WriteInt32(head) && VemraStringVectorToStream(names, stream) &&
               ListProfileToStream(stream, profiles);
    }

    // All or nothing: the names replace ours and the profiles are appended only when the whole
    // stream was read (to its last byte when `toEnd`), so a truncated list never wipes what we
    // hold.
    bool Read(MemoryStream& stream, bool toEnd)
    {
        const int start = stream.Position;
        std::int32_t readHead = 0;
        std::vector<std::string> readNames;
        std::vector<VeskProfileInfo> readProfiles;
        if (!stream.ReadInt32(readHead) || !VemraStringVectorFromStream(stream, readNames) ||
            !ListProfileFromStream(&readProfiles, stream) || (toEnd && stream.Remaining() != 0)) {
            stream.Position = start;
            return false;
        }
        head = readHead;
        names = std::move(readNames);
        profiles.insert(profiles.end(), std::make_move_iterator(readProfiles.begin()),
                        std::make_move_iterator(readProfiles.end()));
        return true;
    }
};

int ReadExactly(Contents& c, const unsigned char* buffer, int length)
{
    if (buffer == nullptr || length < 0) return STREAM_INVALID;
    MemoryStream stream = MemoryStream::ForReading(buffer, length);
    return c.Read(stream, true) ? STREAM_OK : STREAM_INVALID;
}

int SizeOf(const Contents& c)
{
    const long long size = c.Size();
    return size > 2147483647LL ? 2147483647 : static_cast<int>(size);
}

}  // namespace

struct CmdGetListProfile::Impl : Contents {};
struct ResultCmdGetListProfile::Impl : Contents {};

CmdGetListProfile::CmdGetListProfile() : StreamCmd(COMMAND_ID), d_(std::make_unique<Impl>()) {}
CmdGetListProfile::CmdGetListProfile(const CmdGetListProfile& other)
    : StreamCmd(other), d_(std::make_unique<Impl>(*other.d_))
{
}
CmdGetListProfile::~CmdGetListProfile() = default;

CmdGetListProfile& CmdGetListProfile::operator=(const CmdGetListProfile& other)
{
    if (this != &other) {
        StreamCmd::operator=(other);
        *d_ = *other.d_;
    }
    return *this;
}

int CmdGetListProfile::GetOpType() const { return d_->head; }
void CmdGetListProfile::SetOpType(int opType) { d_->head = opType; }
const std::vector<std::string>* CmdGetListProfile::GetListName() const { return &d_->names; }
void CmdGetListProfile::SetListName(const std::vector<std::string>& names) { d_->names = names; }
const std::vector<VeskProfileInfo>* CmdGetListProfile::GetListProfile() const { return &d_->profiles; }
void CmdGetListProfile::SetListProfile(const std::vector<VeskProfileInfo>& profiles) { d_->profiles = profiles; }
int CmdGetListProfile::GetStreamSize() const { return SizeOf(*d_); }
bool CmdGetListProfile::ToStream(MemoryStream& stream) const { return d_->Write(stream); }
bool CmdGetListProfile::FromStream(MemoryStream& stream) { return d_->Read(stream, false); }

int CmdGetListProfile::FromStream(const unsigned char* buffer, int length)
{
    return ReadExactly(*d_, buffer, length);
}

ResultCmdGetListProfile::ResultCmdGetListProfile() : d_(std::make_unique<Impl>()) {}
ResultCmdGetListProfile::ResultCmdGetListProfile(const ResultCmdGetListProfile& other)
    : StreamResult(other), d_(std::make_unique<Impl>(*other.d_))
{
}
ResultCmdGetListProfile::~ResultCmdGetListProfile() = default;

ResultCmdGetListProfile& ResultCmdGetListProfile::operator=(const ResultCmdGetListProfile& other)
{
    if (this != &other) {
        StreamResult::operator=(other);
        *d_ = *other.d_;
    }
    return *this;
}

int ResultCmdGetListProfile::GetRc() const { return d_->head; }
void ResultCmdGetListProfile::SetRc(int rc) { d_->head = rc; }
const std::vector<std::string>* ResultCmdGetListProfile::GetListName() const { return &d_->names; }
void ResultCmdGetListProfile::SetListName(const std::vector<std::string>& names) { d_->names = names; }
const std::vector<VeskProfileInfo>* ResultCmdGetListProfile::GetListProfile() const { return &d_->profiles; }
void ResultCmdGetListProfile::SetListProfile(const std::vector<VeskProfileInfo>& profiles) { d_->profiles = profiles; }
int ResultCmdGetListProfile::GetStreamSize() const { return SizeOf(*d_); }
bool ResultCmdGetListProfile::ToStream(MemoryStream& stream) const { return d_->Write(stream); }
bool ResultCmdGetListProfile::FromStream(MemoryStream& stream) { return d_->Read(stream, false); }

int ResultCmdGetListProfile::FromStream(const unsigned char* buffer, int length)
{
    return ReadExactly(*d_, buffer, length);
}

}  // namespace Vemra::Farcall
