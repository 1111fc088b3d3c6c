/*
 * Bridges the C-style function tables of the two HII protocols to the C++ database object. A
 * caller invokes a table entry with the table as This; the shim hands Dispatch a lambda, and
 * Dispatch recovers the database from This and runs the lambda on it. The shims hold no state and
 * check no argument but This, so validation, fault injection and call counting are left to the
 * database members. DatabaseTable and StringTable only fill in the entries; the database's
 * constructor pairs each table with its own address.
 */
#include "Simulator/Hii/HiiProtocolShims.h"

namespace zorvane::sim {
namespace {

// A protocol call without its instance cannot reach a database; firmware would fault, the
// simulator answers instead.
template <typename Protocol, typename Call>
EFI_STATUS Dispatch(const Protocol* This, Call call) {
  // Must precede Self, which reads the database pointer from the memory at This.
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The type of This selects the Self overload, so one template serves both protocols. The lambda
  // runs before Dispatch returns, which is why the shims may capture their parameters by
  // reference.
  return call(*HiiProtocolShims::Self(This));
}

// Members the database does not model. Under the EFI ABI the caller removes its own arguments,
// so one entry with no parameters serves any signature.
EFI_STATUS EFIAPI UnsupportedHiiService() { return EFI_UNSUPPORTED; }

// Null PackageList or Handle is passed on as it is; the database member rejects it, so that the
// refusal is counted and its reason recorded.
EFI_STATUS EFIAPI NewPackageListShim(const EFI_HII_DATABASE_PROTOCOL* This,
                                     const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                     EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) {
    return hii.NewPackageList(PackageList, DriverHandle, Handle);
  });
}

EFI_STATUS EFIAPI RemovePackageListShim(const EFI_HII_DATABASE_PROTOCOL* This,
                                        EFI_HII_HANDLE Handle) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) { return hii.RemovePackageList(Handle); });
}

EFI_STATUS EFIAPI UpdatePackageListShim(const EFI_HII_DATABASE_PROTOCOL* This,
                                        EFI_HII_HANDLE Handle,
                                        const EFI_HII_PACKAGE_LIST_HEADER* PackageList) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) {
    return hii.UpdatePackageList(Handle, PackageList);
  });
}

EFI_STATUS EFIAPI ListPackageListsShim(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType,
                                       const EFI_GUID* PackageGuid, UINTN* HandleBufferLength,
                                       EFI_HII_HANDLE* Handle) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) {
    return hii.ListPackageLists(PackageType, PackageGuid, HandleBufferLength, Handle);
  });
}

// A null Handle is meaningful here, as the database then exports all lists, so it must not be
// filtered out on the way.
EFI_STATUS EFIAPI ExportPackageListsShim(const EFI_HII_DATABASE_PROTOCOL* This,
                                         EFI_HII_HANDLE Handle, UINTN* BufferSize,
                                         EFI_HII_PACKAGE_LIST_HEADER* Buffer) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) {
    return hii.ExportPackageLists(Handle, BufferSize, Buffer);
  });
}

EFI_STATUS EFIAPI NewStringShim(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                EFI_STRING_ID* StringId, const CHAR8* Language,
                                const CHAR16* LanguageName, const CHAR16* String,
                                const EFI_FONT_INFO* StringFontInfo) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) {
    return hii.NewString(PackageList, StringId, Language, LanguageName, String, StringFontInfo);
  });
}

// In this entry Language comes before PackageList, the reverse of NewString and SetString. The six
// arguments also select the protocol member and not the database's host-side GetString, which
// takes three.
EFI_STATUS EFIAPI GetStringShim(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language,
                                EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                EFI_STRING String, UINTN* StringSize,
                                EFI_FONT_INFO** StringFontInfo) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) {
    return hii.GetString(Language, PackageList, StringId, String, StringSize, StringFontInfo);
  });
}

EFI_STATUS EFIAPI SetStringShim(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                EFI_STRING_ID StringId, const CHAR8* Language,
                                const CHAR16* String, const EFI_FONT_INFO* StringFontInfo) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) {
    return hii.SetString(PackageList, StringId, Language, String, StringFontInfo);
  });
}

EFI_STATUS EFIAPI GetLanguagesShim(const EFI_HII_STRING_PROTOCOL* This,
                                   EFI_HII_HANDLE PackageList, CHAR8* Languages,
                                   UINTN* LanguagesSize) {
  return Dispatch(This, [&](SimulatedHiiDatabase& hii) {
    return hii.GetLanguages(PackageList, Languages, LanguagesSize);
  });
}

}  // namespace

// The table is returned by value and is not usable on its own: the shims expect the database
// pointer right behind it, as the constructor of SimulatedHiiDatabase lays it out.
EFI_HII_DATABASE_PROTOCOL HiiProtocolShims::DatabaseTable() {
  EFI_HII_DATABASE_PROTOCOL table{};
  table.NewPackageList = NewPackageListShim;
  table.RemovePackageList = RemovePackageListShim;
  table.UpdatePackageList = UpdatePackageListShim;
  table.ListPackageLists = ListPackageListsShim;
  table.ExportPackageLists = ExportPackageListsShim;
  // A caller of these entries gets a status instead of jumping through a null pointer. They bypass
  // Dispatch, so a null This also yields EFI_UNSUPPORTED and no call is counted.
  table.RegisterPackageNotify = UnsupportedHiiService;
  table.UnregisterPackageNotify = UnsupportedHiiService;
  table.FindKeyboardLayouts = UnsupportedHiiService;
  table.GetKeyboardLayout = UnsupportedHiiService;
  table.SetKeyboardLayout = UnsupportedHiiService;
  table.GetPackageListHandle = UnsupportedHiiService;
  return table;
}

EFI_HII_STRING_PROTOCOL HiiProtocolShims::StringTable() {
  EFI_HII_STRING_PROTOCOL table{};
  table.NewString = NewStringShim;
  table.GetString = GetStringShim;
  table.SetString = SetStringShim;
  table.GetLanguages = GetLanguagesShim;
  // The only string entry without a database member behind it.
  table.GetSecondaryLanguages = UnsupportedHiiService;
  return table;
}

}  // namespace zorvane::sim
