/*
 * Runs a simulated multidrop loop on a thread of its own. Run polls the descriptor and a wake
 * pipe, gathers bytes, cuts them into requests with ParseRequest and hands each one to Respond.
 * Respond picks the answering device, applies its fault counters and frames the reply with
 * BuildResponse. Send then waits out the turnaround and paces the answer out one character at a
 * time, while SendDueBursts puts unasked burst frames on the line between requests. The device
 * list, the timing and the relay callback are shared with other threads under m_mutex, and Stop,
 * also run by the destructor, ends what Start began.
 */
#include "sim/SimLoop.h"

#include "hart/Codecs.h"
#include "platform/Log.h"
#include "platform/TimeScale.h"
#include "sim/SimCommands.h"
#include "sim/SimModels.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

using namespace std::chrono;

namespace {

// Fault counters: 0 is off, a positive count fires that many times and then stops (2 gives true,
// true, false), and a negative count fires on every call without running out.
bool Consume(int& counter) {
    if (counter == 0)
        return false;
    if (counter > 0)
        --counter;
    return true;
}

// A socket whose master side has gone must not kill the process with SIGPIPE: the loop just
// loses its answer, as a device does when the modem is unplugged. Terminals are written plainly.
ssize_t WriteSome(int fd, const std::uint8_t* p, std::size_t n) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == ENOTSOCK)
        return ::write(fd, p, n);
    return w;
}

// Returns n once every byte is out, or -1 on any error other than EINTR or EAGAIN. A full
// non-blocking descriptor waits up to 100 ms for room and tries again, so this blocks until
// everything is written.
long WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = WriteSome(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN means the descriptor is full: wait for room rather than spin.
            if (errno == EAGAIN) {
                pollfd pfd{fd, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            return -1;
        }
        done += static_cast<std::size_t>(w);
    }
    return static_cast<long>(done);
}

// For frames nobody asked for: what the line cannot take at once is dropped rather than waited
// for, so a terminal that no program reads never stalls the loop.
bool WriteOrDrop(int fd, const std::uint8_t* p, std::size_t n) {
    pollfd pfd{fd, POLLOUT, 0};
    // A zero-timeout poll only asks whether the line takes anything right now; if not, the whole
    // frame is dropped before a byte goes out.
    if (::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLOUT))
        return false;
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::send(fd, p + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && errno == ENOTSOCK)
            w = ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        // A refusal part way through gives up and leaves the frame cut short on the line.
        if (w <= 0)
            return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

SimLoop::SimLoop() = default;

SimLoop::~SimLoop() { Stop(); }

// An unknown model name falls back to KP510. The device is built outside the lock and only the
// push is locked; the returned reference stays valid until RemoveAll, because the unique_ptr keeps
// the device in place while the vector grows.
SimDevice& SimLoop::AddDevice(const QString& model, int pollingAddress, std::uint32_t deviceId) {
    auto d = std::make_unique<SimDevice>();
    if (!ApplyModel(*d, model))
        ApplyModel(*d, QStringLiteral("KP510"));
    d->pollingAddress = static_cast<std::uint8_t>(pollingAddress);
    // Ids are 24 bits on the wire.
    d->deviceId = deviceId & 0xFFFFFF;
    // Serials come from the low 16 bits of the id: 0x123456 keeps 0x3456 = 13398, giving sensor
    // serial 513398 and final assembly 113398.
    d->sensorSerial = 500000 + (deviceId & 0xFFFF);
    d->finalAssembly = 100000 + (deviceId & 0xFFFF);
    // The tag is the first four characters of the model and a two-digit address, so a KP510 at
    // address 3 becomes "KP51-03".
    d->tag = QStringLiteral("%1-%2").arg(d->model.left(4)).arg(pollingAddress, 2, 10, QLatin1Char('0'));
    std::lock_guard lock(m_mutex);
    m_devices.push_back(std::move(d));
    return *m_devices.back();
}

void SimLoop::RemoveAll() {
    std::lock_guard lock(m_mutex);
    m_devices.clear();
}

void SimLoop::SetTiming(const LineTiming& t) {
    std::lock_guard lock(m_mutex);
    m_timing = t;
}

LineTiming SimLoop::Timing() const {
    std::lock_guard lock(m_mutex);
    return m_timing;
}

// Takes no lock of its own, so other threads call it inside With. With duplicate addresses the
// first device added wins.
SimDevice* SimLoop::AtAddress(int pollingAddress) {
    for (auto& d : m_devices)
        if (d->pollingAddress == pollingAddress)
            return d.get();
    return nullptr;
}

// Takes no lock either, and returns the first device added with that id.
SimDevice* SimLoop::ById(std::uint32_t deviceId) {
    for (auto& d : m_devices)
        if (d->deviceId == deviceId)
            return d.get();
    return nullptr;
}

void SimLoop::SetRelayState(std::function<bool(int)> isOn) {
    std::lock_guard lock(m_mutex);
    m_relayOn = std::move(isOn);
}

// The first connected device with a bench position wins and ends the search. Otherwise the first
// connected device at address 0 is kept, unless a later bench device displaces it.
double SimLoop::AnalogCurrent() {
    std::lock_guard lock(m_mutex);
    SimDevice* source = nullptr;
    for (auto& d : m_devices) {
        if (!Connected(*d))
            continue;
        if (d->benchPosition >= 0) {
            source = d.get();
            break;
        }
        if (d->pollingAddress == 0 && !source)
            source = d.get();
    }
    return source ? source->TakeSample().current : 0.0;
}

// A device with no bench position (negative), or a loop with no relay callback, always counts as
// connected.
bool SimLoop::Connected(const SimDevice& d) const {
    return d.benchPosition < 0 || !m_relayOn || m_relayOn(d.benchPosition);
}

// Byte 0 of a long address also carries the master and burst bits, so only its low six bits are
// compared with the manufacturer. Every matching device is returned, and duplicates later become a
// collision.
std::vector<SimDevice*> SimLoop::Addressed(const ParsedRequest& r) {
    std::vector<SimDevice*> out;
    for (auto& d : m_devices) {
        if (!Connected(*d))
            continue;
        const bool match = r.shortFrame ? d->pollingAddress == r.shortAddress
                                        : (r.longAddress[0] & 0x3F) == (d->manufacturer & 0x3F) &&
                                              r.longAddress[1] == d->deviceType &&
                                              hart::GetU24(&r.longAddress[2]) == d->deviceId;
        if (match)
            out.push_back(d.get());
    }
    return out;
}

// The request is counted before the lock is taken, so the atomic counter never waits on it.
std::optional<SimLoop::Answer> SimLoop::Respond(const ParsedRequest& r) {
    ++m_requests;
    std::lock_guard lock(m_mutex);
    Request req;
    req.command = r.command;
    req.data = r.data;
    req.shortFrame = r.shortFrame;
    req.primaryMaster = r.primaryMaster;
    // A broadcast is a long address of all zeros apart from the master and burst bits of byte 0.
    req.broadcast = !r.shortFrame && (r.longAddress[0] & 0x3F) == 0 && r.longAddress[1] == 0 &&
                    r.longAddress[2] == 0 && r.longAddress[3] == 0 && r.longAddress[4] == 0;

    SimDevice* d = nullptr;
    std::optional<Reply> reply;
    bool collided = false;
    // Command 11 by broadcast runs every connected device's handler. The first reply that is not
    // silent is kept, and a second one ends the search as a collision.
    if (req.broadcast && r.command == 11) {
        // Every device compares the tag; only the one that has it answers.
        for (auto& dev : m_devices) {
            if (!Connected(*dev))
                continue;
            if (const Handler* h = Commands().Find(11, *dev, req)) {
                Reply rep = (*h)(*dev, req);
                if (!rep.silent) {
                    if (d) {
                        collided = true;
                        break;
                    }
                    d = dev.get();
                    reply = std::move(rep);
                }
            }
        }
        if (!d)
            return std::nullopt;
    } else {
        // Every connected device at the address hears the request; a quiet one keeps out of the
        // way, the others act on it and talk at the same time.
        for (SimDevice* dev : Addressed(r)) {
            dev->received[r.command]++;
            if (Consume(dev->faults.silent))
                continue;
            if (!d) {
                d = dev;
                continue;
            }
            const Handler* h = Commands().Find(r.command, *dev, req);
            if (h && (*h)(*dev, req).silent)
                continue;
            dev->answers++;
            collided = true;
        }
        if (!d)
            return std::nullopt;
    }
    // On the broadcast path, the received count and the silent fault apply only to the device that
    // was chosen.
    if (req.broadcast && r.command == 11) {
        d->received[r.command]++;
        if (Consume(d->faults.silent))
            return std::nullopt;
    }

    // The answer carries the device's own address, the master bit echoed, and the burst-mode bit
    // while the device is in burst mode.
    const std::uint8_t masterBit = r.primaryMaster ? 0x80 : 0x00;
    const std::uint8_t burstBit = d->burstMode ? 0x40 : 0x00;
    std::uint8_t polling = d->pollingAddress;
    std::uint32_t id = d->deviceId;
    // Answers as the neighbour: polling address 63 becomes (63+1)&0x3F = 0, and id 0xFFFFFF wraps
    // to 0.
    if (Consume(d->faults.wrongAddress)) {
        polling = static_cast<std::uint8_t>((polling + 1) & 0x3F);
        id = (id + 1) & 0xFFFFFF;
    }
    ResponseFrame f;
    f.preambles = d->responsePreambles;
    f.shortFrame = r.shortFrame;
    f.shortAddress = static_cast<std::uint8_t>(masterBit | burstBit | polling);
    f.longAddress = {static_cast<std::uint8_t>(masterBit | burstBit | (d->manufacturer & 0x3F)), d->deviceType,
                     static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                     static_cast<std::uint8_t>(id)};
    // Echoes command+1, so command 255 becomes 0.
    f.command = Consume(d->faults.wrongCommand) ? (r.command + 1) & 0xFF : r.command;

    // Because of the else-if chain, busy and refuse are only consumed when no earlier fault fired.
    // A communication error sets the top bit and leaves the device status at its default of 0, and
    // busy answers with code 32.
    if (Consume(d->faults.commError)) {
        f.responseCode = d->faults.commErrorCode | 0x80;
    } else if (Consume(d->faults.busy)) {
        f.responseCode = 32;
        f.deviceStatus = d->DeviceStatus();
    } else if (Consume(d->faults.refuse)) {
        f.responseCode = d->faults.refuseCode;
        f.deviceStatus = d->DeviceStatus();
    } else {
        // A reply already taken from the broadcast pass skips the unsupported list.
        if (!reply && d->faults.unsupported.count(r.command))
            reply = Reply{64, {}, false};
        if (!reply) {
            if (const Handler* h = Commands().Find(r.command, *d, req))
                reply = (*h)(*d, req);
            else
                reply = Reply{64, {}, false}; // command not implemented
        }
        // A handler that goes silent silences the whole answer, and no other device steps in.
        if (reply->silent)
            return std::nullopt;
        f.responseCode = reply->responseCode;
        f.data = std::move(reply->data);
        f.deviceStatus = d->DeviceStatus();
        // Cold start is cleared only by a normal reply, never by an injected fault answer.
        d->coldStart = false;
    }
    Answer a;
    a.bytes = BuildResponse(f);
    // The last byte is the check byte.
    if (Consume(d->faults.badCheck))
        a.bytes.back() ^= 0x5A;
    // A negative cutBytes still uses up the counter but leaves the frame whole; so does a frame
    // that is already short enough.
    if (Consume(d->faults.cut) && d->faults.cutBytes >= 0 &&
        a.bytes.size() > static_cast<std::size_t>(d->faults.cutBytes))
        a.bytes.resize(static_cast<std::size_t>(d->faults.cutBytes));
    // Noise goes in front of the preambles, with byte i being (0x11*(i+1))&0x7F: 0x11, 0x22 and so
    // on, and 0x88&0x7F = 0x08 for the eighth byte.
    if (Consume(d->faults.noise)) {
        std::vector<std::uint8_t> noise;
        for (int i = 0; i < d->faults.noiseBytes; ++i)
            noise.push_back(static_cast<std::uint8_t>(0x11 * (i + 1) & 0x7F));
        a.bytes.insert(a.bytes.begin(), noise.begin(), noise.end());
    }
    // Send adds this to the turnaround before the first byte.
    a.extraDelayMs = d->faults.slowMs;
    d->answers++;
    // Flipping every bit of the check byte makes any frame fail its check.
    if (collided) {
        // Two answers on top of each other: whatever the master assembles fails its check.
        a.bytes.back() ^= 0xFF;
        ++m_collisions;
    }
    return a;
}

// Runs the burst command's handler with an empty request. It takes no lock itself; SendDueBursts
// calls it while holding m_mutex.
std::vector<std::uint8_t> SimLoop::BurstFrame(SimDevice& d) {
    Request req;
    req.command = d.burstCommand;
    const Handler* h = Commands().Find(d.burstCommand, d, req);
    if (!h)
        return {};
    Reply rep = (*h)(d, req);
    if (rep.silent)
        return {};
    ResponseFrame f;
    f.preambles = d.responsePreambles;
    f.burst = true;
    // A burst is always a long frame (shortFrame stays false), with the master and burst bits both
    // set in byte 0.
    f.longAddress = {static_cast<std::uint8_t>(0x80 | 0x40 | (d.manufacturer & 0x3F)), d.deviceType,
                     static_cast<std::uint8_t>(d.deviceId >> 16), static_cast<std::uint8_t>(d.deviceId >> 8),
                     static_cast<std::uint8_t>(d.deviceId)};
    f.command = d.burstCommand;
    f.responseCode = rep.responseCode;
    f.deviceStatus = d.DeviceStatus();
    f.data = std::move(rep.data);
    d.burstsSent++;
    return BuildResponse(f);
}

// The first time a device is seen in burst mode, its burst is scheduled one full period out rather
// than sent at once. Leaving burst mode drops the schedule, so coming back waits a full period
// again.
int SimLoop::SendDueBursts(int fd, bool lineBusy) {
    const auto now = steady_clock::now();
    std::vector<std::vector<std::uint8_t>> due;
    std::optional<steady_clock::time_point> next;
    {
        std::lock_guard lock(m_mutex);
        for (auto& d : m_devices) {
            if (!d->burstMode || d->burstPeriodMs <= 0) {
                m_nextBurst.erase(d->deviceId);
                continue;
            }
            const auto period = vmc::Scaled(milliseconds(d->burstPeriodMs));
            auto it = m_nextBurst.try_emplace(d->deviceId, now + period).first;
            // Never into a request that is still arriving: the device waits for the gap.
            if (!lineBusy && it->second <= now) {
                // Behind a relay that is off, the burst goes nowhere.
                if (auto f = Connected(*d) ? BurstFrame(*d) : std::vector<std::uint8_t>{}; !f.empty())
                    due.push_back(std::move(f));
                // The schedule moves on even when the relay is off, so the device keeps its
                // rhythm.
                it->second = now + period;
            }
            if (!next || it->second < *next)
                next = it->second;
        }
    }
    // Frames are built under the lock but written after it is released, so character pacing never
    // holds m_mutex.
    for (const auto& f : due)
        SendBurst(fd, f);
    if (!next)
        return -1;
    // The +1 rounds up past truncation: 499.6 ms left casts to 499 and becomes 500, so poll does
    // not wake just before the burst is due.
    const auto left = duration_cast<milliseconds>(*next - steady_clock::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(left, 1, 60000));
}

// Unpaced, the frame goes out whole or not at all. Paced, each byte goes out at the end of its
// character time, and the send stops at the first byte the line refuses. At 1200 baud and 11 bits,
// one character is 1000000*11/1200 = 9166 µs.
void SimLoop::SendBurst(int fd, const std::vector<std::uint8_t>& bytes) {
    const LineTiming t = Timing();
    const auto charTime = t.baudRate > 0 ? microseconds(1000000LL * t.bitsPerChar / t.baudRate) : microseconds(0);
    if (t.baudRate <= 0) {
        WriteOrDrop(fd, bytes.data(), bytes.size());
        return;
    }
    const auto start = steady_clock::now();
    for (std::size_t i = 0; i < bytes.size() && !m_stop; ++i) {
        std::this_thread::sleep_until(start + vmc::Scaled(charTime * static_cast<long>(i + 1)));
        if (!WriteOrDrop(fd, &bytes[i], 1))
            return;
    }
}

// Stop comes first, so a restart never leaves two threads on one loop. If the wake pipe cannot be
// made, the loop simply does not run.
void SimLoop::Start(int fd) {
    Stop();
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_stop = false;
    m_thread = std::thread([this, fd] { Run(fd); });
}

// The byte written to the wake pipe makes Run's poll return at once, even with no timeout. The
// pipe is closed only after the join, and a second call finds nothing to do.
void SimLoop::Stop() {
    if (m_thread.joinable()) {
        m_stop = true;
        const char c = 1;
        [[maybe_unused]] auto n = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int& fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Reads until nothing is waiting, or until end of file or an error.
void SimLoop::DropUnheard(int fd) {
    std::uint8_t sink[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN) || ::read(fd, sink, sizeof sink) <= 0)
            return;
    }
}

// The answer starts at the end of the request, plus the turnaround (paced only), plus any slow
// fault: with a 20 ms turnaround and 100 ms slow, that is 120 ms scaled. Byte i goes out at start
// + (i+1) character times, and sending stops early on Stop or on a write error.
void SimLoop::Send(int fd, const Answer& a, steady_clock::time_point requestEnd) {
    const LineTiming t = Timing();
    const auto charTime = t.baudRate > 0 ? microseconds(1000000LL * t.bitsPerChar / t.baudRate) : microseconds(0);
    auto start = requestEnd;
    if (t.baudRate > 0)
        start += vmc::Scaled(milliseconds(t.turnaroundMs));
    start += vmc::Scaled(milliseconds(a.extraDelayMs));
    std::this_thread::sleep_until(start);
    // Bytes the master sent during the turnaround are read and thrown away before the answer
    // starts.
    DropUnheard(fd);
    if (t.baudRate <= 0) {
        WriteAll(fd, a.bytes.data(), a.bytes.size());
        return;
    }
    // A character is complete on the line one character time after it starts.
    for (std::size_t i = 0; i < a.bytes.size() && !m_stop; ++i) {
        std::this_thread::sleep_until(start + vmc::Scaled(charTime * static_cast<long>(i + 1)));
        if (WriteAll(fd, &a.bytes[i], 1) < 0)
            return;
    }
}

// Once the other end is gone, lineUp goes false and only the wake pipe is polled until Stop.
void SimLoop::Run(int fd) {
    std::vector<std::uint8_t> buffer;
    bool lineUp = true;
    // Burst schedules start over on each run.
    m_nextBurst.clear();
    steady_clock::time_point lastHeard{};
    while (!m_stop) {
        int timeout = -1;
        if (lineUp) {
            // A buffer counts as a request in progress only while bytes keep arriving within the
            // gap: the larger of 20 ms and two character times. At 1200 baud that is 18333 µs, so
            // 20 ms wins; at 300 baud it is 73333 µs.
            const LineTiming t = Timing();
            // A request is on the line while its bytes keep coming; a stale fragment is not.
            const auto gap = vmc::Scaled(std::max<microseconds>(
                milliseconds(20), microseconds(t.baudRate > 0 ? 2000000LL * t.bitsPerChar / t.baudRate : 0)));
            timeout = SendDueBursts(fd, !buffer.empty() && steady_clock::now() - lastHeard < gap);
        }
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(fds, lineUp ? 2 : 1, timeout);
        // Any poll error other than EINTR ends the thread.
        if (n < 0 && errno != EINTR)
            break;
        if (m_stop)
            break;
        if (!lineUp)
            continue;
        if (fds[1].revents & POLLIN) {
            std::uint8_t chunk[512];
            const ssize_t r = ::read(fd, chunk, sizeof chunk);
            if (r > 0) {
                buffer.insert(buffer.end(), chunk, chunk + r);
                lastHeard = steady_clock::now();
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                lineUp = false; // the other end is gone; wait to be stopped
                continue;
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            lineUp = false;
            continue;
        }
        // NeedMore waits for more bytes, Skip throws away the bytes it names and tries again, and
        // Frame is answered.
        for (;;) {
            ParsedRequest req;
            std::size_t consumed = 0;
            const ParseStatus st = ParseRequest(buffer.data(), buffer.size(), req, &consumed);
            if (st == ParseStatus::NeedMore)
                break;
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(consumed));
            if (st == ParseStatus::Skip)
                continue;
            const auto now = steady_clock::now();
            const LineTiming t = Timing();
            // The request arrived in one burst; on a paced line it ends after its characters.
            auto requestEnd = now;
            // On a paced line the end is pushed back by one character time per consumed byte: 12
            // bytes at 1200 baud is about 110 ms, scaled.
            if (t.baudRate > 0)
                requestEnd += vmc::Scaled(microseconds(1000000LL * t.bitsPerChar / t.baudRate) *
                                          static_cast<long>(consumed));
            qCDebug(lcSim) << "request" << req.command << "bytes" << consumed;
            if (auto answer = Respond(req)) {
                m_answering = true;
                Send(fd, *answer, requestEnd);
                m_answering = false;
                buffer.clear(); // sent before the answer: not heard either
                break;
            }
        }
        // A buffer that reaches 4096 bytes without a complete request is thrown away.
        if (buffer.size() > 4096)
            buffer.clear();
    }
}

} // namespace sim
