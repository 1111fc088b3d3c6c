/*
 * Gives the header's wait templates one shared stall flag.
 */
#include "Library/DebugPort/DebugPortWait.h"

// Starts false, or WriteDebugPort would refuse all bytes.
bool mDebugPortStalled = false;
