// Command and result bases: fresh identifiers and the buffer forms of the stream operations.
#include "Farcall/Cmd.h"

#include "Keelson/Uuid.h"

namespace Vemra::Farcall {
namespace {

// Reads exactly `length` bytes: anything short, inconsistent or left over is refused.
int ReadAll(IStreamable& object, const unsigned char* buffer, int length)
{
    if (buffer == nullptr || length < 0) return STREAM_INVALID;
    MemoryStream stream = MemoryStream::ForReading(buffer, length);
    return object.FromStream(stream) && stream.Position == length ? STREAM_OK : STREAM_INVALID;
}

}  // namespace

Cmd::Cmd(int commandId) : CommandId(commandId), CommandUuid(Vemra::Core::Uuid().GetId()) {}

Cmd::~Cmd() = default;

Result::~Result() = default;

std::shared_ptr<const std::vector<unsigned char>> Result::SharedStream() const { return nullptr; }

std::size_t Result::SharedStreamHeld() const
{
    const auto stream = SharedStream();
    return stream ? stream->capacity() : 0;
}

StreamSpans Result::SharedStreamSpans() const { return {}; }

void StreamCmd::ToStream(unsigned char* buffer) const
{
    MemoryStream stream(buffer, GetStreamSize());
    ToStream(stream);
}

int StreamCmd::FromStream(const unsigned char* buffer, int length) { return ReadAll(*this, buffer, length); }

void StreamResult::ToStream(unsigned char* buffer) const
{
    MemoryStream stream(buffer, GetStreamSize());
    ToStream(stream);
}

int StreamResult::FromStream(const unsigned char* buffer, int length) { return ReadAll(*this, buffer, length); }

}  // namespace Vemra::Farcall
