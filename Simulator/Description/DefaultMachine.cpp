/*
 * Parses the built-in description text anew on each call, handing the parser its source name.
 */
#include "Simulator/Description/DefaultMachine.h"

#include <string>

#include "Simulator/Description/MachineDescriptionReader.h"

namespace zorvane::sim {

MachineDescription DefaultMachineDescription() {
  return ParseMachineDescription(DefaultMachineDescriptionText(), kDefaultMachineSourceName);
}

}  // namespace zorvane::sim
