// The profile-list command and its result with their stream layout.
#include "Farcall/CmdGetListProfile.h"

#include "Farcall/StreamHelpers.h"

#include <climits>
#include <new>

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

struct KeptProfileLists {
    Contents contents;
    std::vector<unsigned char> stream;
    std::size_t held = 0;  // the bytes of all this, as far as they are known
};

namespace {

std::size_t HeapBytes(const std::string& s) { return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0; }

// What the kept lists take in memory: the stream, the lists and every text's own buffer.
std::size_t HeldBytes(const KeptProfileLists& kept)
{
    std::size_t bytes = sizeof kept + kept.stream.capacity() + kept.contents.names.capacity() * sizeof(std::string) +
                        kept.contents.profiles.capacity() * sizeof(VeskProfileInfo);
    for (const std::string& name : kept.contents.names) bytes += HeapBytes(name);
    for (const VeskProfileInfo& p : kept.contents.profiles) bytes += HeapBytes(p.Name) + HeapBytes(p.Xml);
    return bytes;
}

}  // namespace

// The object's own contents, or the kept ones it shares.
template <class Base>
struct ProfileLists<Base>::Impl {
    Contents own;  // unused while `kept` is set
    std::shared_ptr<const KeptProfileLists> kept;

    const Contents& Get() const { return kept ? kept->contents : own; }
    Contents& Change()
    {
        if (kept) {
            own = kept->contents;
            kept.reset();
        }
        return own;
    }
};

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
    return &d_->Get().names;
}

template <class Base>
void ProfileLists<Base>::SetListName(const std::vector<std::string>& names)
{
    d_->Change().names = names;
}

template <class Base>
const std::vector<VeskProfileInfo>* ProfileLists<Base>::GetListProfile() const
{
    return &d_->Get().profiles;
}

template <class Base>
void ProfileLists<Base>::SetListProfile(const std::vector<VeskProfileInfo>& profiles)
{
    d_->Change().profiles = profiles;
}

template <class Base>
int ProfileLists<Base>::GetStreamSize() const
{
    if (d_->kept) return static_cast<int>(d_->kept->stream.size());
    return SizeOf(d_->own);
}

template <class Base>
bool ProfileLists<Base>::ToStream(MemoryStream& stream) const
{
    if (d_->kept) return stream.WriteBytes(d_->kept->stream.data(), static_cast<int>(d_->kept->stream.size()));
    return d_->own.Write(stream);
}

template <class Base>
bool ProfileLists<Base>::FromStream(MemoryStream& stream)
{
    return d_->Change().Read(stream, false);
}

template <class Base>
int ProfileLists<Base>::FromStream(const unsigned char* buffer, int length)
{
    return ReadExactly(d_->Change(), buffer, length);
}

template <class Base>
int ProfileLists<Base>::Head() const
{
    return d_->Get().head;
}

template <class Base>
void ProfileLists<Base>::SetHead(int head)
{
    // Setting the head it has leaves kept contents shared.
    if (d_->Get().head != head) d_->Change().head = head;
}

template <class Base>
bool ProfileLists<Base>::Keep()
{
    if (d_->kept) return true;
    const long long size = d_->own.Size();
    if (size > INT_MAX) return false;
    try {
        auto kept = std::make_shared<KeptProfileLists>();
        kept->stream.resize(static_cast<std::size_t>(size));
        MemoryStream stream(kept->stream.data(), static_cast<int>(size));
        if (!d_->own.Write(stream)) return false;
        kept->contents = std::move(d_->own);
        d_->own = Contents{};
        kept->held = HeldBytes(*kept);
        d_->kept = std::move(kept);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

template <class Base>
void ProfileLists<Base>::ShareContents(const ProfileLists& other)
{
    if (this != &other) *d_ = *other.d_;
}

template <class Base>
std::shared_ptr<const std::vector<unsigned char>> ProfileLists<Base>::KeptStream() const
{
    if (!d_->kept) return nullptr;
    return {d_->kept, &d_->kept->stream};
}

template <class Base>
std::size_t ProfileLists<Base>::KeptHeld() const
{
    return d_->kept ? d_->kept->held : 0;
}

template class ProfileLists<StreamCmd>;
template class ProfileLists<StreamResult>;

CmdGetListProfile::CmdGetListProfile() : ProfileLists<StreamCmd>(COMMAND_ID) {}

ResultCmdGetListProfile::ResultCmdGetListProfile() = default;

}  // namespace Vemra::Farcall
