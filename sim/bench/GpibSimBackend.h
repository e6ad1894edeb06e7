#pragma once
// What the simulated GPIB library asks of the instruments behind it, whether they live in the
// same process (tests, the program's simulation) or in benchsim behind a local socket. Plain C++
// without Qt: the library is loaded into programs that know nothing of the simulator.
#include <string>

namespace simgpib {

struct Reply {
    enum Kind { Data, Timeout, Error } kind = Timeout;
    std::string data;
};

class Backend {
public:
    virtual ~Backend() = default;
    // An instrument is powered and addressed at this primary address.
    virtual bool IsListener(int pad) = 0;
    // Selected device clear; false when nobody is there.
    virtual bool Clear(int pad) = 0;
    // A message to the instrument; false when nobody listens.
    virtual bool Write(int pad, const std::string& data) = 0;
    // The instrument's answer (Timeout: it has nothing to say).
    virtual Reply Read(int pad) = 0;
    // The program's time scale: the library's time-outs last this fraction of their nominal time.
    virtual double TimeScale() = 0;
};

} // namespace simgpib

// Exported by the simulated library besides the NI-488.2 entry points: binds it to instruments
// in this process (nullptr unbinds; the socket is used then) and names the call trace file
// (nullptr or "" for none).
extern "C" void vmcsim_gpib_attach(simgpib::Backend* backend, const char* tracePath);
using VmcSimGpibAttachFn = void (*)(simgpib::Backend*, const char*);
// Unbinds the library when it is bound to this backend (another may have taken its place).
extern "C" void vmcsim_gpib_detach(simgpib::Backend* backend);
using VmcSimGpibDetachFn = void (*)(simgpib::Backend*);
