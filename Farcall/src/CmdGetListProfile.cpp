// The profile-list command and its result with their stream layout.
#include "Farcall/CmdGetListProfile.h"

#include "Farcall/StreamHelpers.h"

#include <algorithm>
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
    // Where each profile's name and text begin in the stream, and after the last where it ends.
    std::vector<std::size_t> offsets;
    std::size_t held = 0;  // the bytes of all this, as far as they are known
};

namespace {

std::size_t HeapBytes(const std::string& s) { return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0; }

// What the kept lists take in memory: the stream, the lists and every text's own buffer.
std::size_t HeldBytes(const KeptProfileLists& kept)
{
    std::size_t bytes = sizeof kept + kept.stream.capacity() + kept.contents.names.capacity() * sizeof(std::string) +
                        kept.contents.profiles.capacity() * sizeof(VeskProfileInfo) +
                        kept.offsets.capacity() * sizeof(std::size_t);
    for (const std::string& name : kept.contents.names) bytes += HeapBytes(name);
    for (const VeskProfileInfo& p : kept.contents.profiles) bytes += HeapBytes(p.Name) + HeapBytes(p.Xml);
    return bytes;
}

}  // namespace

// The object's own contents, the kept ones it shares, or a selection of the kept profiles.
template <class Base>
struct ProfileLists<Base>::Impl {
    Contents own;  // unused while `kept` is set
    std::shared_ptr<const KeptProfileLists> kept;
    std::shared_ptr<const std::vector<std::size_t>> picked;  // with `kept`: the profiles selected
    mutable std::shared_ptr<const Contents> view;            // a selection's lists, once looked at

    const Contents& Get() const
    {
        if (picked) {
            if (!view) {
                auto made = std::make_shared<Contents>();
                made->head = kept->contents.head;
                made->profiles.reserve(picked->size());
                for (const std::size_t i : *picked) made->profiles.push_back(kept->contents.profiles[i]);
                view = std::move(made);
            }
            return *view;
        }
        return kept ? kept->contents : own;
    }
    int Head() const { return kept ? kept->contents.head : own.head; }
    Contents& Change()
    {
        if (kept) {
            own = Get();
            kept.reset();
            picked.reset();
            view.reset();
        }
        return own;
    }
    // A selection's stream: the head, no names and the count, then each profile's bytes.
    long long SelectedSize() const
    {
        long long size = 12;
        for (const std::size_t i : *picked) size += static_cast<long long>(kept->offsets[i + 1] - kept->offsets[i]);
        return size;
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
    if (d_->picked) return static_cast<int>(std::min<long long>(d_->SelectedSize(), INT_MAX));
    if (d_->kept) return static_cast<int>(d_->kept->stream.size());
    return SizeOf(d_->own);
}

template <class Base>
bool ProfileLists<Base>::ToStream(MemoryStream& stream) const
{
    if (d_->picked) {
        const KeptProfileLists& kept = *d_->kept;
        if (!stream.WriteInt32(kept.contents.head) || !stream.WriteInt32(0) ||
            !stream.WriteInt32(static_cast<std::int32_t>(d_->picked->size())))
            return false;
        for (const std::size_t i : *d_->picked)
            if (!stream.WriteBytes(kept.stream.data() + kept.offsets[i],
                                   static_cast<int>(kept.offsets[i + 1] - kept.offsets[i])))
                return false;
        return true;
    }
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
    return d_->Head();
}

template <class Base>
void ProfileLists<Base>::SetHead(int head)
{
    // Setting the head it has leaves kept contents shared.
    if (d_->Head() != head) d_->Change().head = head;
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
        // The profiles follow the head, the names and their count.
        std::size_t at = 4 + static_cast<std::size_t>(VemraStringVectorStreamSize(kept->contents.names)) + 4;
        kept->offsets.reserve(kept->contents.profiles.size() + 1);
        for (const VeskProfileInfo& p : kept->contents.profiles) {
            kept->offsets.push_back(at);
            at += 8 + p.Name.size() + p.Xml.size();
        }
        kept->offsets.push_back(at);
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
bool ProfileLists<Base>::Select(const ProfileLists& other, std::vector<std::size_t> indices)
{
    const std::shared_ptr<const KeptProfileLists> kept = other.d_->kept;
    if (!kept || other.d_->picked) return false;
    for (const std::size_t i : indices)
        if (i >= kept->contents.profiles.size()) return false;
    try {
        d_->picked = std::make_shared<const std::vector<std::size_t>>(std::move(indices));
    } catch (const std::bad_alloc&) {
        return false;
    }
    d_->own = Contents{};
    d_->kept = kept;
    d_->view.reset();
    return true;
}

template <class Base>
StreamSpans ProfileLists<Base>::KeptSpans() const
{
    StreamSpans parts;
    if (!d_->picked) return parts;
    const KeptProfileLists& kept = *d_->kept;
    parts.lead.resize(12);
    MemoryStream lead(parts.lead.data(), 12);
    (void)(lead.WriteInt32(kept.contents.head) && lead.WriteInt32(0) &&
           lead.WriteInt32(static_cast<std::int32_t>(d_->picked->size())));
    // Profiles next to each other in the stream go as one span. A selection of none still has a
    // span, an empty one: no spans at all would send the whole stream.
    for (const std::size_t i : *d_->picked) {
        const std::size_t from = kept.offsets[i];
        const std::size_t length = kept.offsets[i + 1] - from;
        if (!parts.spans.empty() && parts.spans.back().first + parts.spans.back().second == from)
            parts.spans.back().second += length;
        else
            parts.spans.emplace_back(from, length);
    }
    if (parts.spans.empty()) parts.spans.emplace_back(0, 0);
    return parts;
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
