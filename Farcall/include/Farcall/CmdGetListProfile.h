// The profile-list command (id 100) and its result: lists of profile names and of profiles.
#pragma once

#include "Farcall/Cmd.h"
#include "Farcall/VeskProfileInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace Vemra::Farcall {

// Stream: OpType (int32), the names (count + strings), the profiles (count + Name/Xml pairs).
class CmdGetListProfile : public StreamCmd {
public:
    static constexpr int COMMAND_ID = 100;
    static constexpr int OP_UNKNOWN = 0;
    static constexpr int OP_GET_LIST_NAME = 1;
    static constexpr int OP_GET_LIST_PROFILE = 2;
    static constexpr int OP_SET_LIST_PROFILE = 3;

    CmdGetListProfile();
    CmdGetListProfile(const CmdGetListProfile& other);
    ~CmdGetListProfile() override;
    CmdGetListProfile& operator=(const CmdGetListProfile& other);

    int GetOpType() const;
    void SetOpType(int opType);
    const std::vector<std::string>* GetListName() const;  // valid while the object lives
    void SetListName(const std::vector<std::string>& names);
    const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>* GetListProfile() const;
    void SetListProfile(const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>& profiles);

    int GetStreamSize() const override;
    bool ToStream(MemoryStream& stream) const override;
    // Names replace the object's, profiles are appended to them; only when all was read.
    bool FromStream(MemoryStream& stream) override;
    // The same from exactly `length` received bytes; leftover bytes are refused too.
    int FromStream(const unsigned char* buffer, int length) override;
    using StreamCmd::ToStream;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Stream: the same layout with Rc (the command's own outcome: 0 success, 8 failure or unknown
// operation) in place of OpType.
class ResultCmdGetListProfile : public StreamResult {
public:
    ResultCmdGetListProfile();
    ResultCmdGetListProfile(const ResultCmdGetListProfile& other);
    ~ResultCmdGetListProfile() override;
    ResultCmdGetListProfile& operator=(const ResultCmdGetListProfile& other);

    int GetRc() const;
    void SetRc(int rc);
    const std::vector<std::string>* GetListName() const;
    void SetListName(const std::vector<std::string>& names);
    const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>* GetListProfile() const;
    void SetListProfile(const std::vector<Vemra::Vesk::Synch::VeskProfileInfo>& profiles);

    int GetStreamSize() const override;
    bool ToStream(MemoryStream& stream) const override;
    bool FromStream(MemoryStream& stream) override;
    int FromStream(const unsigned char* buffer, int length) override;
    using StreamResult::ToStream;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace Vemra::Farcall
