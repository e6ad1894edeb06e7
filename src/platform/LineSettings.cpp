#include "platform/LineSettings.h"

namespace vmc {

void ApplyLineSettings(termios& tio, const SerialSettings& s) {
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (s.byteSize) {
    case 5:
        tio.c_cflag |= CS5;
        break;
    case 6:
        tio.c_cflag |= CS6;
        break;
    case 7:
        tio.c_cflag |= CS7;
        break;
    default:
        tio.c_cflag |= CS8;
        break;
    }
    if (s.parity == 1)
        tio.c_cflag |= PARENB | PARODD;
    else if (s.parity == 2)
        tio.c_cflag |= PARENB;
    if (s.parity != 0) tio.c_iflag |= INPCK; // parity checking on; a damaged byte reaches the judge as 0
    // termios has no one and a half stop bits: 1.5 is sent as two, which every receiver that
    // expects 1.5 still accepts.
    if (s.stopBits != 0) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    switch (s.flow) {
    case FlowControl::RtsCts:
        tio.c_cflag |= CRTSCTS;
        break;
    case FlowControl::XonXoff:
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = 0x11;
        tio.c_cc[VSTOP] = 0x13;
        break;
    case FlowControl::DtrDsr: // DTR is raised at open; the channel waits for DSR
    case FlowControl::None:
        break;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

} // namespace vmc
