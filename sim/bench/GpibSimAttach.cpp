/*
 * Finds the simulated GPIB library on disk and calls its exported attach and detach entry points,
 * which are looked up by name with dlopen and dlsym.
 */
#include "sim/bench/GpibSimAttach.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace sim {

std::string FindSimulatedGpibLibrary(const std::string& programDir) {
    for (const std::string& candidate :
         {programDir + "/libvmcgpibsim.so", programDir + "/../lib/vmc70/libvmcgpibsim.so"}) {
        // The first readable candidate wins and is made absolute with realpath when possible. The
        // build-path fallback is returned without any check.
        if (::access(candidate.c_str(), R_OK) == 0) {
            char resolved[4096];
            return ::realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
        }
    }
    return VMC_GPIB_SIM_BUILD_PATH;
}

bool AttachSimulatedGpib(const std::string& libraryPath, simgpib::Backend* backend,
                         const std::string& tracePath, std::string* error) {
    // Kept loaded for the life of the process: the program's loader shares this copy.
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        if (error) *error = ::dlerror();
        return false;
    }
    auto attach = reinterpret_cast<VmcSimGpibAttachFn>(::dlsym(handle, "vmcsim_gpib_attach"));
    if (!attach) {
        if (error) *error = libraryPath + ": not the simulated GPIB library";
        ::dlclose(handle);
        return false;
    }
    // An empty trace path is passed as nullptr, which the library takes to mean no trace file.
    attach(backend, tracePath.empty() ? nullptr : tracePath.c_str());
    ::dlclose(handle);
    return true;
}

void DetachSimulatedGpib(const std::string& libraryPath, simgpib::Backend* backend) {
    // RTLD_NOLOAD gives a handle only when the library is already loaded, so detaching never loads
    // it.
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) return;
    if (auto detach = reinterpret_cast<VmcSimGpibDetachFn>(::dlsym(handle, "vmcsim_gpib_detach")))
        detach(backend);
    ::dlclose(handle);
}

} // namespace sim
