/*
 * Sets and reads arbitrary line speeds through the termios2 ioctls: SetCustomBaud clears the
 * speed-code field and marks both directions BOTHER, so the kernel uses the numeric c_ispeed and
 * c_ospeed, and ReadBaud returns the numeric output speed.
 */
#include "platform/CustomBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vmc {

bool IsStandardBaud(int baud) {
    switch (baud) {
    case 300:
    case 600:
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
    case 230400:
        return true;
    default:
        return false;
    }
}

bool SetCustomBaud(int fd, int baud) {
    // A zero or negative rate is refused before the port is touched.
    if (baud <= 0) return false;
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    // Input speed follows the output one unless given apart.
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

int ReadBaud(int fd) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return -1;
    return static_cast<int>(tio.c_ospeed);
}

} // namespace vmc
