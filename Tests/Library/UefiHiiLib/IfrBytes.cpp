/*
 * Builds HII test data from the inside out as byte vectors: field bytes form opcodes, opcodes form
 * a package, and packages form a list or a blob. Package, list and blob lengths are computed from
 * the content passed in, so inner pieces must be complete before they are wrapped. SplitPackages
 * and SplitOpCodes take such data apart again by those lengths and throw when they do not fit. The
 * Page functions combine the builders into one fixed page that several tests can share.
 */
#include "Tests/Library/UefiHiiLib/IfrBytes.h"

#include <stdexcept>

namespace zorvane::test {

namespace {

// The low seven bits hold the opcode's whole size and bit 7 the scope, so a length of 128 or more
// would spill into the flag. A 23-byte form set with a scope gives 0x17 | 0x80 = 0x97.
uint8_t LengthByte(size_t length, bool scope) {
  return static_cast<uint8_t>(length | (scope ? EFI_IFR_SCOPE_BIT : 0));
}

// Each byte is widened before its shift; otherwise it would promote to int, and a top byte of 0x80
// or more would reach the sign bit.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes result;
  for (const Bytes& part : parts) {
    result.insert(result.end(), part.begin(), part.end());
  }
  return result;
}

// The first three fields are little-endian and Data4 keeps its order, so kPageFormSetGuid starts
// FE 38 F3 DB BE 93 D6 46 AD F5.
Bytes GuidBytes(const EFI_GUID& guid) {
  Bytes bytes;
  AppendLe32(bytes, guid.Data1);
  AppendLe16(bytes, guid.Data2);
  AppendLe16(bytes, guid.Data3);
  bytes.insert(bytes.end(), std::begin(guid.Data4), std::end(guid.Data4));
  return bytes;
}

void AppendLe16(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendLe32(Bytes& bytes, uint32_t value) {
  AppendLe16(bytes, static_cast<uint16_t>(value));
  AppendLe16(bytes, static_cast<uint16_t>(value >> 16));
}

Bytes FormSetOp(const EFI_GUID& guid, bool scope) {
  Bytes op{EFI_IFR_FORM_SET_OP, LengthByte(sizeof(EFI_IFR_FORM_SET), scope)};
  const Bytes guid_bytes = GuidBytes(guid);
  op.insert(op.end(), guid_bytes.begin(), guid_bytes.end());
  AppendLe16(op, 2);  // FormSetTitle
  AppendLe16(op, 3);  // Help
  op.push_back(0);    // Flags: no class GUID
  return op;
}

Bytes FormOp(EFI_FORM_ID form_id, bool scope) {
  Bytes op{EFI_IFR_FORM_OP, LengthByte(sizeof(EFI_IFR_FORM), scope)};
  AppendLe16(op, form_id);
  AppendLe16(op, 2);  // FormTitle
  return op;
}

Bytes FormMapOp(EFI_FORM_ID form_id, bool scope) {
  Bytes op{EFI_IFR_FORM_MAP_OP, LengthByte(sizeof(EFI_IFR_FORM_MAP), scope)};
  AppendLe16(op, form_id);
  return op;
}

Bytes GuidExtensionOp(uint8_t kind, uint16_t value) {
  // The label struct's size serves for every kind, because the fields below are the same: 2 + 16 +
  // 1 + 2 = 21 bytes.
  Bytes op{EFI_IFR_GUID_OP, LengthByte(sizeof(EFI_IFR_GUID_LABEL), false)};
  const Bytes guid_bytes = GuidBytes(IfrExtensionGuid);
  op.insert(op.end(), guid_bytes.begin(), guid_bytes.end());
  op.push_back(kind);
  AppendLe16(op, value);
  return op;
}

Bytes LabelOp(uint16_t number, bool scope) {
  Bytes op = GuidExtensionOp(EFI_IFR_EXTEND_OP_LABEL, number);
  // GuidExtensionOp wrote the length byte without a scope, so it is replaced here; with a scope,
  // 0x15 becomes 0x95.
  op[1] = LengthByte(sizeof(EFI_IFR_GUID_LABEL), scope);
  return op;
}

Bytes TextOp(EFI_STRING_ID prompt, EFI_STRING_ID help, EFI_STRING_ID text_two) {
  Bytes op{EFI_IFR_TEXT_OP, LengthByte(sizeof(EFI_IFR_TEXT), false)};
  AppendLe16(op, prompt);
  AppendLe16(op, help);
  AppendLe16(op, text_two);
  return op;
}

Bytes EndOp() { return Bytes{EFI_IFR_END_OP, LengthByte(sizeof(EFI_IFR_END), false)}; }

Bytes Package(uint8_t type, const Bytes& body) {
  const size_t length = body.size() + sizeof(EFI_HII_PACKAGE_HEADER);
  // A larger size would lose its top bits in the three length bytes below, so it throws instead. A
  // size of 280 is stored as 18 01 00.
  if (length > EFI_HII_PACKAGE_MAX_LENGTH) {
    throw std::length_error("package longer than a 24-bit length");
  }
  Bytes package{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                static_cast<uint8_t>(length >> 16), type};
  package.insert(package.end(), body.begin(), body.end());
  return package;
}

Bytes FormPackage(std::initializer_list<Bytes> opcodes) {
  return Package(EFI_HII_PACKAGE_FORMS, Concat(opcodes));
}

Bytes EndPackage() { return Package(EFI_HII_PACKAGE_END, {}); }

Bytes StringPackage(std::string_view language, const std::vector<std::u16string>& texts) {
  // Both offsets count from the start of the package, so the size includes the 4-byte package
  // header that Package adds later. For en-US it is 46 fixed bytes + 5 + the NUL = 52.
  const uint32_t header_size =
      static_cast<uint32_t>(sizeof(EFI_HII_STRING_PACKAGE_HDR) + language.size() + 1);
  Bytes body;
  AppendLe32(body, header_size);  // HdrSize
  AppendLe32(body, header_size);  // StringInfoOffset
  body.insert(body.end(), sizeof(EFI_HII_STRING_PACKAGE_HDR::LanguageWindow), 0);
  AppendLe16(body, 1);            // LanguageName: string 1
  body.insert(body.end(), language.begin(), language.end());
  body.push_back(0);
  // A string's id follows from its block's position, so an empty text still gets a 3-byte block to
  // keep later ids in place.
  for (const std::u16string& text : texts) {
    body.push_back(EFI_HII_SIBT_STRING_UCS2);
    for (char16_t c : text) {
      AppendLe16(body, c);
    }
    AppendLe16(body, 0);
  }
  body.push_back(EFI_HII_SIBT_END);
  return Package(EFI_HII_PACKAGE_STRINGS, body);
}

Bytes PackageList(const EFI_GUID& guid, std::initializer_list<Bytes> packages) {
  Bytes list = GuidBytes(guid);
  const Bytes content = Concat(packages);
  AppendLe32(list, static_cast<uint32_t>(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + content.size()));
  list.insert(list.end(), content.begin(), content.end());
  return list;
}

Bytes Blob(std::initializer_list<Bytes> packages) {
  const Bytes content = Concat(packages);
  Bytes blob;
  AppendLe32(blob, static_cast<uint32_t>(content.size() + sizeof(uint32_t)));
  blob.insert(blob.end(), content.begin(), content.end());
  return blob;
}

uint32_t PackageListLength(const Bytes& list) {
  if (list.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    throw std::length_error("shorter than a package list header");
  }
  return ReadLe32(list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength));
}

std::vector<Bytes> SplitPackages(const Bytes& list) {
  // The list's own length sets the end: bytes after it are ignored, while a length beyond the
  // vector throws.
  const size_t end = PackageListLength(list);
  if (end > list.size()) {
    throw std::length_error("package list length past its bytes");
  }
  std::vector<Bytes> packages;
  for (size_t offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER); offset < end;) {
    // The package type is the top byte of this 32-bit word, and the mask drops it.
    const size_t length = ReadLe32(list.data() + offset) & EFI_HII_PACKAGE_MAX_LENGTH;
    // The minimum also keeps the loop moving, since a length of 0 would never advance offset.
    if (length < sizeof(EFI_HII_PACKAGE_HEADER) || offset + length > end) {
      throw std::length_error("packages do not tile the list");
    }
    packages.emplace_back(list.begin() + offset, list.begin() + offset + length);
    offset += length;
  }
  return packages;
}

std::vector<Bytes> SplitOpCodes(const Bytes& form_package) {
  std::vector<Bytes> opcodes;
  for (size_t offset = sizeof(EFI_HII_PACKAGE_HEADER); offset < form_package.size();) {
    // The mask removes the scope bit, so 0xA7 gives 39. A lone last byte has no length byte after
    // it, and at() throws std::out_of_range.
    const size_t length = form_package.at(offset + 1) & EFI_IFR_LENGTH_MASK;
    if (length < sizeof(EFI_IFR_OP_HEADER) || offset + length > form_package.size()) {
      throw std::length_error("opcodes do not tile the package");
    }
    opcodes.emplace_back(form_package.begin() + offset, form_package.begin() + offset + length);
    offset += length;
  }
  return opcodes;
}

// The section goes in unchanged, so it must close any scope it opens; otherwise the two final
// EndOps, which close the form and then the form set, would match the wrong opcodes. In the form
// set, 0xA7 is the scope bit plus 39: the 23 bytes of FormSetOp's layout and a 16-byte class GUID.
Bytes PageFormPackage(const Bytes& section) {
  // The form set opcode with its one class GUID (39 bytes).
  Bytes form_set{EFI_IFR_FORM_SET_OP, 0xA7};
  const Bytes guid = GuidBytes(kPageFormSetGuid);
  form_set.insert(form_set.end(), guid.begin(), guid.end());
  AppendLe16(form_set, 2);
  AppendLe16(form_set, 3);
  form_set.push_back(1);
  const Bytes class_guid = GuidBytes(EFI_HII_PLATFORM_SETUP_FORMSET_GUID);
  form_set.insert(form_set.end(), class_guid.begin(), class_guid.end());

  const Bytes standard_store{EFI_IFR_DEFAULTSTORE_OP, 0x06, 0x00, 0x00, 0x00, 0x00};
  const Bytes manufacturing_store{EFI_IFR_DEFAULTSTORE_OP, 0x06, 0x00, 0x00, 0x01, 0x00};
  return FormPackage({form_set, GuidExtensionOp(EFI_IFR_EXTEND_OP_CLASS, 0x0001),
                      GuidExtensionOp(EFI_IFR_EXTEND_OP_SUBCLASS, 0x00FF), standard_store,
                      manufacturing_store, FormOp(kPageFormId), TextOp(6, 7, 7),
                      LabelOp(kPageStartLabel), section, LabelOp(kPageEndLabel), EndOp(), EndOp()});
}

Bytes PageEnglishStrings() {
  return StringPackage("en-US", {u"English", u"All Cpu Information",
                                 u"Display all cpu information", u"", u"", u"", u""});
}

Bytes PageFrenchStrings() {
  return StringPackage(
      "fr-FR", {u"Francais", u"French: All Cpu Information",
                u"French: Use driver's own configuration capbility to configure device", u"",
                u"", u"", u""});
}

Bytes PageStringsBlob() { return Blob({PageEnglishStrings(), PageFrenchStrings()}); }

Bytes PageFormBlob() { return Blob({PageFormPackage()}); }

// Without a section the sizes add up to 20 + 180 + 280 + 157 + 4 = 641; a section lengthens both
// the form package and the list.
Bytes PagePackageList(const Bytes& section) {
  return PackageList(kPageFormSetGuid, {PageEnglishStrings(), PageFrenchStrings(),
                                        PageFormPackage(section), EndPackage()});
}

}  // namespace zorvane::test
