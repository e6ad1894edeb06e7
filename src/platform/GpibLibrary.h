#pragma once
// The NI-488.2 C interface, loaded at run time by name (linux-gpib's libgpib.so.0 by default; a
// setting or VMC70_GPIB_LIBRARY names another, such as the simulated one). Every entry point the
// program uses must be there: a library without one is refused as a whole, so no call can
// "succeed" by doing nothing. The status words are read after every call, through the
// per-thread functions where the library has them, else its variables.
#include <cstdint>
#include <string>

namespace vmc {

using Addr4882 = std::uint16_t;
inline constexpr Addr4882 NOADDR = 0xFFFF;

// Status bits, end modes and time-out codes of the interface.
inline constexpr int GPIB_ERR = 0x8000;
inline constexpr int GPIB_TIMO = 0x4000;
inline constexpr int GPIB_END = 0x2000;
inline constexpr int NLend = 1;
inline constexpr int STOPend = 0x0100;
inline constexpr int T10s = 13;
inline constexpr int GPIB_ENOL = 2;
inline constexpr int GPIB_EABO = 6;
inline constexpr int GPIB_ENEB = 7;

struct GpibStatus {
    int ibsta = 0;
    int iberr = 0;
    long ibcntl = 0;
    bool Failed() const { return (ibsta & GPIB_ERR) != 0; }
};

// "ibsta = &H8000 < ERR > ... iberr = 6 EABO <I/O aborted> ibcntl = 0" for logs.
std::string DescribeGpibStatus(const GpibStatus& s);

class GpibLibrary {
public:
    static constexpr const char* kDefaultName = "libgpib.so.0";
    // The name to load: VMC70_GPIB_LIBRARY when set, else the configured one, else the default.
    static std::string ResolveName(const std::string& configured);

    GpibLibrary() = default;
    ~GpibLibrary();
    GpibLibrary(const GpibLibrary&) = delete;
    GpibLibrary& operator=(const GpibLibrary&) = delete;

    // False with Error() "GPIB library NAME not found (...)" or "GPIB library NAME: entry point
    // X not found".
    bool Load(const std::string& name);
    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_strError; }
    const std::string& Name() const { return m_strName; }
    // True when the status is read through ThreadIbsta and its kin.
    bool UsesThreadStatus() const { return m_threadIbsta != nullptr; }

    // Each returns the status right after the call; without a library, ERR with ENEB.
    GpibStatus SendIFC(int board);
    GpibStatus FindLstn(int board, const Addr4882* pads, Addr4882* results, int limit);
    GpibStatus DevClearList(int board, const Addr4882* list);
    GpibStatus SendList(int board, const Addr4882* list, const void* data, long count, int eot);
    GpibStatus Send(int board, Addr4882 address, const void* data, long count, int eot);
    GpibStatus Receive(int board, Addr4882 address, void* buffer, long count, int termination);
    // *ud is the descriptor, or -1.
    GpibStatus ibdev(int board, int pad, int sad, int tmo, int eot, int eos, int* ud);
    GpibStatus ibclr(int ud);
    GpibStatus ibwrt(int ud, const void* data, long count);
    GpibStatus ibrd(int ud, void* buffer, long count);
    GpibStatus ibonl(int ud, int online);

private:
    GpibStatus Status() const;
    void Unload();

    void* m_handle = nullptr;
    std::string m_strName;
    std::string m_strError;

    void (*m_SendIFC)(int) = nullptr;
    void (*m_FindLstn)(int, const Addr4882*, Addr4882*, int) = nullptr;
    void (*m_DevClearList)(int, const Addr4882*) = nullptr;
    void (*m_SendList)(int, const Addr4882*, const void*, long, int) = nullptr;
    void (*m_Send)(int, Addr4882, const void*, long, int) = nullptr;
    void (*m_Receive)(int, Addr4882, void*, long, int) = nullptr;
    int (*m_ibdev)(int, int, int, int, int, int) = nullptr;
    int (*m_ibclr)(int) = nullptr;
    int (*m_ibwrt)(int, const void*, long) = nullptr;
    int (*m_ibrd)(int, void*, long) = nullptr;
    int (*m_ibonl)(int, int) = nullptr;

    int (*m_threadIbsta)() = nullptr;
    int (*m_threadIberr)() = nullptr;
    long (*m_threadIbcntl)() = nullptr;
    int (*m_threadIbcnt)() = nullptr;
    const volatile int* m_ibsta = nullptr;
    const volatile int* m_iberr = nullptr;
    const volatile long* m_ibcntl = nullptr;
    const volatile int* m_ibcnt = nullptr;
};

} // namespace vmc
