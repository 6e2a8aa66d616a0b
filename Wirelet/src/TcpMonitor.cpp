// The TCP listener: the listening socket, the service thread's poll loop that reads every
// connection's request as its bytes arrive and sends the replies, and the workers that run the
// request handler.
#include "Wirelet/Server.h"
#include "Wirelet/CommandHandler.h"

#include "BoundedThread.h"
#include "Socket.h"
#include "Wirelet/FrameReader.h"
#include "Wirelet/Log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <malloc.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Vemra::Wirelet {

using namespace Farcall::Wire;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int LOOP_WAIT_MS = 500;             // the longest poll without a deadline to watch
constexpr int ACCEPT_BACKOFF_MS = 100;        // first pause after an accept that failed otherwise
constexpr int ACCEPT_BACKOFF_MAX_MS = 5000;   // the pause doubles up to this
constexpr int LOG_REPEAT_MS = 10000;          // a repeated failure is logged at most this often
constexpr std::size_t READ_CHUNK = 64 * 1024;  // bytes read from one connection at a time
// Requests of up to SMALL_REQUEST bytes are always read. Beyond that, connections read on only
// while the requests held in memory (arriving or waiting for a worker) stay under the budget;
// the others wait, their time-out running, so many large requests at once cannot exhaust memory.
constexpr std::size_t SMALL_REQUEST = 4 * 1024;
constexpr std::size_t REQUEST_BUDGET = 16 * 1024 * 1024;
constexpr int RECEIVE_BUFFER = 128 * 1024;
// And a send buffer of one connection's share of a turn: the kernel holds little of a reply its
// peer does not read (by default it grew to 4 MB a connection), and what is left of it stays
// counted in the replies' bound.
constexpr int SEND_BUFFER = 256 * 1024;
constexpr std::size_t TURN_SHARE = 1024 * 1024;  // bytes of large requests read in one turn
// Replies of up to SMALL_REPLY bytes are always sent whole. Of larger ones a turn sends at most
// SEND_SHARE bytes to one connection and SEND_TURN_SHARE to all of them together, so a crowd
// taking large replies keeps every turn short and a small request's exchange waits for little.
constexpr std::size_t SMALL_REPLY = 64 * 1024;
constexpr std::size_t SEND_SHARE = 256 * 1024;
constexpr std::size_t SEND_TURN_SHARE = 2 * 1024 * 1024;
// Whole requests of one peer address waiting for a worker; further ones wait in their
// connections, their time-out running, so a peer's backlog is bounded in work and in time.
constexpr std::size_t PEER_QUEUE = 2;
// Records of the service each peer address has had, kept while it is idle; above this many,
// idle records are dropped (a dropped peer starts again level with the least served).
constexpr std::size_t SERVICE_RECORDS = 4 * TcpMonitor::MAX_CONNECTIONS;

// Every byte held for replies made and not yet sent or dropped, all connections together, is
// counted once against REPLY_MEMORY: a reply's own bytes, and the bytes it shares with other
// replies (a result's stream written once, and what that was kept with) once however many
// replies hold them, until the last of those is sent or dropped. A reply larger than SMALL_REPLY
// that would pass it is answered "out of memory" instead (the log says to whom, and which limit
// it met), so a crowd that asks for large answers, each of its own, and does not read them
// cannot take the machine's memory (1,000 such peers took 5.4 GB when only the replies' own
// bytes were counted). A reply made of spans of a shared stream holds only its spans.
// The last REPLY_RESERVE of it is kept for peers known to take their replies that hold no large
// reply yet: a peer address that has closed a connection in order after its whole reply (a close
// that leaves bytes unread resets the connection instead), none of whose large replies has lain
// unread for STALL since, and none of whose large replies is waiting to be sent. So a crowd that fills the rest
// with answers it never reads, which holds each for the whole time-out, does not keep out the
// fetch of a peer that has listed the names first.
// Once replies of TRIM_AFTER bytes have been given back since the last time, and few are held,
// the heap's free memory goes back to the system.
constexpr std::size_t REPLY_MEMORY = 64 * 1024 * 1024;
constexpr std::size_t REPLY_RESERVE = 16 * 1024 * 1024;
constexpr auto STALL = std::chrono::milliseconds(1000);
constexpr std::size_t TRIM_AFTER = 16 * 1024 * 1024;
constexpr std::size_t TRIM_BELOW = 4 * 1024 * 1024;

// The count of reply bytes held, and of those given back since the heap was last trimmed; the
// shared streams that replies hold, each counted once.
class ReplyMemory {
public:
    std::atomic<std::size_t> held{0};
    std::atomic<std::size_t> givenBack{0};

    // Why a reply was not admitted: the bytes it would add, those held then and the limit that
    // applied to its peer.
    struct Refusal {
        std::size_t added = 0;
        std::size_t held = 0;
        std::size_t limit = 0;
        bool reserveKept = false;  // the peer was held to the bound less the reserve
        bool holdsLarge = false;   // because it holds a large reply already (else: not known to read)
    };

    // Counts the reply's bytes for `peer`, those of its shared stream only when no counted reply
    // holds it yet; false, with nothing counted, when that is more than a small reply and would
    // pass the bound, or the bound less the reserve unless the peer `reads` and holds no large
    // reply.
    bool Admit(const ReplyParts& reply, const std::string& peer, bool reads, Refusal* why)
    {
        const std::size_t own = reply.OwnBytes();
        std::lock_guard<std::mutex> guard(lock_);
        const auto large = largeReplies_.find(peer);
        const bool holds = large != largeReplies_.end();
        const std::size_t limit = reads && !holds ? REPLY_MEMORY : REPLY_MEMORY - REPLY_RESERVE;
        const auto it = reply.shared ? shared_.find(reply.shared.get()) : shared_.end();
        const std::size_t sharedBytes =
            reply.shared && it == shared_.end() ? std::max(reply.sharedHeld, reply.shared->capacity()) : 0;
        const std::size_t added = own + sharedBytes;
        if (added > SMALL_REPLY && held + added > limit) {
            *why = Refusal{added, held, limit, limit < REPLY_MEMORY, holds};
            return false;
        }
        // Either may throw: nothing is counted yet.
        if (reply.Size() > SMALL_REPLY) {
            if (holds)
                ++large->second;
            else
                largeReplies_.emplace(peer, 1);
        }
        if (reply.shared) {
            if (it != shared_.end())
                ++it->second.holders;
            else
                try {
                    shared_.emplace(reply.shared.get(), Shared{1, sharedBytes});
                } catch (...) {
                    ForgetLarge(peer, reply.Size());
                    throw;
                }
        }
        held += added;
        return true;
    }

    // Gives back a reply's own bytes, and its shared stream's when it was the last to hold it.
    void Release(std::size_t own, const Bytes* stream, const std::string& peer, std::size_t size)
    {
        std::size_t freed = own;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ForgetLarge(peer, size);
            if (stream != nullptr)
                if (const auto it = shared_.find(stream); it != shared_.end() && --it->second.holders == 0) {
                    freed += it->second.bytes;
                    shared_.erase(it);
                }
            held -= freed;
        }
        givenBack += freed;
    }

private:
    struct Shared {
        std::size_t holders;
        std::size_t bytes;
    };
    void ForgetLarge(const std::string& peer, std::size_t size)
    {
        if (size <= SMALL_REPLY) return;
        if (const auto it = largeReplies_.find(peer); it != largeReplies_.end() && --it->second == 0)
            largeReplies_.erase(it);
    }
    std::mutex lock_;  // guards what follows and makes each admission one step
    std::map<std::string, std::size_t> largeReplies_;  // large replies counted, per peer address
    // Keyed by the stream's address: an entry lives only while a charge keeps its stream alive.
    std::unordered_map<const Bytes*, Shared> shared_;
};

// A reply's bytes counted in ReplyMemory (ReplyMemory::Admit) while it lives; it keeps the
// reply's shared stream alive until its count is given back.
class ReplyCharge {
public:
    ReplyCharge() = default;
    ReplyCharge(std::shared_ptr<ReplyMemory> memory, const ReplyParts& reply, std::string peer)
        : memory_(std::move(memory)),
          own_(reply.OwnBytes()),
          size_(reply.Size()),
          shared_(reply.shared),
          peer_(std::move(peer))
    {
    }
    ReplyCharge(ReplyCharge&& other) noexcept
        : memory_(std::move(other.memory_)),
          own_(std::exchange(other.own_, 0)),
          size_(std::exchange(other.size_, 0)),
          shared_(std::move(other.shared_)),
          peer_(std::move(other.peer_))
    {
    }
    ReplyCharge& operator=(ReplyCharge&& other) noexcept
    {
        if (this != &other) {
            Release();
            memory_ = std::move(other.memory_);
            own_ = std::exchange(other.own_, 0);
            size_ = std::exchange(other.size_, 0);
            shared_ = std::move(other.shared_);
            peer_ = std::move(other.peer_);
        }
        return *this;
    }
    ~ReplyCharge() { Release(); }
    void Release()
    {
        if (memory_) memory_->Release(own_, shared_.get(), peer_, size_);
        memory_.reset();
        own_ = 0;
        size_ = 0;
        shared_.reset();  // only now may the stream's address be taken again
    }

private:
    std::shared_ptr<ReplyMemory> memory_;
    std::size_t own_ = 0;
    std::size_t size_ = 0;  // the reply's, shared bytes included
    std::shared_ptr<const Bytes> shared_;
    std::string peer_;
};

// The arrival of the request this worker thread runs a handler for (RequestArrived).
thread_local std::optional<Clock::time_point> tArrived;

struct ArrivalScope {
    explicit ArrivalScope(Clock::time_point arrived) { tArrived = arrived; }
    ~ArrivalScope() { tArrived.reset(); }
    ArrivalScope(const ArrivalScope&) = delete;
    ArrivalScope& operator=(const ArrivalScope&) = delete;
};

struct AddrInfoFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// One request on its way through a worker. The service thread fills the request and may mark the
// exchange abandoned; the worker fills the reply and then sets `done`.
struct Exchange {
    Bytes request;
    std::string peer;
    Clock::time_point arrived{};  // when the request was whole
    ReplyParts reply;         // the reply body; empty when there is none to send
    ReplyCharge charge;       // its own bytes, counted until it is dropped
    std::atomic<bool> abandoned{false};  // the peer has gone: not to be run
    std::atomic<bool> done{false};
};

// One accepted connection and where its exchange stands. Held: its request is whole but its
// peer has PEER_QUEUE requests waiting already; it is queued as soon as one is taken.
struct Connection {
    enum class Phase { Request, Held, Working, Reply, Drain };

    Net::UniqueFd fd;
    std::string peer;
    Phase phase = Phase::Request;
    FrameReader reader;
    std::shared_ptr<Exchange> exchange;
    std::array<unsigned char, FRAME_PREFIX_SIZE> prefix{};  // the reply's length, sent before it
    ReplyParts frame;      // the reply body, sent from where the worker left it
    ReplyCharge charge;    // its own bytes, counted until it is sent or dropped
    std::size_t sent = 0;  // bytes of prefix and body sent
    std::size_t requestBytes = 0;  // held for the worker while the phase is Held or Working
    Clock::time_point deadline;  // fixed per phase: bytes that trickle in do not move it
    Clock::time_point lastSent;  // when the reply began or its peer last took some of it
    bool unread = false;         // a large reply that has lain unread for STALL
};

// Counts a repeated failure and says whether it is time to log it again.
struct Throttle {
    Clock::time_point last{};
    long long suppressed = 0;
    bool Due(Clock::time_point now)
    {
        if (last != Clock::time_point{} && now - last < std::chrono::milliseconds(LOG_REPEAT_MS)) {
            ++suppressed;
            return false;
        }
        last = now;
        return true;
    }
    long long TakeSuppressed() { return std::exchange(suppressed, 0); }
};

// The state the service thread and the workers share, held through shared pointers so that a
// thread outliving Stop's wait finds its sockets and queue still owned.
struct Loop {
    Net::UniqueFd listener;
    Net::UniqueFd wake;   // an eventfd: Stop and finished workers signal it, so poll returns
    Net::UniqueFd spare;  // a descriptor kept in reserve to turn peers away when none is left
    RequestHandler* handler = nullptr;
    std::chrono::milliseconds requestTimeout{TcpMonitor::REQUEST_TIMEOUT_MS};
    std::size_t peerLimit = TcpMonitor::PEER_CONNECTIONS;
    std::atomic<bool> stop{false};
    std::shared_ptr<ReplyMemory> replyMemory = std::make_shared<ReplyMemory>();
    Clock::time_point lastTrim{};
    std::mutex memoryLogLock;  // workers log refused replies
    Throttle memoryLog;

    // Requests waiting for a worker, a queue per peer address; guarded by queueLock. Workers take
    // the peers in turn, the one with the least work first: the handler time its requests have
    // had (finished, and so far of those running) and will need (those waiting, each at what its
    // last one took, or at what requests typically take when it has had none); of equals the one
    // served longest ago. A peer that has been idle starts level with the least served of the
    // busy ones, so neither its past nor a crowd with a backlog of costly requests puts a peer
    // that asks little behind them; and when none is busy, level with the last of them (`level`),
    // so a crowd that was idle while one peer was served, as peers that never read are until the
    // time-out closes their connections, does not come back all at once ahead of that peer's next
    // request (a real list waited behind 174 of their turns, 0.9 s).
    std::mutex queueLock;
    std::condition_variable queued;
    struct PeerWork {
        std::deque<std::shared_ptr<Exchange>> waiting;
        Clock::duration served{};      // handler time of its finished requests
        std::size_t running = 0;       // its requests in a handler now
        Clock::duration runningSince{};  // the sum of their start times (since the clock's epoch)
        std::uint64_t lastTurn = 0;    // when it was last served, in turns taken; 0: never
        Clock::duration lastCost{};    // handler time of its last finished request
        bool measured = false;         // lastCost is known
        bool reads = false;            // takes its replies: may use the reserve of reply memory
    };
    std::map<std::string, PeerWork> work;
    std::size_t waitingCount = 0;  // requests in all the peers' queues
    std::uint64_t turns = 0;       // turns taken so far
    Clock::duration typical{};     // a running average of the handler time of finished requests
    Clock::duration level{};       // the least service of the busy peers, or of the last busy one

    void Run();
    void Work();
    // Gives the exchange its reply, counted, or "out of memory" when a large one would pass the bound.
    void Charge(Exchange& exchange, ReplyParts reply);
    // Gives the heap's free memory back after large replies have gone.
    void TrimAfterLargeReplies(Clock::time_point now);
    // Takes the reserve of reply memory from the peers whose large replies lie unread.
    void MarkUnread(Clock::time_point now);

private:
    static Clock::duration Served(const PeerWork& w, Clock::duration sinceEpoch);
    std::optional<Clock::duration> LeastBusy(Clock::duration sinceEpoch) const;
    Clock::duration Demand(const PeerWork& w, Clock::duration sinceEpoch) const;
    void Finished(const std::string& peer, Clock::time_point started, Clock::time_point ended);

    std::vector<Connection> connections;
    std::map<std::string, std::size_t> perPeer;  // open connections per peer address
    std::chrono::milliseconds acceptBackoff{ACCEPT_BACKOFF_MS};
    long long acceptFailures = 0;  // in the current episode of failed accepts
    Throttle acceptLog;
    Throttle refusedLog;
    Throttle abandonedLog;
    Throttle fullLog;
    Throttle timeoutLog;
    unsigned char chunk[READ_CHUNK];
    std::size_t requestBytesHeld = 0;  // bytes of the requests in memory, as of this turn of the loop
    std::size_t turnShare = 0;         // bytes of large requests this turn may still read
    std::size_t sendShare = 0;         // bytes of large replies this turn may still send
    std::size_t turnStart = 0;         // connections take turns at being read first

    bool Metered(const Connection& c) const { return c.reader.Received() >= SMALL_REQUEST; }
    static bool Whole(const Connection& c)
    {
        return c.phase == Connection::Phase::Held || c.phase == Connection::Phase::Working;
    }

    void Accept(Clock::time_point now, Clock::time_point* acceptPause);
    bool TurnAway(int error);
    void Reap(const std::string& peer, Clock::time_point now);
    Connection* Oldest();
    void MakeRoom(Clock::time_point now);
    // Moves the exchange on as far as the socket allows; false when the connection is done.
    bool Progress(Connection& c, short revents, Clock::time_point now);
    bool ReadRequest(Connection& c);
    bool Dispatch(Connection& c);
    bool Enqueue(Connection& c);
    void StartReply(Connection& c, Clock::time_point now);
    void SetReads(const std::string& peer, bool reads);
    void Close(Connection& c);
    void Signal();
};

// True when the peer has closed or reset the connection; the bytes it sent stay unread.
bool PeerGone(int fd)
{
    unsigned char b = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) return false;
        if (n == 0) return true;
        if (errno == EINTR) continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

void Loop::Signal()
{
    const std::uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
}

void Loop::Run()
{
    DebugLog("Monitor, SvcLoop started");
    Clock::time_point acceptPause{};
    std::vector<pollfd> fds;
    for (;;) {
        Clock::time_point now = Clock::now();
        // A full table still accepts while one of its requests is still arriving (it gives way).
        const bool roomy = connections.size() < TcpMonitor::MAX_CONNECTIONS || Oldest() != nullptr;
        const bool listening = roomy && now >= acceptPause;
        requestBytesHeld = 0;
        for (const Connection& c : connections)
            requestBytesHeld += Whole(c) ? c.requestBytes : c.reader.Reserved();
        fds.clear();
        fds.push_back({listening ? listener.get() : -1, POLLIN, 0});
        fds.push_back({wake.get(), POLLIN, 0});
        auto wait = std::chrono::milliseconds(LOOP_WAIT_MS);
        for (const Connection& c : connections) {
            short events = POLLIN;
            if (c.phase == Connection::Phase::Request && Metered(c) && requestBytesHeld >= REQUEST_BUDGET) events = 0;
            if (Whole(c)) events = POLLRDHUP;  // only the peer's close
            if (c.phase == Connection::Phase::Reply) events = POLLOUT;
            fds.push_back({c.fd.get(), events, 0});
            if (c.phase != Connection::Phase::Working)
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now));
        }
        if (!listening && now < acceptPause)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(acceptPause - now));
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait.count(), 0)));
        if (n < 0 && errno != EINTR) {
            DebugLog("Monitor, SvcLoop finished on select error, lasterr = %d", errno);
            break;
        }
        if (stop) {
            DebugLog("Monitor, SvcLoop finished on stop flag");
            break;
        }
        if (n > 0 && (fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)!::read(wake.get(), &count, sizeof count);
        }
        now = Clock::now();
        TrimAfterLargeReplies(now);
        // Connections first: the poll results index the connections as they were.
        turnShare = TURN_SHARE;
        sendShare = SEND_TURN_SHARE;
        turnStart = connections.empty() ? 0 : (turnStart + 1) % connections.size();
        // The first large reply ready to take bytes that this turn's send share did not reach:
        // the next turn begins with it, so large replies are sent in a round rather than when the
        // turn order comes round to them (a client's fetch among 250 peers reading answers as
        // large waited up to 3 s, most of it for the order to reach it again).
        int resume = -1;
        for (std::size_t k = 0; k < connections.size(); ++k) {
            const std::size_t i = (turnStart + k) % connections.size();
            Connection& c = connections[i];
            const short revents = n > 0 ? fds[i + 2].revents : 0;
            bool keep = true;
            if (c.phase == Connection::Phase::Working && c.exchange->done.load(std::memory_order_acquire)) {
                StartReply(c, now);
                if (c.phase == Connection::Phase::Drain) keep = false;  // the handler gave no reply
            }
            if (keep && c.phase == Connection::Phase::Held) keep = Enqueue(c);
            if (keep && revents != 0) {
                if (resume < 0 && sendShare == 0 && (revents & POLLOUT) != 0 && c.phase == Connection::Phase::Reply &&
                    c.frame.Size() > SMALL_REPLY)
                    resume = c.fd.get();
                keep = Progress(c, revents, now);
            } else if (keep && c.phase != Connection::Phase::Working && now >= c.deadline) {
                if (timeoutLog.Due(now))
                    DebugLog("Monitor, SvcLoop, connection from %s closed: %s not done within %lld ms (%lld more "
                             "since the last line)",
                             c.peer.c_str(), c.phase == Connection::Phase::Request || c.phase == Connection::Phase::Held
                                 ? "its request was"
                                 : "the exchange was",
                             static_cast<long long>(requestTimeout.count()), timeoutLog.TakeSuppressed());
                keep = false;
            }
            if (!keep) Close(c);
        }
        MarkUnread(now);
        std::erase_if(connections, [](const Connection& c) { return !c.fd; });
        for (std::size_t i = 0; resume >= 0 && i < connections.size(); ++i)
            if (connections[i].fd.get() == resume) {
                turnStart = (i + connections.size() - 1) % connections.size();  // the next turn adds one
                break;
            }
        if (n > 0 && listening && (fds[0].revents & POLLIN) != 0) Accept(Clock::now(), &acceptPause);
    }
    DebugLog("Monitor, SvcLoop finished");
    for (Connection& c : connections) Close(c);
    connections.clear();
    std::lock_guard<std::mutex> guard(queueLock);
    work.clear();
    waitingCount = 0;
}

void Loop::Close(Connection& c)
{
    if (c.exchange) {
        c.exchange->abandoned = true;  // a worker that has not taken it skips it
        if (c.phase == Connection::Phase::Working) {
            // Out of its peer's queue at once, so it holds no place a held request could take.
            std::lock_guard<std::mutex> guard(queueLock);
            if (const auto it = work.find(c.peer); it != work.end()) {
                auto& waiting = it->second.waiting;
                if (const auto at = std::find(waiting.begin(), waiting.end(), c.exchange); at != waiting.end()) {
                    waiting.erase(at);
                    --waitingCount;
                    Signal();  // a held request of that peer may take its place at the next turn
                }
            }
        }
    }
    if (c.fd) {
        const auto it = perPeer.find(c.peer);
        if (it != perPeer.end() && --it->second == 0) perPeer.erase(it);
    }
    // What was held for its reply is given back now, not when the table is next swept.
    c.frame = ReplyParts{};
    c.charge.Release();
    c.fd.reset();
}

void Loop::SetReads(const std::string& peer, bool reads)
{
    std::lock_guard<std::mutex> guard(queueLock);
    try {
        if (reads)
            work[peer].reads = true;
        else if (const auto it = work.find(peer); it != work.end())
            it->second.reads = false;
    } catch (const std::bad_alloc&) {
        // Unrecorded, the peer is held to the rest of the bound as a stranger is.
    }
}

void Loop::MarkUnread(Clock::time_point now)
{
    for (Connection& c : connections)
        if (c.fd && c.phase == Connection::Phase::Reply && !c.unread && c.frame.Size() > SMALL_REPLY &&
            now - c.lastSent >= STALL) {
            c.unread = true;
            SetReads(c.peer, false);
        }
}

void Loop::Accept(Clock::time_point now, Clock::time_point* acceptPause)
{
    for (;;) {
        if (connections.size() >= TcpMonitor::MAX_CONNECTIONS && Oldest() == nullptr) {
            if (fullLog.Due(now))
                DebugLog("Monitor, SvcLoop, Max number of clients, further clients wait until one is closed");
            return;
        }
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        Net::UniqueFd fd(
            ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) return;
            if (error == EINTR || error == ECONNABORTED) continue;
            // One line when the failures start, then one at most every LOG_REPEAT_MS.
            if (++acceptFailures == 1) {
                acceptLog = Throttle{};
                acceptLog.Due(now);
                DebugLog("Monitor, SvcLoop accept error, lasterr = %d", error);
            } else if (acceptLog.Due(now)) {
                DebugLog("Monitor, SvcLoop accept error, lasterr = %d (%lld more since the last line)", error,
                         acceptLog.TakeSuppressed());
            }
            if (TurnAway(error)) continue;
            // Nothing to turn the peer away with: wait, longer each time, before trying again.
            *acceptPause = now + acceptBackoff;
            acceptBackoff = std::min(acceptBackoff * 2, std::chrono::milliseconds(ACCEPT_BACKOFF_MAX_MS));
            return;
        }
        if (acceptFailures > 0) {
            DebugLog("Monitor, SvcLoop accepts again after %lld failed accepts", acceptFailures);
            acceptFailures = 0;
        }
        acceptBackoff = std::chrono::milliseconds(ACCEPT_BACKOFF_MS);
        try {
            std::string peer = Net::NumericHost(reinterpret_cast<const sockaddr*>(&address), length);
            const auto heldBy = [this](const std::string& p) {
                const auto it = perPeer.find(p);
                return it == perPeer.end() ? std::size_t{0} : it->second;
            };
            if (heldBy(peer) >= peerLimit) Reap(peer, now);
            if (const std::size_t held = heldBy(peer); held >= peerLimit) {
                if (refusedLog.Due(now))
                    DebugLog("Monitor, SvcLoop, connection from %s refused: %zu are open from that address (%lld "
                             "more refused since the last line)",
                             peer.c_str(), held, refusedLog.TakeSuppressed());
                Net::CloseAbortively(fd);
                continue;
            }
            if (connections.size() >= TcpMonitor::MAX_CONNECTIONS) MakeRoom(now);
            Connection c;
            c.fd = std::move(fd);
            c.peer = std::move(peer);
            c.deadline = now + requestTimeout;
            connections.push_back(std::move(c));
            ++perPeer[connections.back().peer];
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

// The connection whose request has been arriving longest; null when every request is whole.
Connection* Loop::Oldest()
{
    Connection* oldest = nullptr;
    for (Connection& c : connections)
        if (c.fd && c.phase == Connection::Phase::Request && (oldest == nullptr || c.deadline < oldest->deadline))
            oldest = &c;
    return oldest;
}

// With every slot taken, the oldest unfinished request gives way to a new peer, so a crowd of
// slow peers cannot keep a quick client out for their whole time-out.
void Loop::MakeRoom(Clock::time_point now)
{
    Connection* oldest = Oldest();
    if (oldest == nullptr) return;
    if (fullLog.Due(now))
        DebugLog("Monitor, SvcLoop, Max number of clients, the unfinished request from %s gives way (%lld more "
                 "since the last line)",
                 oldest->peer.c_str(), fullLog.TakeSuppressed());
    Close(*oldest);
    std::erase_if(connections, [](const Connection& c) { return !c.fd; });
}

// Moves the peer's connections on before it is refused: a client that asks again at once has
// closed its last connection already, but the loop may not have seen it yet.
void Loop::Reap(const std::string& peer, Clock::time_point now)
{
    for (Connection& c : connections) {
        if (!c.fd || c.peer != peer) continue;
        pollfd p{c.fd.get(), static_cast<short>(c.phase == Connection::Phase::Reply ? POLLOUT : POLLIN | POLLRDHUP), 0};
        if (Whole(c)) p.events = POLLRDHUP;
        if (::poll(&p, 1, 0) > 0 && p.revents != 0 && !Progress(c, p.revents, now)) Close(c);
    }
}

// Out of descriptors: gives up the spare one for a moment to take the waiting peer and close it.
// True when a peer was turned away (the next one may be waiting too).
bool Loop::TurnAway(int error)
{
    if ((error != EMFILE && error != ENFILE) || !spare) return false;
    spare.reset();
    Net::UniqueFd waiting(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const bool turned = static_cast<bool>(waiting);
    Net::CloseAbortively(waiting);
    spare.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    return turned && spare;
}

bool Loop::Progress(Connection& c, short revents, Clock::time_point now)
{
    switch (c.phase) {
    case Connection::Phase::Request:
        return ReadRequest(c);
    case Connection::Phase::Held:
    case Connection::Phase::Working:
        // The peer closed or reset before its reply: the request is not run if no worker has it yet.
        if (c.exchange && !c.exchange->done && abandonedLog.Due(now))
            DebugLog("Monitor, SvcLoop, connection from %s closed before its reply (%lld more since the last line)",
                     c.peer.c_str(), abandonedLog.TakeSuppressed());
        return false;
    case Connection::Phase::Reply: {
        const std::size_t total = FRAME_PREFIX_SIZE + c.frame.Size();
        const bool small = c.frame.Size() <= SMALL_REPLY;
        const std::size_t until = small ? total : std::min(total, c.sent + std::min(SEND_SHARE, sendShare));
        if (c.sent == until) return (revents & (POLLHUP | POLLERR)) == 0;  // waits for the next turn
        while (c.sent < until) {
            // What is left of the pieces up to `until`: the prefix, the head, the shared stream
            // or its spans, the tail; a few at a time when the spans are many.
            constexpr int MOST = 64;
            iovec parts[MOST];
            int count = 0;
            std::size_t at = 0;
            const auto add = [&](const unsigned char* data, std::size_t size) {
                const std::size_t from = std::max(at, c.sent);
                const std::size_t to = std::min(at + size, until);
                if (from < to && count < MOST) parts[count++] = {const_cast<unsigned char*>(data) + (from - at), to - from};
                at += size;
            };
            add(c.prefix.data(), c.prefix.size());
            add(c.frame.head.data(), c.frame.head.size());
            if (c.frame.shared && c.frame.spans.empty()) add(c.frame.shared->data(), c.frame.shared->size());
            if (c.frame.shared)
                for (const auto& [offset, length] : c.frame.spans) {
                    if (at >= until || count == MOST) break;
                    add(c.frame.shared->data() + offset, length);
                }
            add(c.frame.tail.data(), c.frame.tail.size());
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = static_cast<std::size_t>(count);
            const ssize_t n = ::sendmsg(c.fd.get(), &message, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return (revents & (POLLHUP | POLLERR)) == 0;
            if (n <= 0) return false;
            c.sent += static_cast<std::size_t>(n);
            c.lastSent = now;
            if (!small) sendShare -= std::min(sendShare, static_cast<std::size_t>(n));
        }
        if (c.sent < total) return true;
        c.frame = ReplyParts{};
        c.charge.Release();
        c.phase = Connection::Phase::Drain;
        return true;
    }
    case Connection::Phase::Drain:
        // One read a turn: what a peer sends after its reply costs no more than its share.
        for (;;) {
            const ssize_t n = ::recv(c.fd.get(), chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            // Closed in order after its whole reply: the peer has read it (a close that leaves
            // bytes unread resets the connection instead).
            if (n == 0) SetReads(c.peer, true);
            return n > 0;  // the peer's close ends the exchange
        }
    }
    return false;
}

// Reads a connection once per turn of the loop: a small request up to where the budget starts,
// a large one a chunk at most and only while the turn's share lasts. A turn thus stays short,
// and a quick client's request is not kept waiting behind others' large ones.
bool Loop::ReadRequest(Connection& c)
{
    const bool metered = Metered(c);
    std::size_t room = sizeof chunk;
    if (!metered) {
        room = std::min(room, SMALL_REQUEST - c.reader.Received() + FRAME_PREFIX_SIZE);
    } else {
        if (requestBytesHeld >= REQUEST_BUDGET) return !PeerGone(c.fd.get());  // waits; a reset still ends it
        if (turnShare == 0) return true;
        room = std::min(room, turnShare);
    }
    ssize_t n = 0;
    do {
        n = ::recv(c.fd.get(), chunk, room, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;  // closed or failed: a request cut short gets no reply
    if (metered) turnShare -= static_cast<std::size_t>(n);
    const std::size_t reserved = c.reader.Reserved();
    c.reader.Feed(chunk, static_cast<std::size_t>(n));  // bytes after the frame are dropped
    requestBytesHeld += c.reader.Reserved() - std::min(reserved, c.reader.Reserved());
    if (c.reader.GetState() == FrameReader::State::Failed) return false;
    if (c.reader.GetState() == FrameReader::State::Complete) return Dispatch(c);
    return true;
}

// Hands a whole request to the workers, unless its peer has already gone.
bool Loop::Dispatch(Connection& c)
{
    if (handler == nullptr || PeerGone(c.fd.get())) return false;
    try {
        auto exchange = std::make_shared<Exchange>();
        exchange->request = c.reader.TakeBody();
        c.requestBytes = exchange->request.capacity();
        exchange->peer = c.peer;
        exchange->arrived = Clock::now();
        c.exchange = std::move(exchange);
    } catch (const std::bad_alloc&) {
        return false;
    }
    c.phase = Connection::Phase::Held;
    return Enqueue(c);
}

// Puts a held request into its peer's queue when that has room; else it stays held. False when
// the queue cannot grow (out of memory): the connection is then closed unanswered.
bool Loop::Enqueue(Connection& c)
{
    {
        std::lock_guard<std::mutex> guard(queueLock);
        try {
            auto [it, added] = work.try_emplace(c.peer);
            PeerWork& w = it->second;
            if (w.waiting.size() >= PEER_QUEUE) return true;
            if (w.waiting.empty() && w.running == 0) {
                // Back from idle (or new): level with the least served of the busy peers, or
                // with the last busy one.
                if (const auto least = LeastBusy(Clock::now().time_since_epoch())) level = std::max(level, *least);
                w.served = std::max(w.served, level);
            }
            w.waiting.push_back(c.exchange);
            ++waitingCount;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    queued.notify_one();
    c.phase = Connection::Phase::Working;
    return true;
}

void Loop::StartReply(Connection& c, Clock::time_point now)
{
    std::shared_ptr<Exchange> exchange = std::move(c.exchange);
    c.deadline = now + requestTimeout;
    c.sent = 0;
    c.phase = Connection::Phase::Drain;
    if (exchange->reply.Size() == 0) return;
    // The body is sent from the worker's buffer and the bytes it shares with other replies: a
    // copy of every large reply on this one thread would hold up every other connection's turn.
    c.prefix = FramePrefix(exchange->reply.Size());
    c.frame = std::move(exchange->reply);
    c.charge = std::move(exchange->charge);
    c.phase = Connection::Phase::Reply;
    c.lastSent = now;
    c.unread = false;
}

void Loop::Work()
{
    for (;;) {
        std::shared_ptr<Exchange> exchange;
        Clock::time_point started;
        bool roomMade = false;
        {
            std::unique_lock<std::mutex> guard(queueLock);
            queued.wait_for(guard, std::chrono::milliseconds(LOOP_WAIT_MS), [this] { return stop || waitingCount > 0; });
            if (stop) return;
            if (waitingCount == 0) continue;
            started = Clock::now();
            PeerWork* next = nullptr;
            Clock::duration least{};
            for (auto& [peer, w] : work) {
                if (w.waiting.empty()) continue;
                const Clock::duration demand = Demand(w, started.time_since_epoch());
                if (next == nullptr || demand < least || (demand == least && w.lastTurn < next->lastTurn)) {
                    next = &w;
                    least = demand;
                }
            }
            if (next == nullptr) continue;  // not reached: waitingCount counts the queues' requests
            roomMade = next->waiting.size() == PEER_QUEUE;
            exchange = std::move(next->waiting.front());
            next->waiting.pop_front();
            --waitingCount;
            ++next->running;
            next->runningSince += started.time_since_epoch();
            next->lastTurn = ++turns;
        }
        if (roomMade) Signal();  // a held request of that peer may follow
        if (!exchange->abandoned) {
            try {
                ReplyParts reply;
                const ArrivalScope arrival(exchange->arrived);
                if (handler->HandleRequest(exchange->request.data(), exchange->request.size(), exchange->peer,
                                           &reply) == RC_SUCCESS)
                    Charge(*exchange, std::move(reply));
            } catch (...) {
                exchange->reply = ReplyParts{};
            }
        }
        Bytes().swap(exchange->request);
        Finished(exchange->peer, started, Clock::now());
        exchange->done.store(true, std::memory_order_release);
        Signal();
    }
}

void Loop::Charge(Exchange& exchange, ReplyParts reply)
{
    bool reads = false;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        if (const auto it = work.find(exchange.peer); it != work.end()) reads = it->second.reads;
    }
    std::string peer = exchange.peer;  // the charge's copy, made before anything is counted
    ReplyMemory::Refusal why;
    if (!replyMemory->Admit(reply, peer, reads, &why)) {
        reply = ReplyParts{};
        {
            std::lock_guard<std::mutex> guard(memoryLogLock);
            if (memoryLog.Due(Clock::now()))
                DebugLog("Monitor, a reply of %zu bytes to %s answered out of memory: unsent replies hold %zu bytes, "
                         "its limit is %zu (%s) (%lld more since the last line)",
                         why.added, exchange.peer.c_str(), why.held, why.limit,
                         !why.reserveKept ? "the bound of all unsent replies"
                         : why.holdsLarge ? "the bound less the reserve: the address holds a large reply already"
                                          : "the bound less the reserve: the address is not known to read its replies",
                         memoryLog.TakeSuppressed());
        }
        Request decoded;
        (void)DecodeRequest(exchange.request.data(), exchange.request.size(), &decoded);
        exchange.reply.head = EncodeStatusReply(decoded.id, STATUS_DONE, RC_OUT_OF_MEMORY);
        return;
    }
    exchange.charge = ReplyCharge(replyMemory, reply, std::move(peer));
    exchange.reply = std::move(reply);
}

void Loop::TrimAfterLargeReplies(Clock::time_point now)
{
    if (replyMemory->givenBack < TRIM_AFTER || replyMemory->held > TRIM_BELOW) return;
    if (lastTrim != Clock::time_point{} && now - lastTrim < std::chrono::seconds(1)) return;
    replyMemory->givenBack = 0;
    lastTrim = now;
    ::malloc_trim(0);
}

// A peer's service: the handler time of its finished requests and so far of its running ones.
Clock::duration Loop::Served(const PeerWork& w, Clock::duration sinceEpoch)
{
    return w.served + sinceEpoch * static_cast<Clock::rep>(w.running) - w.runningSince;
}

// The least service of the peers with requests waiting or running; none when all are idle.
std::optional<Clock::duration> Loop::LeastBusy(Clock::duration sinceEpoch) const
{
    std::optional<Clock::duration> least;
    for (const auto& [peer, w] : work) {
        if (w.waiting.empty() && w.running == 0) continue;
        const Clock::duration had = Served(w, sinceEpoch);
        if (!least || had < *least) least = had;
    }
    return least;
}

// A peer's service and the estimated handler time of its waiting requests.
Clock::duration Loop::Demand(const PeerWork& w, Clock::duration sinceEpoch) const
{
    const Clock::duration each = w.measured ? w.lastCost : typical;
    return Served(w, sinceEpoch) + each * static_cast<Clock::rep>(w.waiting.size());
}

// Books a request's handler time to its peer, and drops idle records when there are too many.
void Loop::Finished(const std::string& peer, Clock::time_point started, Clock::time_point ended)
{
    std::lock_guard<std::mutex> guard(queueLock);
    const auto it = work.find(peer);
    if (it == work.end()) return;  // the loop has ended and dropped its queues
    PeerWork& w = it->second;
    const Clock::duration cost = ended - started;
    w.served += cost;
    w.lastCost = cost;
    w.measured = true;
    typical += (cost - typical) / 8;
    --w.running;
    w.runningSince -= started.time_since_epoch();
    // The level a peer back from idle starts at never falls: when the last busy peer goes idle
    // it stays at that one's service, which the peers idle meanwhile have not had.
    if (w.waiting.empty() && w.running == 0)
        level = std::max(level, LeastBusy(ended.time_since_epoch()).value_or(w.served));
    if (work.size() > SERVICE_RECORDS)
        std::erase_if(work, [](const auto& entry) { return entry.second.waiting.empty() && entry.second.running == 0; });
}

}  // namespace

std::chrono::steady_clock::time_point RequestArrived() { return tArrived.value_or(Clock::now()); }

struct TcpMonitor::Impl {
    Endpoint endpoint;
    std::string host;
    std::uint16_t port = 0;
    RequestHandler* handler = nullptr;
    std::chrono::milliseconds requestTimeout{REQUEST_TIMEOUT_MS};
    std::size_t peerLimit = PEER_CONNECTIONS;
    std::atomic<std::uint16_t> listeningPort{0};
    std::shared_ptr<Loop> loop;
    BoundedThread thread;
    BoundedThread workers[WORKER_THREADS];

    int Prepare(Net::UniqueFd* socket);
};

int TcpMonitor::Impl::Prepare(Net::UniqueFd* socket)
{
    if (SplitAddress(endpoint.GetAddress(), &host, &port) != RC_SUCCESS) {
        DebugLog("Monitor, Prepare, address \"%s\" has no valid port", endpoint.GetAddress().c_str());
        return RC_SOCKET;
    }
    // An empty host listens on every interface; anything else is resolved and bound as given.
    sockaddr_storage bindAddress{};
    socklen_t bindLength = 0;
    if (host.empty()) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(port);
        std::memcpy(&bindAddress, &any, sizeof any);
        bindLength = sizeof any;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
        if (rc != 0 || found == nullptr || found->ai_addrlen > sizeof bindAddress) {
            DebugLog("Monitor, Prepare, resolve \"%s\" failed, rc = %d", host.c_str(), rc);
            return RC_SOCKET;
        }
        std::memcpy(&bindAddress, found->ai_addr, found->ai_addrlen);
        bindLength = found->ai_addrlen;
    }

    Net::UniqueFd fd(::socket(bindAddress.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        DebugLog("Monitor, Prepare, create socket failed, rc = %d", errno);
        return RC_SOCKET;
    }
    const int on = 1;
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        DebugLog("Monitor, Prepare, set sock opt failed, rc = %d", errno);
        return RC_SOCKET;
    }
    // Accepted connections inherit a modest receive buffer: a peer whose reading waits for the
    // request budget then parks little in the kernel, and closing many such peers stays cheap.
    const int receiveBuffer = RECEIVE_BUFFER;
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const int sendBuffer = SEND_BUFFER;
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&bindAddress), bindLength) != 0) {
        DebugLog("Monitor, Prepare, bind socket failed, rc = %d", errno);
        return RC_SOCKET;
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        DebugLog("Monitor, Prepare, listen failed, rc = %d", errno);
        return RC_SOCKET;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        const std::uint16_t p = bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                                            : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port;
        listeningPort = ntohs(p);
    }
    *socket = std::move(fd);
    return RC_SUCCESS;
}

TcpMonitor::TcpMonitor() : d_(std::make_unique<Impl>()) {}

TcpMonitor::~TcpMonitor()
{
    if (d_->loop) Stop();
}

int TcpMonitor::Init(const Endpoint& endpoint)
{
    DebugLog("Monitor, Init");
    d_->endpoint = endpoint;
    return RC_SUCCESS;
}

int TcpMonitor::Shut() { return RC_SUCCESS; }

int TcpMonitor::Start()
{
    if (d_->loop) return RC_SUCCESS;
    Net::UniqueFd socket;
    if (d_->Prepare(&socket) != RC_SUCCESS) return RC_SOCKET;
    try {
        auto loop = std::make_shared<Loop>();
        loop->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!loop->wake) {
            DebugLog("Monitor, Start, wake-up event could not be made, rc = %d", errno);
            d_->listeningPort = 0;
            return RC_SOCKET;
        }
        loop->listener = std::move(socket);
        // A descriptor in reserve: when accept finds none left, it is given up for a moment to
        // take the waiting peer and close it, so the peer learns at once that it is not served.
        loop->spare.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        loop->handler = d_->handler;
        loop->requestTimeout = d_->requestTimeout;
        loop->peerLimit = std::max<std::size_t>(d_->peerLimit, 1);
        for (BoundedThread& worker : d_->workers) {
            if (!worker.Start([loop] { loop->Work(); })) {
                DebugLog("Monitor, Start, worker thread could not be started");
                d_->loop = std::move(loop);
                Stop();
                return RC_SOCKET;
            }
        }
        if (!d_->thread.Start([loop] { loop->Run(); })) {
            DebugLog("Monitor, Start, service thread could not be started");
            d_->loop = std::move(loop);
            Stop();
            return RC_SOCKET;
        }
        d_->loop = std::move(loop);
    } catch (const std::bad_alloc&) {
        d_->listeningPort = 0;
        return RC_SOCKET;
    }
    return RC_SUCCESS;
}

int TcpMonitor::Stop()
{
    DebugLog("Monitor, Stop started");
    const auto giveUp = Clock::now() + std::chrono::milliseconds(STOP_WAIT_MS);
    if (d_->loop) {
        {
            std::lock_guard<std::mutex> guard(d_->loop->queueLock);
            d_->loop->stop = true;
        }
        d_->loop->queued.notify_all();
        const std::uint64_t one = 1;
        (void)!::write(d_->loop->wake.get(), &one, sizeof one);
    }
    const auto left = [&giveUp] {
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()), std::chrono::milliseconds(1));
    };
    switch (d_->thread.Join(left())) {
    case BoundedThread::Joined::Ended:
        break;
    case BoundedThread::Joined::NotRunning:
        DebugLog("Monitor, Stop, wait for thread timeout");
        break;
    case BoundedThread::Joined::TimedOut:
        // The thread keeps its sockets until it ends; they close with it.
        DebugLog("Monitor, Stop, thread did not end within %d ms and is left to end on its own", STOP_WAIT_MS);
        break;
    }
    for (BoundedThread& worker : d_->workers) {
        // A worker inside a slow handler keeps the shared state alive until it returns.
        if (worker.Join(left()) == BoundedThread::Joined::TimedOut)
            DebugLog("Monitor, Stop, a worker did not end within %d ms and is left to end on its own", STOP_WAIT_MS);
    }
    if (d_->loop) {
        // A joined loop no longer touches its listener; one left running keeps its own.
        d_->loop.reset();
    }
    d_->listeningPort = 0;
    DebugLog("Monitor, Stop finished");
    return RC_SUCCESS;
}

void TcpMonitor::SetHandler(RequestHandler* handler) { d_->handler = handler; }

void TcpMonitor::SetRequestTimeout(std::chrono::milliseconds timeout) { d_->requestTimeout = timeout; }

void TcpMonitor::SetPeerConnectionLimit(std::size_t limit) { d_->peerLimit = limit; }

std::uint16_t TcpMonitor::GetListeningPort() const { return d_->listeningPort; }

}  // namespace Vemra::Wirelet
