// Byte builders for the HII data the library's tests feed in: IFR opcodes, packages, package
// lists and package blobs, written out from the UEFI 2.10 layouts (sections 33.3.1, 33.3.6 and
// 33.3.8), plus a copy of the processor page's package shapes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Uefi/HiiIfr.h"
#include "Platform/Uefi/HiiPackages.h"

namespace zorvane::test {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts);
Bytes GuidBytes(const EFI_GUID& guid);
void AppendLe16(Bytes& bytes, uint16_t value);
void AppendLe32(Bytes& bytes, uint32_t value);

// IFR opcodes. `scope` sets bit 7 of the length byte.
Bytes FormSetOp(const EFI_GUID& guid, bool scope = true);  // 23 bytes, no class GUID
Bytes FormOp(EFI_FORM_ID form_id, bool scope = true);        // 6 bytes
Bytes FormMapOp(EFI_FORM_ID form_id, bool scope = true);     // 4 bytes, no methods
Bytes LabelOp(uint16_t number, bool scope = false);          // 21 bytes
Bytes GuidExtensionOp(uint8_t kind, uint16_t value);         // 21 bytes, IfrExtensionGuid
Bytes TextOp(EFI_STRING_ID prompt, EFI_STRING_ID help, EFI_STRING_ID text_two);
Bytes EndOp();

// A package: 24-bit length (header included) and type, then the body.
Bytes Package(uint8_t type, const Bytes& body);
Bytes FormPackage(std::initializer_list<Bytes> opcodes);
Bytes EndPackage();
// A string package with the processor page's header layout (HdrSize and StringInfoOffset
// covering the NUL-terminated tag, LanguageName 1) and one UCS2 block per text, ids from 1.
Bytes StringPackage(std::string_view language, const std::vector<std::u16string>& texts);

// Header (GUID, 32-bit length) and the packages as given; no end package is added.
Bytes PackageList(const EFI_GUID& guid, std::initializer_list<Bytes> packages);
// The image blob wrapper: a 4-byte length counting itself, then the packages.
Bytes Blob(std::initializer_list<Bytes> packages);

[[nodiscard]] uint32_t PackageListLength(const Bytes& list);
// The packages of a list (each whole, header included), in order.
std::vector<Bytes> SplitPackages(const Bytes& list);
// The opcodes of a form package (each whole), in order.
std::vector<Bytes> SplitOpCodes(const Bytes& form_package);

// The processor page's shapes: its form set, form and labels, and packages built to the page's
// layout (form package 157 bytes, en-US strings 180 bytes, fr-FR strings 280 bytes).
inline constexpr EFI_GUID kPageFormSetGuid = {
    0xDBF338FE, 0x93BE, 0x46D6, {0xAD, 0xF5, 0xC1, 0x7C, 0x22, 0x36, 0xD8, 0x38}};
inline constexpr EFI_FORM_ID kPageFormId = 0x1234;
inline constexpr uint16_t kPageStartLabel = 0x1234;
inline constexpr uint16_t kPageEndLabel = 0x1235;

// `section`: opcodes between the two labels (the stored page has none).
Bytes PageFormPackage(const Bytes& section = {});
Bytes PageEnglishStrings();
Bytes PageFrenchStrings();
// ProcessorStringsBlob and ProcessorFormBlob in shape: 464 and 161 bytes.
Bytes PageStringsBlob();
Bytes PageFormBlob();
// The page's package list as registration builds it (641 bytes without a section).
Bytes PagePackageList(const Bytes& section = {});

}  // namespace zorvane::test
