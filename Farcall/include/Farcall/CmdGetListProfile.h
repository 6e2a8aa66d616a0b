// The profile-list command (id 100) and its result: lists of profile names and of profiles.
#pragma once

#include "Farcall/Cmd.h"
#include "VeskProfileInfo.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Vemra::Farcall {

// Contents of a profile list kept with their stream (ProfileLists::Keep); never changed.
struct KeptProfileLists;

// What the profile-list command and its result share: a leading int32 (the command's OpType,
// the result's Rc), the names and the profiles, and their stream: the int32, the names (count +
// strings), the profiles (count + Name/Xml pairs). Copies are deep, except that kept contents
// are shared: they never change, and a change to an object that holds them copies them first.
template <class Base>
class ProfileLists : public Base {
public:
    ProfileLists(const ProfileLists& other);
    ~ProfileLists() override;
    ProfileLists& operator=(const ProfileLists& other);

    // Both valid while the object lives unchanged.
    const std::vector<std::string>* GetListName() const;
    void SetListName(const std::vector<std::string>& names);
    const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>* GetListProfile() const;
    void SetListProfile(const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>& profiles);

    // Writes the stream of the head, names and profiles once, now, and keeps it with them, so
    // that the objects sharing them (copies, ShareContents) are answered without copying or
    // writing anything. False, with nothing changed, when there is no memory for it.
    bool Keep();
    // The head, names and profiles of `other`: shared when it keeps them, else copied.
    void ShareContents(const ProfileLists& other);
    // The head of `other`, no names, and its profiles at `indices` in that order, sent as spans
    // of the stream `other` keeps: no profile is copied or written again. The lists are made
    // only when looked at (the first look at a selection is not to be made from two threads at
    // once). False, with nothing changed, when `other` keeps nothing, is itself a selection or
    // an index is out of range.
    bool Select(const ProfileLists& other, std::vector<std::size_t> indices);

    int GetStreamSize() const override;
    bool ToStream(MemoryStream& stream) const override;
    // Names replace the object's, profiles are appended to them; only when all was read.
    bool FromStream(MemoryStream& stream) override;
    // The same from exactly `length` received bytes; leftover bytes are refused too.
    int FromStream(const unsigned char* buffer, int length) override;
    using Base::ToStream;

protected:
    template <class... Args>
    explicit ProfileLists(Args... args);
    int Head() const;
    void SetHead(int head);
    // The stream that Keep wrote, shared; null when the contents are not kept.
    std::shared_ptr<const std::vector<unsigned char>> KeptStream() const;
    // The bytes the kept stream and the contents kept with it take; 0 when nothing is kept.
    std::size_t KeptHeld() const;
    // A selection's lead and spans of the kept stream; none for anything else.
    StreamSpans KeptSpans() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class CmdGetListProfile : public ProfileLists<StreamCmd> {
public:
    static constexpr int COMMAND_ID = 100;
    static constexpr int OP_UNKNOWN = 0;
    static constexpr int OP_GET_LIST_NAME = 1;
    static constexpr int OP_GET_LIST_PROFILE = 2;
    static constexpr int OP_SET_LIST_PROFILE = 3;

    CmdGetListProfile();  // a fresh identifier, OpType 0, both lists empty

    int GetOpType() const { return Head(); }
    void SetOpType(int opType) { SetHead(opType); }
};

// Rc is the command's own outcome (0 success, 8 failure or unknown operation), not the
// transport's ResultCode.
class ResultCmdGetListProfile : public ProfileLists<StreamResult> {
public:
    ResultCmdGetListProfile();  // code 0, status 200, Rc 0, both lists empty

    int GetRc() const { return Head(); }
    void SetRc(int rc) { SetHead(rc); }

    // The kept stream: a server sends it as it is.
    std::shared_ptr<const std::vector<unsigned char>> SharedStream() const override { return KeptStream(); }
    std::size_t SharedStreamHeld() const override { return KeptHeld(); }
    StreamSpans SharedStreamSpans() const override { return KeptSpans(); }
};

extern template class ProfileLists<StreamCmd>;
extern template class ProfileLists<StreamResult>;

}  // namespace Vemra::Farcall
