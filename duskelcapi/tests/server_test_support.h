// Helpers shared by the request-server and context tests: a scratch folder, history folders made
// by the test writer, and a small client that talks to the request entry in wire form.
#pragma once

#include "protocol/records.h"
#include "protocol/request.h"
#include "protocol/wire.h"
#include "quvo_writer.h"
#include "server/request_server.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "platform/scratch_folder.h"

namespace duskel::servertest {

namespace qw = quvo_writer;

// A scratch folder below the temporary folder, removed with everything in it.
class ScratchFolder : public platform::ScratchFolder {
public:
    ScratchFolder() : platform::ScratchFolder("duskel-server") {}
};

// Runs the listener (control opcode 18) on an ephemeral loopback port, a port the system picks
// because test runs may share a machine, in a thread of its own until Stop() or the end of the
// scope. port() is 0 when it did not start listening.
class RunningListener {
public:
    RunningListener()
    {
        server::SetListenerEndpoint({"127.0.0.1", 0});
        thread_ = std::thread([this] {
            std::vector<std::uint8_t> request(wire::kRequestHeaderSize);
            request[wire::kReqOpcode] = wire::control::kStartListener;
            std::array<std::uint8_t, 16> reply{};
            server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
            status_ = reply[3];
            ended_ = true;
        });
        // Until it listens or its start has ended without listening (a minute only ends the
        // wait for a start that hangs).
        for (int i = 0; i < 12000 && !port_; ++i) {
            port_ = server::ListenerPort();
            if (!port_) {
                if (ended_) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    ~RunningListener() { Stop(); }
    RunningListener(const RunningListener&) = delete;
    RunningListener& operator=(const RunningListener&) = delete;

    std::uint16_t port() const { return port_.value_or(0); }
    // The address a TCP handle is made with; empty when the listener did not start.
    std::string Address() const { return port_ ? "127.0.0.1:" + std::to_string(*port_) : std::string(); }

    // Stops the listener and gives the status its start request ended with (0: it listened).
    int Stop()
    {
        if (thread_.joinable()) {
            server::StopListener();
            thread_.join();
            server::SetListenerEndpoint({});
        }
        return status_;
    }

private:
    std::thread thread_;
    std::optional<std::uint16_t> port_;
    int status_ = -1;
    std::atomic<bool> ended_{false};
};

// One point value per sample, value k * 1.5 + point, status 0 except where `status` says.
struct GroupSpec {
    std::uint32_t inst1 = 0x1234;
    std::uint32_t group = 1;
    int points = 2;
    int files = 1;
    int samplesPerFile = 20;
    std::uint8_t ticksPerSecond = 10;
    std::uint64_t interval = 10;  // ticks between samples
    std::uint64_t startTix = 1000;
    // Without an end header the last file is still being written, as a recorder leaves it.
    bool finishLast = true;
    int version = 64;  // file format version
};

inline double ValueAt(int k, int point)
{
    return k * 1.5 + point;
}

// One sample the writer put in: its absolute tick and the index k of its values.
struct WrittenSample {
    double tick = 0;
    int k = 0;
};

// The writer's options for one file of `spec` starting at absolute tick `start`: ten-tick
// intervals of `spec`, base year 2024 and one double point "TC<n>" per point.
inline qw::Options GroupOptions(const GroupSpec& spec, std::uint64_t start)
{
    qw::Options o;
    o.version = spec.version;
    o.startTix = start;
    o.hist.ticksPerSecond = spec.ticksPerSecond;
    o.hist.baseYear = 2024;
    o.hist.identifier = {1, 2, 3, 4, 5, 6};
    o.interval = spec.interval;
    o.seg.interval1 = spec.interval;
    o.seg.interval2 = spec.interval;
    for (int p = 0; p < spec.points; ++p) {
        qw::Point point;
        point.number = static_cast<std::uint16_t>(p + 1);
        point.doubles = true;
        point.width = 8;
        point.descriptor = u"TC" + std::u16string(1, static_cast<char16_t>(u'1' + p));
        o.points.push_back(point);
    }
    return o;
}

// The state of sample k of `spec`: values ValueAt(k, p), statuses from `statuses` in turn.
inline qw::State GroupState(const GroupSpec& spec, int k, const std::vector<std::uint8_t>& statuses = {})
{
    qw::State s;
    for (int p = 0; p < spec.points; ++p) {
        s.values.push_back(ValueAt(k, p));
    }
    if (!statuses.empty()) {
        s.valueStatus.assign(static_cast<std::size_t>(spec.points), statuses[static_cast<std::size_t>(k) % statuses.size()]);
    }
    return s;
}

// One point (number 1, four bytes a value) at ten ticks a second and ten ticks a sample.
inline qw::Options OnePointOptions(std::uint64_t start = 1000, int version = 64)
{
    qw::Options o;
    o.version = version;
    o.startTix = start;
    o.hist.ticksPerSecond = 10;
    o.interval = 10;
    qw::Point point;
    point.number = 1;
    o.points.push_back(point);
    return o;
}

// Writes the files of a group (one sequence, one segment). Each file opens with a reading record
// (its first state, which the readers treat as the state before the file's first sample) and then
// holds samplesPerFile samples; the samples are returned in order with their absolute ticks.
inline std::vector<WrittenSample> WriteGroup(const std::string& folder, const GroupSpec& spec,
                                             const std::vector<std::uint8_t>& statuses = {})
{
    std::vector<WrittenSample> samples;
    std::uint64_t start = spec.startTix;
    int k = 0;
    for (int f = 0; f < spec.files; ++f) {
        qw::Writer w(GroupOptions(spec, start));
        w.Begin(GroupState(spec, k++, statuses));
        for (int i = 0; i < spec.samplesPerFile; ++i, ++k) {
            w.Sample(GroupState(spec, k, statuses));
            samples.push_back({static_cast<double>(w.AbsTime()), k});
        }
        if (f + 1 < spec.files || spec.finishLast) {
            w.Finish();
        }
        EXPECT_TRUE(w.Save(folder + "/" + qw::FileName("T", spec.inst1, 0, spec.group, static_cast<std::uint32_t>(f))));
        start = w.AbsTime() + spec.interval;
    }
    return samples;
}

// One group of 20 one-second samples whose 11th sample record is damaged (a flipped byte fails
// its checksum).
inline void WriteDamagedGroup(const std::string& folder, std::uint32_t inst1)
{
    GroupSpec spec;
    spec.inst1 = inst1;
    spec.samplesPerFile = 20;
    WriteGroup(folder, spec);
    const std::string path = folder + "/" + qw::FileName("T", inst1, 0, spec.group, 0);
    // Written again by the same writer up to the 10th sample to find where the 11th begins.
    qw::Writer w(GroupOptions(spec, spec.startTix));
    w.Begin(GroupState(spec, 0));
    for (int k = 1; k <= 10; ++k) {
        w.Sample(GroupState(spec, k));
    }
    const std::size_t eleventh = w.Bytes().size();
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good());
    f.seekg(static_cast<std::streamoff>(eleventh + 3));
    char c = 0;
    f.get(c);
    f.seekp(static_cast<std::streamoff>(eleventh + 3));
    f.put(static_cast<char>(c ^ 0x5A));
}

// Talks to the request entry the way the in-process client does, re-reading kept replies.
class WireClient {
public:
    WireClient()
    {
        req_.SetClientKind(wire::kClientKindLibrary);
        req_.SetConnectionKey(0);
        req_.SetLevel(wire::Level::Control);
        Send(wire::control::kCreateContextList);
        req_.SetLevel(wire::Level::Server);
        Send(wire::server::kNewContext);
        context_ = wire::GetU32(&reply_[4]);
        req_.SetLevel(wire::Level::Context);
        req_.SetContextId(context_);
    }
    ~WireClient()
    {
        if (context_ != 0) {
            wire::RequestBuffer close;
            close.SetLevel(wire::Level::Server);
            close.SetOpcode(wire::server::kCloseContext);
            close.PutU32(wire::kReqArgs, context_);
            std::vector<std::uint8_t> reply(wire::kReplyHeaderSize);
            server::HandleRequest(close.data(), close.size(), reply.data(), reply.size());
        }
    }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    std::uint32_t context() const { return context_; }
    wire::RequestBuffer& request() { return req_; }
    const std::vector<std::uint8_t>& reply() const { return reply_; }
    std::uint8_t Status() const { return reply_[wire::kRepStatus]; }
    double ResultTime() const { return wire::GetTimeField(&reply_[4]); }
    std::span<const std::uint8_t> Payload() const { return wire::ReplyPayload(reply_); }

    // Clears the arguments, lets `fill` write them, sends, and grows the reply as the in-process
    // transport does.
    template <typename Fill>
    std::uint8_t Call(std::uint8_t opcode, Fill fill)
    {
        req_.Clear();
        fill(req_);
        return Send(opcode);
    }
    std::uint8_t Call(std::uint8_t opcode)
    {
        return Call(opcode, [](wire::RequestBuffer&) {});
    }

    std::uint8_t SetFolder(const std::string& folder)
    {
        return Call(wire::op::kSetDirectory, [&](wire::RequestBuffer& r) { r.SetPathPayload(folder); });
    }
    std::uint8_t SelectInstrument(std::uint32_t number)
    {
        std::uint8_t s = Call(wire::op::kSetInstrumentNumber, [&](wire::RequestBuffer& r) { r.PutU24(wire::kReqArgs, number); });
        if (s != 0) {
            return s;
        }
        Call(wire::op::kSeriesNumbers);
        const auto series = wire::DecodeByteList(reply_);
        const std::uint8_t highest = series.empty() ? 153 : series.back();
        return Call(wire::op::kSelectSeries, [&](wire::RequestBuffer& r) {
            r.PutByte(wire::kReqArgs, highest);
            r.PutByte(wire::kReqArgs + 1, 0);
        });
    }
    std::uint8_t Open(int group, int maxPoints = -1, bool suspended = false)
    {
        return Call(wire::op::kOpen, [&](wire::RequestBuffer& r) {
            r.PutByte(wire::kReqArgs, static_cast<std::uint8_t>(group));
            r.PutByte(wire::kReqArgs + 1, suspended ? 1 : 0);
            r.PutU16(wire::kReqArgs + 2, static_cast<std::uint16_t>(maxPoints + 1));
        });
    }
    std::uint8_t SetByte(std::uint8_t opcode, std::uint8_t v)
    {
        return Call(opcode, [&](wire::RequestBuffer& r) { r.PutByte(wire::kReqArgs, v); });
    }
    std::uint8_t SetU32(std::uint8_t opcode, std::uint32_t v)
    {
        return Call(opcode, [&](wire::RequestBuffer& r) { r.PutU32(wire::kReqArgs, v); });
    }
    std::uint8_t SetTime(std::uint8_t opcode, double ms)
    {
        return Call(opcode, [&](wire::RequestBuffer& r) { r.PutTime(wire::kReqArgs, ms); });
    }
    // Reads one item; false when the status is not 0.
    bool NextItem(wire::Item& item)
    {
        if (Call(wire::op::kNextItem) != 0) {
            return false;
        }
        wire::ReplyCursor in(Payload());
        return wire::DecodeItem(in, wire::kServerVersion, item);
    }

private:
    std::uint8_t Send(std::uint8_t opcode)
    {
        req_.SetOpcode(opcode);
        server::HandleRequest(req_.data(), req_.size(), reply_.data(), reply_.size());
        if (reply_[wire::kRepStatus] == wire::status::kReplyTooLarge) {
            reply_.resize(wire::GetU24(&reply_[wire::kRepKeptSize]));
            req_.SetOpcode(wire::op::kReread);
            server::HandleRequest(req_.data(), req_.size(), reply_.data(), reply_.size());
            req_.SetOpcode(opcode);
        }
        return reply_[wire::kRepStatus];
    }

    wire::RequestBuffer req_;
    std::vector<std::uint8_t> reply_ = std::vector<std::uint8_t>(wire::kReplyHeaderSize);
    std::uint32_t context_ = 0;
};

}  // namespace duskel::servertest
