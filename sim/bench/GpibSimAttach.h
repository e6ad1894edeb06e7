#pragma once
// Binds the simulated GPIB library (loaded by path, the same copy the program's loader gets) to
// instruments in this process, with a call trace file. Unbind before the instruments go.
#include "sim/bench/GpibSimBackend.h"

#include <string>

namespace sim {

// Where the simulated library is: beside the program (build tree), in ../lib/vmc70 (installed),
// else where this build put it.
std::string FindSimulatedGpibLibrary(const std::string& programDir);

bool AttachSimulatedGpib(const std::string& libraryPath, simgpib::Backend* backend,
                         const std::string& tracePath, std::string* error);
// Unbinds the library from these instruments, unless another binding has replaced them.
void DetachSimulatedGpib(const std::string& libraryPath, simgpib::Backend* backend);

} // namespace sim
