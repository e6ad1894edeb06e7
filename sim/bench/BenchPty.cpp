/*
 * Opens a pseudo-terminal pair and puts its slave side in raw mode, or closes both again. Create
 * begins with Destroy, so calling it twice releases the first pair, and each failure path ends in
 * Destroy, leaving both descriptors at -1 and the path empty.
 */
#include "sim/bench/BenchPty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

BenchPty::~BenchPty() {
    Destroy();
}

bool BenchPty::Create(std::string* error) {
    Destroy();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        if (error) *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        Destroy();
        return false;
    }
    m_device = ::ptsname(m_master);
    m_keep = ::open(m_device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_keep < 0 || ::tcgetattr(m_keep, &tio) != 0) {
        if (error) *error = m_device + ": " + std::strerror(errno);
        Destroy();
        return false;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(m_keep, TCSANOW, &tio);
    return true;
}

void BenchPty::Destroy() {
    if (m_keep >= 0) ::close(m_keep);
    if (m_master >= 0) ::close(m_master);
    // Reset after closing so that a second Destroy, such as the destructor's after a failed
    // Create, closes nothing twice.
    m_keep = m_master = -1;
    m_device.clear();
}

} // namespace sim
