/*
 * Loads the GPIB C library with dlopen, binds each entry point to a member pointer, and wraps each
 * call so that it returns the status words read just after it. Until Load succeeds, or after it
 * fails, each wrapper returns ERR with ENEB and calls nothing. Status comes from the per-thread
 * functions when the whole set resolves, else from the exported variables. DescribeGpibStatus
 * turns such a status into a log line.
 */
#include "platform/GpibLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace vmc {

namespace {

// Casts the dlsym result to the member's pointer type; false when the symbol is absent, leaving
// out null.
template <class T> bool Find(void* handle, const char* name, T& out) {
    out = reinterpret_cast<T>(::dlsym(handle, name));
    return out != nullptr;
}

} // namespace

std::string DescribeGpibStatus(const GpibStatus& s) {
    // Names of the ibsta bits by position; null entries are bits without a name, which are left
    // out of the text.
    static const char* const bits[16] = {"< DCAS >", "< DTAS >", "< LACS >", "< TACS >", "< ATN >", "< CIC >",
                                         "< REM >",  "< LOK >",  "< CMPL >", nullptr,    nullptr,   "< RQS >",
                                         "< SRQI >", "< END >",  "< TIMO >", "< ERR >"};
    // Error texts indexed by iberr; a null entry prints only the number.
    static const char* const errors[21] = {"EDVR <System error>",
                                           "ECIC <Not CIC>",
                                           "ENOL <No listener>",
                                           "EADR <Address error>",
                                           "EARG <Invalid argument>",
                                           "ESAC <Not system controller>",
                                           "EABO <I/O aborted>",
                                           "ENEB <No GPIB board>",
                                           "EDMA <DMA error>",
                                           nullptr,
                                           "EOIP <I/O in progress>",
                                           "ECAP <No capability>",
                                           "EFSO <File system error>",
                                           nullptr,
                                           "EBUS <Bus error>",
                                           "ESTB <Status byte lost>",
                                           "ESRQ <SRQ stuck on>",
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           "ETAB <Table overflow>"};
    char head[64];
    std::snprintf(head, sizeof head, "ibsta = &H%x ", static_cast<unsigned>(s.ibsta));
    std::string out = head;
    // Goes from the highest bit down, so ibsta 0x8100, iberr 6 and ibcntl 0 give "ibsta = &H8100 <
    // ERR > < CMPL > iberr = 6 EABO <I/O aborted> ibcntl = 0".
    for (int b = 15; b >= 0; --b)
        if ((s.ibsta & (1 << b)) && bits[b]) (out += bits[b]) += ' ';
    if (s.ibsta & GPIB_ERR) {
        out += "iberr = " + std::to_string(s.iberr) + " ";
        // An iberr outside 0 to 20, or one without a text, shows as its number only.
        if (s.iberr >= 0 && s.iberr <= 20 && errors[s.iberr]) (out += errors[s.iberr]) += ' ';
    }
    out += "ibcntl = " + std::to_string(s.ibcntl);
    return out;
}

std::string GpibLibrary::ResolveName(const std::string& configured) {
    // A set but empty variable counts as unset, so the configured name is used, or the default
    // when that is empty.
    if (const char* env = std::getenv("VMC70_GPIB_LIBRARY"); env && *env) return env;
    return configured.empty() ? kDefaultName : configured;
}

GpibLibrary::~GpibLibrary() {
    Unload();
}

void GpibLibrary::Unload() {
    if (m_handle) ::dlclose(m_handle);
    m_handle = nullptr;
    m_threadIbsta = nullptr;
}

bool GpibLibrary::Load(const std::string& name) {
    // Drops any library loaded before, so a failed Load leaves nothing loaded and IsLoaded false.
    Unload();
    m_strName = name;
    // RTLD_NOW resolves the library's own symbols at once, so a broken library fails here and not
    // at a later call.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        m_strError =
            "GPIB library " + name + " not found" + (why ? std::string(" (") + why + ")" : std::string());
        return false;
    }
    const char* missing = nullptr;
    // Records only the first missing entry point, so the error names that one; later lookups still
    // run but cannot replace it.
    auto need = [&](const char* entry, auto& fn) {
        if (!missing && !Find(handle, entry, fn)) missing = entry;
    };
    need("SendIFC", m_SendIFC);
    need("FindLstn", m_FindLstn);
    need("DevClearList", m_DevClearList);
    need("SendList", m_SendList);
    need("Send", m_Send);
    need("Receive", m_Receive);
    need("ibdev", m_ibdev);
    need("ibclr", m_ibclr);
    need("ibwrt", m_ibwrt);
    need("ibrd", m_ibrd);
    need("ibonl", m_ibonl);
    // The status: the per-thread functions, else the variables.
    const bool threadStatus =
        Find(handle, "ThreadIbsta", m_threadIbsta) && Find(handle, "ThreadIberr", m_threadIberr) &&
        (Find(handle, "ThreadIbcntl", m_threadIbcntl) || Find(handle, "ThreadIbcnt", m_threadIbcnt));
    // The thread functions are taken only as a complete set; a partial set is cleared so that
    // Status never mixes the two sources.
    if (!threadStatus) {
        m_threadIbsta = nullptr;
        m_threadIberr = nullptr;
        m_threadIbcntl = nullptr;
        m_threadIbcnt = nullptr;
        m_ibsta = static_cast<const volatile int*>(::dlsym(handle, "ibsta"));
        m_iberr = static_cast<const volatile int*>(::dlsym(handle, "iberr"));
        m_ibcntl = static_cast<const volatile long*>(::dlsym(handle, "ibcntl"));
        m_ibcnt = static_cast<const volatile int*>(::dlsym(handle, "ibcnt"));
        if (!missing && !m_ibsta) missing = "ibsta";
        if (!missing && !m_iberr) missing = "iberr";
        // Either count variable is enough; Status prefers the long one when both exist.
        if (!missing && !m_ibcntl && !m_ibcnt) missing = "ibcntl";
    }
    // On a missing entry the handle is closed and m_handle stays null, so no pointer bound from it
    // is ever called and each wrapper returns the no-library status.
    if (missing) {
        m_strError = "GPIB library " + name + ": entry point " + missing + " not found";
        ::dlclose(handle);
        return false;
    }
    m_handle = handle;
    m_strError.clear();
    return true;
}

// Called only by the wrappers after their m_handle check, so the source chosen by Load is always
// bound.
GpibStatus GpibLibrary::Status() const {
    GpibStatus s;
    if (m_threadIbsta) {
        s.ibsta = m_threadIbsta();
        s.iberr = m_threadIberr();
        // Falls back to the int-sized count when the library has no long one.
        s.ibcntl = m_threadIbcntl ? m_threadIbcntl() : m_threadIbcnt();
    } else {
        s.ibsta = *m_ibsta;
        s.iberr = *m_iberr;
        s.ibcntl = m_ibcntl ? *m_ibcntl : *m_ibcnt;
    }
    return s;
}

namespace {
GpibStatus NoLibrary() {
    // ERR set, iberr ENEB and a count of 0.
    return GpibStatus{GPIB_ERR, GPIB_ENEB, 0};
}
} // namespace

GpibStatus GpibLibrary::SendIFC(int board) {
    if (!m_handle) return NoLibrary();
    // The call's own return value is ignored; the result is the status read straight after it.
    m_SendIFC(board);
    return Status();
}

GpibStatus GpibLibrary::FindLstn(int board, const Addr4882* pads, Addr4882* results, int limit) {
    if (!m_handle) return NoLibrary();
    m_FindLstn(board, pads, results, limit);
    return Status();
}

GpibStatus GpibLibrary::DevClearList(int board, const Addr4882* list) {
    if (!m_handle) return NoLibrary();
    m_DevClearList(board, list);
    return Status();
}

GpibStatus GpibLibrary::SendList(int board, const Addr4882* list, const void* data, long count, int eot) {
    if (!m_handle) return NoLibrary();
    m_SendList(board, list, data, count, eot);
    return Status();
}

GpibStatus GpibLibrary::Send(int board, Addr4882 address, const void* data, long count, int eot) {
    if (!m_handle) return NoLibrary();
    m_Send(board, address, data, count, eot);
    return Status();
}

GpibStatus GpibLibrary::Receive(int board, Addr4882 address, void* buffer, long count, int termination) {
    if (!m_handle) return NoLibrary();
    m_Receive(board, address, buffer, count, termination);
    return Status();
}

GpibStatus GpibLibrary::ibdev(int board, int pad, int sad, int tmo, int eot, int eos, int* ud) {
    *ud = -1;
    // The descriptor is set to -1 before this check, so a caller without a library still reads -1.
    if (!m_handle) return NoLibrary();
    *ud = m_ibdev(board, pad, sad, tmo, eot, eos);
    return Status();
}

GpibStatus GpibLibrary::ibclr(int ud) {
    if (!m_handle) return NoLibrary();
    m_ibclr(ud);
    return Status();
}

GpibStatus GpibLibrary::ibwrt(int ud, const void* data, long count) {
    if (!m_handle) return NoLibrary();
    m_ibwrt(ud, data, count);
    return Status();
}

GpibStatus GpibLibrary::ibrd(int ud, void* buffer, long count) {
    if (!m_handle) return NoLibrary();
    m_ibrd(ud, buffer, count);
    return Status();
}

GpibStatus GpibLibrary::ibonl(int ud, int online) {
    if (!m_handle) return NoLibrary();
    m_ibonl(ud, online);
    return Status();
}

} // namespace vmc
