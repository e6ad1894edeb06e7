#pragma once
// The bench's entries of the program's settings: which GPIB library to load (section "Bench",
// key "GpibLibrary"; VMC70_GPIB_LIBRARY overrides it) and the instruments reached over the
// network instead (section "GpibNetwork", "22=192.168.0.7:5025").
#include "bench/instruments/InstrumentBus.h"
#include "bench/settings/BenchFolder.h"

class CProfile;
class IPageHost;

bench::InstrumentSettings InstrumentSettingsFrom(CProfile& profile);
// The bench folder of this run: the program's (which knows the command-line option), else the
// one the settings name.
CBenchFolder BenchFolderOf(IPageHost& host);
