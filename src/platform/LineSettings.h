#pragma once
// The termios fields one set of serial settings stands for, kept apart from the port so the
// mapping can be checked without a device: a pseudo-terminal keeps the flow-control flags but
// always reports 8 data bits and no parity, whatever was asked.
#include "platform/SerialPort.h"

#include <termios.h>

namespace vmc {

// Raw mode with the data bits, parity, stop bits and flow control of `s`; speed untouched.
void ApplyLineSettings(termios& tio, const SerialSettings& s);

} // namespace vmc
