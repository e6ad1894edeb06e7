// The simulated GPIB library: the NI-488.2 C entry points the program loads by name, answered by
// simulated instruments (in this process after vmcsim_gpib_attach, else benchsim's behind its
// socket). Every call is written to the trace file, one line each: milliseconds since the
// library was bound, a tab, the call with its arguments, a tab, the outcome.
#include "sim/bench/GpibSimBackend.h"
#include "sim/bench/GpibSimProtocol.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// C linkage and default visibility let the program find each entry point by its plain name.
#define GPIB_EXPORT extern "C" __attribute__((visibility("default")))

using Addr4882_t = std::uint16_t;

namespace {

constexpr Addr4882_t kNoAddr = 0xFFFF;
// Status bits for ibsta and error codes for iberr, as Finish reports them.
constexpr int kErr = 0x8000, kTimo = 0x4000, kEnd = 0x2000, kCmpl = 0x0100, kCic = 0x0020;
constexpr int kEdvr = 0, kEnol = 2, kEarg = 4, kEabo = 6, kEneb = 7;
// The default for each new descriptor slot and the time-out of every Receive.
constexpr int kBoardTimeout = 13; // T10s
// Only changes how Receive's termination argument reads in the trace.
constexpr int kStopEnd = 0x0100;

// Seconds of the time-out codes TNONE..T1000s.
constexpr double kTimeoutSeconds[] = {0,      10e-6,  30e-6, 100e-6, 300e-6, 1e-3, 3e-3, 10e-3, 30e-3,
                                      100e-3, 300e-3, 1,     3,      10,     30,   100,  300,   1000};

// One descriptor's slot: ibonl(ud, 0) clears used, and ibdev then reuses the slot.
struct Device {
    bool used = false;
    int pad = 0;
    int timeout = kBoardTimeout;
};

// All library state, one instance per process, guarded by mutex. unread holds the unconsumed rest
// of the last answer for each primary address from 0 to 30.
struct Library {
    std::mutex mutex;
    simgpib::Backend* attached = nullptr;
    std::unique_ptr<simgpib::SocketBackend> socket;
    std::FILE* trace = nullptr;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Index 0 stands for the board, so device descriptors start at 1 and DeviceFor rejects 0.
    std::vector<Device> devices = std::vector<Device>(1); // descriptor 0 is the board
    std::vector<std::string> unread = std::vector<std::string>(31);

    Library() {
        // Until attach names its own file, tracing is appended to the file named by
        // VMC70_GPIB_TRACE.
        if (const char* path = std::getenv("VMC70_GPIB_TRACE"); path && *path) trace = std::fopen(path, "a");
    }
    ~Library() {
        if (trace) std::fclose(trace);
    }
    simgpib::Backend* Backend() {
        if (attached) return attached;
        // The socket backend is made once and asked again on later calls. Attach and detach drop
        // it, so the next call makes a fresh one.
        if (!socket) socket = std::make_unique<simgpib::SocketBackend>(simgpib::DefaultSocketPath());
        return socket->Connected() ? socket.get() : nullptr;
    }
};

// A function-local static, built on the first call into any entry point.
Library& Lib() {
    static Library lib;
    return lib;
}

} // namespace

// The status of the last call, process-wide and per thread.
extern "C" {
// Finish sets these on every call from any thread, so they show the last call process-wide. The
// thread_local copies below keep each thread's own.
__attribute__((visibility("default"))) int ibsta = 0;
__attribute__((visibility("default"))) int iberr = 0;
__attribute__((visibility("default"))) int ibcnt = 0;
__attribute__((visibility("default"))) long ibcntl = 0;
}

namespace {

thread_local int t_ibsta = 0;
thread_local int t_iberr = 0;
thread_local long t_ibcntl = 0;

// Renders bytes for the trace, escaping quote, backslash, CR, LF and other non-printing bytes: 'A'
// followed by 0x1B becomes "A\x1b". Null data prints as "".
std::string Quote(const void* data, long count) {
    std::string out = "\"";
    const auto* p = static_cast<const unsigned char*>(data);
    for (long i = 0; i < count && p; ++i) {
        const unsigned char c = p[i];
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            (out += '\\') += static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// Ends a call: sets the status words and writes the trace line.
int Finish(Library& lib, const std::string& call, int status, int error, long count,
           const std::string& detail = {}) {
    t_ibsta = ibsta = status;
    t_iberr = iberr = error;
    t_ibcntl = ibcntl = count;
    ibcnt = static_cast<int>(count);
    if (lib.trace) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - lib.start)
                            .count();
        // Example outcome: a timed-out read traces as "ERR iberr=6 TIMO cnt=0".
        std::string outcome = status & kErr ? "ERR iberr=" + std::to_string(error) : "ok";
        if (status & kTimo) outcome += " TIMO";
        outcome += " cnt=" + std::to_string(count);
        if (!detail.empty()) outcome += " " + detail;
        std::fprintf(lib.trace, "%lld\t%s\t%s\n", static_cast<long long>(ms), call.c_str(), outcome.c_str());
        // Flushed after each line so the trace is complete even if the process ends abruptly.
        std::fflush(lib.trace);
    }
    return status;
}

void Wait(simgpib::Backend* backend, int timeoutCode) {
    // Codes outside 1 to 17, TNONE included, wait the longest, 1000 s. Example: code 13 (10 s) at
    // scale 0.01 sleeps 0.1 s.
    if (timeoutCode <= 0 || timeoutCode > 17) timeoutCode = 17;
    const double seconds = kTimeoutSeconds[timeoutCode] * backend->TimeScale();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// One read from an instrument: what is left of its last answer first.
int ReadFrom(Library& lib, std::unique_lock<std::mutex>& lock, const std::string& call, int pad, void* buffer,
             long count, int timeoutCode) {
    simgpib::Backend* backend = lib.Backend();
    // No backend means ENEB, as when nothing is bound and no socket answers.
    if (!backend) return Finish(lib, call, kErr, kEneb, 0);
    if (pad < 0 || pad > 30 || count < 0) return Finish(lib, call, kErr, kEarg, 0);
    // lib.unread is never resized, so this reference still names the same string after the lock is
    // dropped and taken again.
    std::string& held = lib.unread[static_cast<std::size_t>(pad)];
    if (held.empty()) {
        lock.unlock(); // a time-out must not hold up other threads' calls
        const simgpib::Reply r = backend->Read(pad);
        if (r.kind != simgpib::Reply::Data) {
            // Only a time-out waits. An Error reply fails at once with EABO and no TIMO bit.
            if (r.kind == simgpib::Reply::Timeout) Wait(backend, timeoutCode);
            lock.lock();
            return Finish(lib, call, kErr | (r.kind == simgpib::Reply::Timeout ? kTimo : 0) | kCmpl, kEabo,
                          0);
        }
        lock.lock();
        held = r.data;
    }
    // Example: with "1.234" plus a newline held (6 bytes) and count 4, the call copies "1.23"
    // without END. The next read returns "4" and the newline with END, and makes no call to the
    // backend.
    const long n = std::min<long>(count, static_cast<long>(held.size()));
    std::memcpy(buffer, held.data(), static_cast<std::size_t>(n));
    held.erase(0, static_cast<std::size_t>(n));
    return Finish(lib, call, kCmpl | (held.empty() ? kEnd : 0), 0, n, Quote(buffer, n));
}

int WriteTo(Library& lib, const std::string& call, int pad, const void* data, long count) {
    simgpib::Backend* backend = lib.Backend();
    if (!backend) return Finish(lib, call, kErr, kEneb, 0);
    // A zero count with null data is allowed; a positive count needs data.
    if (pad < 0 || pad > 30 || count < 0 || (count > 0 && !data)) return Finish(lib, call, kErr, kEarg, 0);
    if (!backend->Write(pad, std::string(static_cast<const char*>(data), static_cast<std::size_t>(count))))
        return Finish(lib, call, kErr, kEnol, 0);
    // Cleared only after the instrument has taken the message.
    lib.unread[static_cast<std::size_t>(pad)].clear(); // a new command discards an unread answer
    return Finish(lib, call, kCmpl, 0, count);
}

std::string AddressList(const Addr4882_t* list) {
    std::string out = "[";
    // Stops at kNoAddr or after 32 entries; a null list shows as [].
    for (int i = 0; list && list[i] != kNoAddr && i < 32; ++i)
        out += (i ? "," : "") + std::to_string(list[i]);
    return out + "]";
}

Device* DeviceFor(Library& lib, int ud) {
    // A descriptor is valid only between 1 and the last slot, and only while in use.
    if (ud <= 0 || ud >= static_cast<int>(lib.devices.size()) ||
        !lib.devices[static_cast<std::size_t>(ud)].used)
        return nullptr;
    return &lib.devices[static_cast<std::size_t>(ud)];
}

} // namespace

GPIB_EXPORT void vmcsim_gpib_attach(simgpib::Backend* backend, const char* tracePath) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    lib.attached = backend;
    lib.socket.reset(); // unbound, the next call looks for benchsim's socket afresh
    if (lib.trace) std::fclose(lib.trace);
    // Mode "w" starts the trace afresh, and its times count from this binding.
    lib.trace = tracePath && *tracePath ? std::fopen(tracePath, "w") : nullptr;
    lib.start = std::chrono::steady_clock::now();
    // Descriptors handed out before are forgotten: old numbers fail with EDVR until ibdev issues
    // them again.
    lib.devices.assign(1, Device{});
    for (auto& s : lib.unread)
        s.clear();
}

GPIB_EXPORT void vmcsim_gpib_detach(simgpib::Backend* backend) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    // Devices and leftovers are kept; only the backend binding and the trace go.
    if (lib.attached != backend) return;
    lib.attached = nullptr;
    lib.socket.reset();
    if (lib.trace) std::fclose(lib.trace);
    lib.trace = nullptr;
}

#ifndef VMC_GPIB_SIM_VARIABLES_ONLY
// Older libraries have only the variables; this one is also built that way to try the fallback.
GPIB_EXPORT int ThreadIbsta() {
    // Each returns the calling thread's copy set by Finish, which a later call on another thread
    // does not overwrite.
    return t_ibsta;
}
GPIB_EXPORT int ThreadIberr() {
    return t_iberr;
}
GPIB_EXPORT int ThreadIbcnt() {
    return static_cast<int>(t_ibcntl);
}
GPIB_EXPORT long ThreadIbcntl() {
    return t_ibcntl;
}
#endif

GPIB_EXPORT void SendIFC(int board) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call = "SendIFC(" + std::to_string(board) + ")";
    // Only board 0 exists.
    if (board != 0)
        Finish(lib, call, kErr, kEneb, 0);
    else if (!lib.Backend())
        Finish(lib, call, kErr, kEneb, 0);
    else
        Finish(lib, call, kCmpl | kCic, 0, 0);
}

GPIB_EXPORT void FindLstn(int board, const Addr4882_t* pads, Addr4882_t* results, int limit) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call =
        "FindLstn(" + std::to_string(board) + "," + AddressList(pads) + "," + std::to_string(limit) + ")";
    simgpib::Backend* backend = lib.Backend();
    // As in each bus call, a board other than 0 or no reachable backend fails with ENEB.
    if (board != 0 || !backend) {
        Finish(lib, call, kErr, kEneb, 0);
        return;
    }
    if (!pads || !results || limit < 0) {
        Finish(lib, call, kErr, kEarg, 0);
        return;
    }
    int found = 0;
    // The low byte of each address is the primary address asked about, while results keep the full
    // address. The search stops at kNoAddr or once limit listeners are found.
    for (int i = 0; pads[i] != kNoAddr && found < limit; ++i)
        if (backend->IsListener(pads[i] & 0xFF)) results[found++] = pads[i];
    // A copy ended by kNoAddr so that AddressList can show the results in the trace.
    std::vector<Addr4882_t> shown(results, results + found);
    shown.push_back(kNoAddr);
    Finish(lib, call, kCmpl, 0, found, AddressList(shown.data()));
}

GPIB_EXPORT void DevClearList(int board, const Addr4882_t* list) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call = "DevClearList(" + std::to_string(board) + "," + AddressList(list) + ")";
    simgpib::Backend* backend = lib.Backend();
    if (board != 0 || !backend) {
        Finish(lib, call, kErr, kEneb, 0);
        return;
    }
    for (int i = 0; list && list[i] != kNoAddr && i < 32; ++i) {
        if (!backend->Clear(list[i] & 0xFF)) {
            Finish(lib, call, kErr, kEnol, 0);
            return;
        }
        lib.unread[list[i] & 0x1F].clear();
    }
    Finish(lib, call, kCmpl, 0, 0);
}

GPIB_EXPORT void SendList(int board, const Addr4882_t* list, const void* data, long count, int eot) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call = "SendList(" + std::to_string(board) + "," + AddressList(list) + "," +
                             Quote(data, count) + "," + std::to_string(eot) + ")";
    simgpib::Backend* backend = lib.Backend();
    if (board != 0 || !backend) {
        Finish(lib, call, kErr, kEneb, 0);
        return;
    }
    for (int i = 0; list && list[i] != kNoAddr && i < 32; ++i) {
        // Every listed instrument gets the same message. count is reported once, and eot only
        // appears in the trace.
        if (!backend->Write(list[i] & 0xFF,
                            std::string(static_cast<const char*>(data), static_cast<std::size_t>(count)))) {
            Finish(lib, call, kErr, kEnol, 0);
            return;
        }
        lib.unread[list[i] & 0x1F].clear();
    }
    Finish(lib, call, kCmpl, 0, count);
}

GPIB_EXPORT void Send(int board, Addr4882_t address, const void* data, long count, int eot) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call = "Send(" + std::to_string(board) + "," + std::to_string(address) + "," +
                             Quote(data, count) + "," + std::to_string(eot) + ")";
    if (board != 0) {
        Finish(lib, call, kErr, kEneb, 0);
        return;
    }
    // WriteTo checks the address range and clears that instrument's unread answer.
    WriteTo(lib, call, address & 0xFF, data, count);
}

GPIB_EXPORT void Receive(int board, Addr4882_t address, void* buffer, long count, int termination) {
    Library& lib = Lib();
    std::unique_lock lock(lib.mutex);
    const std::string call = "Receive(" + std::to_string(board) + "," + std::to_string(address) + "," +
                             std::to_string(count) + "," +
                             (termination == kStopEnd ? "STOPend" : std::to_string(termination)) + ")";
    if (board != 0) {
        Finish(lib, call, kErr, kEneb, 0);
        return;
    }
    // Receive always waits with the board's 10 s time-out, scaled; termination only shows in the
    // trace.
    ReadFrom(lib, lock, call, address & 0xFF, buffer, count, kBoardTimeout);
}

GPIB_EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call = "ibdev(" + std::to_string(board) + "," + std::to_string(pad) + "," +
                             std::to_string(sad) + "," + std::to_string(tmo) + "," + std::to_string(eot) +
                             "," + std::to_string(eos) + ")";
    if (board != 0 || !lib.Backend()) {
        Finish(lib, call, kErr, kEneb, 0);
        return -1;
    }
    // sad, eot and eos are only traced.
    if (pad < 0 || pad > 30 || tmo < 0 || tmo > 17) {
        Finish(lib, call, kErr, kEarg, 0);
        return -1;
    }
    // The lowest free slot is reused: with 1 and 2 issued and 1 taken offline, the next ibdev
    // returns 1.
    std::size_t ud = 1;
    while (ud < lib.devices.size() && lib.devices[ud].used)
        ++ud;
    if (ud == lib.devices.size()) lib.devices.emplace_back();
    lib.devices[ud] = Device{true, pad, tmo};
    Finish(lib, call, kCmpl, 0, 0, "ud=" + std::to_string(ud));
    return static_cast<int>(ud);
}

GPIB_EXPORT int ibclr(int ud) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call = "ibclr(" + std::to_string(ud) + ")";
    Device* d = DeviceFor(lib, ud);
    simgpib::Backend* backend = lib.Backend();
    // A bad descriptor is reported before a missing backend.
    if (!d) return Finish(lib, call, kErr, kEdvr, 0);
    if (!backend) return Finish(lib, call, kErr, kEneb, 0);
    if (!backend->Clear(d->pad)) return Finish(lib, call, kErr, kEnol, 0);
    // A cleared instrument also loses its unread leftover here.
    lib.unread[static_cast<std::size_t>(d->pad)].clear();
    return Finish(lib, call, kCmpl, 0, 0);
}

GPIB_EXPORT int ibwrt(int ud, const void* data, long count) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call = "ibwrt(" + std::to_string(ud) + "," + Quote(data, count) + ")";
    Device* d = DeviceFor(lib, ud);
    if (!d) return Finish(lib, call, kErr, kEdvr, 0);
    return WriteTo(lib, call, d->pad, data, count);
}

GPIB_EXPORT int ibrd(int ud, void* buffer, long count) {
    Library& lib = Lib();
    std::unique_lock lock(lib.mutex);
    const std::string call = "ibrd(" + std::to_string(ud) + "," + std::to_string(count) + ")";
    Device* d = DeviceFor(lib, ud);
    if (!d) return Finish(lib, call, kErr, kEdvr, 0);
    return ReadFrom(lib, lock, call, d->pad, buffer, count, d->timeout);
}

GPIB_EXPORT int ibonl(int ud, int online) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    const std::string call = "ibonl(" + std::to_string(ud) + "," + std::to_string(online) + ")";
    // Descriptor 0, the board, always succeeds with CIC set and needs no backend.
    if (ud == 0) return Finish(lib, call, kCmpl | kCic, 0, 0);
    Device* d = DeviceFor(lib, ud);
    if (!d) return Finish(lib, call, kErr, kEdvr, 0);
    // Only going offline changes anything; the slot becomes free for ibdev.
    if (!online) d->used = false;
    return Finish(lib, call, kCmpl, 0, 0);
}
