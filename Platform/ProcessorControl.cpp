// What follows an assertion report: the breakpoint or the endless loop. Kept apart from the
// register operations so that the debug facility pulls in only these two primitives.
#include "Platform/Arch/ArchPrimitives.h"
#include "Platform/Processor.h"

void CpuBreakpoint() { ArchBreakpoint(); }

void CpuDeadLoop() { ArchDeadLoop(); }
