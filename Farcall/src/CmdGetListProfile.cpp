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

template <class Base>
struct ProfileLists<Base>::Impl : Contents {};

template <class Base>
template <class... Args>
ProfileLists<Base>::ProfileLists(Args... args) : Base(args...), d_(std::make_unique<Impl>())
{
}

template <class Base>
ProfileLists<Base>::ProfileLists(const ProfileLists& other) : Base(other), d_(std::make_unique<Impl>(*other.d_))
{
}

template <class Base>
ProfileLists<Base>::~ProfileLists() = default;

template <class Base>
ProfileLists<Base>& ProfileLists<Base>::operator=(const ProfileLists& other)
{
    if (this != &other) {
        Base::operator=(other);
        *d_ = *other.d_;
    }
    return *this;
}

template <class Base>
const std::vector<std::string>* ProfileLists<Base>::GetListName() const
{
    return &d_->names;
}

template <class Base>
void ProfileLists<Base>::SetListName(const std::vector<std::string>& names)
{
    d_->names = names;
}

template <class Base>
const std::vector<VeskProfileInfo>* ProfileLists<Base>::GetListProfile() const
{
    return &d_->profiles;
}

template <class Base>
void ProfileLists<Base>::SetListProfile(const std::vector<VeskProfileInfo>& profiles)
{
    d_->profiles = profiles;
}

template <class Base>
int ProfileLists<Base>::GetStreamSize() const
{
    return SizeOf(*d_);
}

template <class Base>
bool ProfileLists<Base>::ToStream(MemoryStream& stream) const
{
    return d_->Write(stream);
}

template <class Base>
bool ProfileLists<Base>::FromStream(MemoryStream& stream)
{
    return d_->Read(stream, false);
}

template <class Base>
int ProfileLists<Base>::FromStream(const unsigned char* buffer, int length)
{
    return ReadExactly(*d_, buffer, length);
}

template <class Base>
int ProfileLists<Base>::Head() const
{
    return d_->head;
}

template <class Base>
void ProfileLists<Base>::SetHead(int head)
{
    d_->head = head;
}

template class ProfileLists<StreamCmd>;
template class ProfileLists<StreamResult>;

CmdGetListProfile::CmdGetListProfile() : ProfileLists<StreamCmd>(COMMAND_ID) {}

ResultCmdGetListProfile::ResultCmdGetListProfile() = default;

}  // namespace Vemra::Farcall
