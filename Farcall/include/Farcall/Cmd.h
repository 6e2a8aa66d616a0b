// Commands and results that one PC sends another, and the streaming interface they share.
#pragma once

#include "Farcall/MemoryStream.h"
#include "platform/guid.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace Vemra::Farcall {

// Result codes of decoding: 0 success, 5 a short or inconsistent stream.
constexpr int STREAM_OK = 0;
constexpr int STREAM_INVALID = 5;

// Base of every command: its type number and the identifier of this one instance (fresh at
// construction; a copy names the same instance). The transport reads and writes both fields.
class Cmd {
public:
    explicit Cmd(int commandId);
    Cmd(const Cmd&) = default;
    Cmd& operator=(const Cmd&) = default;
    virtual ~Cmd();

    // Exact number of bytes ToStream writes.
    virtual int GetStreamSize() const = 0;
    // Writes the stream into `buffer`, which holds at least GetStreamSize() bytes.
    virtual void ToStream(unsigned char* buffer) const = 0;
    // Reads the stream from exactly the `length` bytes received; 5 when they are short, a count
    // or length inside disagrees with them, or bytes are left over. On 5 the object is unchanged.
    virtual int FromStream(const unsigned char* buffer, int length) = 0;

    int CommandId;
    GUID CommandUuid;
};

// A result's stream as its own leading bytes and then spans of its shared stream, in order: a
// result that answers with part of what another holds sends those parts of the one stream.
struct StreamSpans {
    std::vector<unsigned char> lead;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset and length in the shared stream
};

// Base of every result: the transport's result code (0), the status (200 done, 210 pending) and
// the identifier of the command it answers (all zeros until the server or client fills it).
class Result {
public:
    Result() = default;
    Result(const Result&) = default;
    Result& operator=(const Result&) = default;
    virtual ~Result();

    virtual int GetStreamSize() const = 0;
    virtual void ToStream(unsigned char* buffer) const = 0;
    virtual int FromStream(const unsigned char* buffer, int length) = 0;
    // The stream already written, when the result holds it as bytes shared unchanged with other
    // results that answer alike; null when ToStream writes it. A server sends these bytes
    // themselves, so a reply that many peers ask for is written once.
    virtual std::shared_ptr<const std::vector<unsigned char>> SharedStream() const;
    // The bytes that the shared stream keeps in memory while someone holds it: the stream and
    // whatever it was kept with; 0 without one.
    virtual std::size_t SharedStreamHeld() const;
    // How the result's stream is made of the shared one; no lead and no spans: the whole of it.
    virtual StreamSpans SharedStreamSpans() const;

    int ResultCode = 0;
    int Status = 200;
    GUID CommandUuid{};
};

class IStreamable {
public:
    virtual ~IStreamable() = default;
    virtual int GetStreamSize() const = 0;
    // True when everything was written.
    virtual bool ToStream(MemoryStream& stream) const = 0;
    // True when everything was read; on false the object is unchanged.
    virtual bool FromStream(MemoryStream& stream) = 0;

protected:
    IStreamable() = default;
    IStreamable(const IStreamable&) = default;
    IStreamable& operator=(const IStreamable&) = default;
};

// The buffer operations of Cmd on top of the IStreamable ones. The buffer read refuses leftover
// bytes after the IStreamable read; a class whose contents must stay unchanged then overrides it.
class StreamCmd : public Cmd, public IStreamable {
public:
    explicit StreamCmd(int commandId) : Cmd(commandId) {}
    int GetStreamSize() const override = 0;
    void ToStream(unsigned char* buffer) const override;
    int FromStream(const unsigned char* buffer, int length) override;
    using IStreamable::FromStream;
    using IStreamable::ToStream;
};

// The buffer operations of Result on top of the IStreamable ones.
class StreamResult : public Result, public IStreamable {
public:
    StreamResult() = default;
    int GetStreamSize() const override = 0;
    void ToStream(unsigned char* buffer) const override;
    int FromStream(const unsigned char* buffer, int length) override;
    using IStreamable::FromStream;
    using IStreamable::ToStream;
};

}  // namespace Vemra::Farcall
