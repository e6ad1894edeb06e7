#pragma once
// Line speeds the termios speed table lacks (14400, 51200, ...), set through termios2 with
// BOTHER. Kept apart because the kernel's termios2 header cannot share a file with <termios.h>.
namespace vmc {

// True when termios has a constant for the rate.
bool IsStandardBaud(int baud);
// Sets both directions of the open terminal to the rate; false with errno set when the driver
// refuses it.
bool SetCustomBaud(int fd, int baud);
// The output rate the driver holds, or -1.
int ReadBaud(int fd);

} // namespace vmc
