#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Platform/Processor.h"
#include "Platform/Registers/CpuidVersionInformation.h"
#include "Platform/Registers/Msr.h"

UINT32 ReadMicrocodeRevision() {
  // Intel SDM volume 3A, "Determining the Signature" (microcode update facilities): clear
  // IA32_BIOS_SIGN_ID, execute CPUID leaf 1, and the processor has loaded the signature of the
  // update in use into bits 63:32.
  MsrWrite(IA32_BIOS_SIGN_ID, 0);
  CpuidQuery(CPUID_VERSION_INFO, nullptr, nullptr, nullptr, nullptr);
  return MsrBiosSignId{MsrRead(IA32_BIOS_SIGN_ID)}.MicrocodeUpdateSignature();
}
