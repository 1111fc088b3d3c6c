#include "Simulator/Machine/DefaultMachine.h"

#include <string>

#include "Simulator/Machine/MachineDescriptionReader.h"

namespace zorvane::sim {

// Parses the default description text anew on each call, under the name kDefaultMachineSourceName.
MachineDescription DefaultMachineDescription() {
  return ParseMachineDescription(DefaultMachineDescriptionText(), kDefaultMachineSourceName);
}

}  // namespace zorvane::sim
