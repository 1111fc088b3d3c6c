// Time stamps of the driver's phases, taken without changing the driver: before the loader
// starts it, the members of the firmware's MP services and HII protocols that the driver calls
// at its phase boundaries (and the boot services LocateProtocol and InstallConfigurationTable,
// which split its start-up, and AllocatePool and FreePool) are replaced by probes that read the time-stamp counter and call the
// firmware's own member. The protocol structures are the firmware's writable boot-services
// data, and the driver finds them by LocateProtocol, so it calls the probes. After the driver
// returns the members are put back, so the page checker and the setup browser see the firmware
// untouched.
//
// Lines it prints, every tick count relative to the StartImage call of the driver:
//   ZPHASE tsc-hz <n>           the loader's own measure of the counter against the ACPI timer
//                               over 250 ms of Stall
//   ZPHASE tsc-hz-nominal <n>   the same ticks against the 250 ms Stall was asked for
//   ZPHASE <event> <ticks>      the first entry or the last return of a probed member
//   ZPHASE calls <member> <n>   how often the driver called it
//   ZPHASE inside <member> <n>  the ticks the driver's calls spent in it, all calls together
//                               (AllocatePool and FreePool: the calls of the firmware's HII
//                               members, made inside them, left out)
//   ZPHASE return <ticks>       StartImage returned
// After the driver, the floor's parts, five times each, then the one-at-a-time dispatch once:
//   ZPHASE idle parallel <ticks>  StartupAllAPs of an empty procedure, all at once
//   ZPHASE floor-list <ticks>     NewPackageList of a copy of the page's list
//   ZPHASE idle serial <ticks>    StartupAllAPs of an empty procedure, single-thread
#pragma once

#include "Platform/Uefi/SystemTable.h"

namespace zorvane::fwtest {

// Measures the counter's rate and installs the probes; StartTicks is the counter at StartImage.
void ArmDriverPhaseProbes();
void StartDriverPhaseClock(UINT64 StartTicks);
// Puts the firmware's members back and prints the marks; EndTicks is the counter after
// StartImage returned.
void DisarmDriverPhaseProbes(UINT64 EndTicks);

}  // namespace zorvane::fwtest
