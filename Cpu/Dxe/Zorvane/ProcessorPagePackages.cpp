// The page's packages are assembled at compile time from the form and string definitions below,
// so every length and offset is derived rather than counted by hand; the static_asserts pin the
// result to the stored sizes.
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"

#include "Cpu/Dxe/Zorvane/PackedBlob.h"
#include "Platform/ConstantBytes.h"
#include "Platform/Uefi/HiiIfr.h"
#include "Platform/Uefi/HiiPackages.h"

namespace {

// A byte image under construction, little-endian throughout (UEFI 2.10, section 33.3).
template <UINTN Capacity>
struct BlobImage {
  UINT8 Bytes[Capacity] = {};
  // Serves as both the byte count and the next write position. The Begin methods return its value
  // as an offset for the matching End method to patch.
  UINTN Length = 0;
  // Offsets the builder marks for the finished page list (ProcessorPageLayout).
  UINT16 Marks[8] = {};
  UINTN MarkCount = 0;

  constexpr void Mark() { Marks[MarkCount++] = static_cast<UINT16>(Length); }

  // There is no bounds test: the images are built in constant expressions, where a write past
  // Capacity stops the build.
  constexpr void Put8(UINT8 Value) { Bytes[Length++] = Value; }
  constexpr void Put16(UINT16 Value) {
    Put8(static_cast<UINT8>(Value));
    Put8(static_cast<UINT8>(Value >> 8));
  }
  constexpr void Put32(UINT32 Value) {
    Put16(static_cast<UINT16>(Value));
    Put16(static_cast<UINT16>(Value >> 16));
  }
  // Data1 to Data3 are numbers and go low byte first, while Data4 is copied byte for byte, 16
  // bytes in all.
  constexpr void PutGuid(const EFI_GUID& Guid) {
    Put32(Guid.Data1);
    Put16(Guid.Data2);
    Put16(Guid.Data3);
    for (const UINT8 Byte : Guid.Data4) {
      Put8(Byte);
    }
  }
  constexpr void PutZeros(UINTN Count) {
    for (UINTN Index = 0; Index < Count; ++Index) {
      Put8(0);
    }
  }
  // The terminator is written before it is tested, so an empty text still takes one byte here and
  // two in PutWide.
  constexpr void PutAscii(const CHAR8* Text) {  // with its NUL
    do {
      Put8(static_cast<UINT8>(*Text));
    } while (*Text++ != '\0');
  }
  constexpr void PutWide(const CHAR16* Text) {  // UCS-2 with its NUL, at any alignment
    do {
      Put16(static_cast<UINT16>(*Text));
    } while (*Text++ != u'\0');
  }

  // Overwrites four bytes already put and leaves Length alone, which lets a length be filled in
  // once its content is known. The value 464 (0x1D0) becomes D0 01 00 00.
  constexpr void Patch32(UINTN Offset, UINT32 Value) {
    for (UINTN Index = 0; Index < 4; ++Index) {
      Bytes[Offset + Index] = static_cast<UINT8>(Value >> (8 * Index));
    }
  }

  // Blob wrapper: a UINT32 total length that counts itself.
  constexpr UINTN BeginBlob() {
    const UINTN Start = Length;
    Put32(0);
    return Start;
  }
  constexpr void EndBlob(UINTN Start) { Patch32(Start, static_cast<UINT32>(Length - Start)); }

  // EFI_HII_PACKAGE_HEADER: 24-bit length that counts the header, then the type.
  constexpr UINTN BeginPackage(UINT8 Type) {
    const UINTN Start = Length;
    PutZeros(3);
    Put8(Type);
    return Start;
  }
  // Start must be the offset BeginPackage returned. The type byte at Start + 3 is left as written;
  // the form package's 157 bytes give 9D 00 00.
  constexpr void EndPackage(UINTN Start) {
    const UINTN PackageLength = Length - Start;
    Bytes[Start] = static_cast<UINT8>(PackageLength);
    Bytes[Start + 1] = static_cast<UINT8>(PackageLength >> 8);
    Bytes[Start + 2] = static_cast<UINT8>(PackageLength >> 16);
  }

  // EFI_IFR_OP_HEADER: the length byte is filled in when the opcode's fields are written.
  constexpr UINTN BeginOpCode(UINT8 OpCode) {
    const UINTN Start = Length;
    Put8(OpCode);
    Put8(0);
    return Start;
  }
  constexpr void EndOpCode(UINTN Start, bool OpensScope) {
    // The length shares its byte with the scope bit, so an opcode must stay below 128 bytes. The
    // form set takes 39 bytes and opens a scope: 0x27 with the top bit set is 0xA7.
    Bytes[Start + 1] =
        static_cast<UINT8>((Length - Start) | (OpensScope ? EFI_IFR_SCOPE_BIT : 0));
  }
};

// ---- The form ------------------------------------------------------------------------------

enum ProcessorPageString : EFI_STRING_ID {
  // Each id is one more than the text's index in StringPackageDefinition::Strings, so moving a
  // text there means changing its id here.
  STRING_ID_LANGUAGE_NAME = 1,
  STRING_ID_PAGE_TITLE = 2,
  STRING_ID_PAGE_HELP = 3,
  // Ids 4 and 5 are empty and unused, but ids are positional: they keep 6 and 7 in place.
};

constexpr UINT8 FORM_SET_ONE_CLASS_GUID = 1;  // EFI_IFR_FORM_SET Flags bits 1:0
constexpr UINT16 PROCESSOR_PAGE_CLASS = 0x0001;
constexpr UINT16 PROCESSOR_PAGE_SUBCLASS = 0x00FF;
// String ids start at 1, so zero refers to no text; the default stores use it in place of a name.
constexpr EFI_STRING_ID NO_STRING = 0;

// Writes 21 bytes: the opcode header (2), the GUID (16), the extended opcode (1) and the value
// (2). Class, subclass and label share this shape, so one function serves them all.
template <UINTN Capacity>
constexpr void PutGuidExtension(BlobImage<Capacity>& Image, UINT8 ExtendOpCode, UINT16 Value) {
  const UINTN Start = Image.BeginOpCode(EFI_IFR_GUID_OP);
  Image.PutGuid(IfrExtensionGuid);
  Image.Put8(ExtendOpCode);
  Image.Put16(Value);
  Image.EndOpCode(Start, false);
}

template <UINTN Capacity>
constexpr void PutDefaultStore(BlobImage<Capacity>& Image, EFI_DEFAULT_ID DefaultId) {
  const UINTN Start = Image.BeginOpCode(EFI_IFR_DEFAULTSTORE_OP);
  Image.Put16(NO_STRING);
  Image.Put16(DefaultId);
  Image.EndOpCode(Start, false);
}

// An end opcode is a bare two-byte header and closes the innermost open scope, so one is needed
// for each opcode ended with OpensScope true.
template <UINTN Capacity>
constexpr void PutEnd(BlobImage<Capacity>& Image) {
  Image.EndOpCode(Image.BeginOpCode(EFI_IFR_END_OP), false);
}

// The opcodes nest by order alone: the form set and the form open scopes and the two end opcodes
// close them. The sizes add up as 4 + 4 for the length and package header, 39 for the form set, 42
// for the class pair, 12 for the stores, 6 for the form, 8 for the text, 42 for the labels and 4
// for the ends, which is 161.
constexpr BlobImage<PROCESSOR_FORM_BLOB_LENGTH> BuildProcessorFormBlob() {
  BlobImage<PROCESSOR_FORM_BLOB_LENGTH> Image;
  const UINTN Blob = Image.BeginBlob();
  const UINTN Package = Image.BeginPackage(EFI_HII_PACKAGE_FORMS);

  const UINTN FormSet = Image.BeginOpCode(EFI_IFR_FORM_SET_OP);
  Image.PutGuid(ProcessorFormSetGuid);
  Image.Put16(STRING_ID_PAGE_TITLE);
  Image.Put16(STRING_ID_PAGE_HELP);
  Image.Put8(FORM_SET_ONE_CLASS_GUID);
  Image.PutGuid(EFI_HII_PLATFORM_SETUP_FORMSET_GUID);
  Image.EndOpCode(FormSet, true);

  PutGuidExtension(Image, EFI_IFR_EXTEND_OP_CLASS, PROCESSOR_PAGE_CLASS);
  PutGuidExtension(Image, EFI_IFR_EXTEND_OP_SUBCLASS, PROCESSOR_PAGE_SUBCLASS);
  PutDefaultStore(Image, EFI_HII_DEFAULT_CLASS_STANDARD);
  PutDefaultStore(Image, EFI_HII_DEFAULT_CLASS_MANUFACTURING);

  const UINTN Form = Image.BeginOpCode(EFI_IFR_FORM_OP);
  Image.Put16(PROCESSOR_FORM_ID);
  Image.Put16(STRING_ID_PAGE_TITLE);
  Image.EndOpCode(Form, true);

  // The total line, which stays in front of the replaceable section.
  const UINTN Text = Image.BeginOpCode(EFI_IFR_TEXT_OP);
  Image.Put16(STRING_ID_TOTAL_LINE);
  Image.Put16(STRING_ID_EMPTY);
  Image.Put16(STRING_ID_EMPTY);
  Image.EndOpCode(Text, false);

  PutGuidExtension(Image, EFI_IFR_EXTEND_OP_LABEL, LABEL_PROCESSOR_START);
  // Taken between the labels, at offset 136, so it names the first byte of the end label.
  // Statements inserted here follow the start label and push the end label back.
  Image.Mark();  // the section
  PutGuidExtension(Image, EFI_IFR_EXTEND_OP_LABEL, LABEL_PROCESSOR_END);

  PutEnd(Image);  // the form
  PutEnd(Image);  // the form set

  // The package length leaves out the blob's own length field: 157 here against 161 for the blob.
  Image.EndPackage(Package);
  Image.EndBlob(Blob);
  return Image;
}

// ---- The strings ---------------------------------------------------------------------------

constexpr UINTN PAGE_STRING_COUNT = 7;

// Ids are not stored with the texts; they follow from position. Both languages must therefore list
// the same strings in the same order for one id to mean the same text in each.
struct StringPackageDefinition {
  const CHAR8* Language;
  const CHAR16* Strings[PAGE_STRING_COUNT];  // ids 1 to 7, in order
};

// Strings 6 and 7 must stay empty: the code that replaces string 6 in the page list skips exactly
// three bytes for its stored block.
constexpr StringPackageDefinition ENGLISH_STRINGS = {
    PAGE_LANGUAGES[0],
    {
        u"English",
        u"All Cpu Information",
        u"Display all cpu information",
        u"",
        u"",
        u"",  // STRING_ID_TOTAL_LINE
        u"",  // STRING_ID_EMPTY
    }};

// These texts are longer than the English ones, so the two packages differ in length and the
// layout keeps separate offsets and lengths per language.
constexpr StringPackageDefinition FRENCH_STRINGS = {
    PAGE_LANGUAGES[1],
    {
        u"Francais",
        u"French: All Cpu Information",
        u"French: Use driver's own configuration capbility to configure device",
        u"",
        u"",
        u"",  // STRING_ID_TOTAL_LINE
        u"",  // STRING_ID_EMPTY
    }};

constexpr UINTN STRING_PACKAGE_LANGUAGE_WINDOW_BYTES = 16 * sizeof(CHAR16);

template <UINTN Capacity>
constexpr void PutStringPackage(BlobImage<Capacity>& Image,
                                const StringPackageDefinition& Definition) {
  Image.Mark();  // the package
  const UINTN Package = Image.BeginPackage(EFI_HII_PACKAGE_STRINGS);
  // Remembered because the header's size depends on the language tag, which is written later; both
  // placeholders are patched afterwards.
  const UINTN HdrSizeOffset = Image.Length;
  Image.Put32(0);  // HdrSize
  Image.Put32(0);  // StringInfoOffset
  Image.PutZeros(STRING_PACKAGE_LANGUAGE_WINDOW_BYTES);
  Image.Put16(STRING_ID_LANGUAGE_NAME);
  Image.PutAscii(Definition.Language);
  // Counts from the package header through the tag's NUL: 46 fixed bytes plus the tag.
  const UINT32 HeaderSize = static_cast<UINT32>(Image.Length - Package);
  Image.Patch32(HdrSizeOffset, HeaderSize);
  Image.Patch32(HdrSizeOffset + 4, HeaderSize);  // the string blocks follow the header

  for (UINTN Index = 0; Index < PAGE_STRING_COUNT; ++Index) {
    // Index counts from 0 and ids from 1, so id 6 is met at Index 5. The mark comes before the
    // block's type byte, so a replacement covers the whole block.
    if (Index + 1 == STRING_ID_TOTAL_LINE) {
      Image.Mark();  // string 6's block
    }
    Image.Put8(EFI_HII_SIBT_STRING_UCS2);
    Image.PutWide(Definition.Strings[Index]);
  }
  // Third mark of the package, after its start and string 6. New string blocks go in front of this
  // byte, since the end block stops the reading of strings.
  Image.Mark();  // the end block
  Image.Put8(EFI_HII_SIBT_END);
  Image.EndPackage(Package);
}

constexpr BlobImage<PROCESSOR_STRINGS_BLOB_LENGTH> BuildProcessorStringsBlob() {
  BlobImage<PROCESSOR_STRINGS_BLOB_LENGTH> Image;
  const UINTN Blob = Image.BeginBlob();
  PutStringPackage(Image, ENGLISH_STRINGS);
  PutStringPackage(Image, FRENCH_STRINGS);
  Image.EndBlob(Blob);
  return Image;
}

constexpr BlobImage<PROCESSOR_FORM_BLOB_LENGTH> FormBlobImage = BuildProcessorFormBlob();
constexpr BlobImage<PROCESSOR_STRINGS_BLOB_LENGTH> StringsBlobImage = BuildProcessorStringsBlob();

// A blob that came out too short would otherwise pass unnoticed with zeros at its tail.
static_assert(FormBlobImage.Length == PROCESSOR_FORM_BLOB_LENGTH, "the form blob fills 161 bytes");
// The length fits one byte here; the strings blob's 464 needs two, D0 and 01.
static_assert(FormBlobImage.Bytes[0] == PROCESSOR_FORM_BLOB_LENGTH);
static_assert(StringsBlobImage.Length == PROCESSOR_STRINGS_BLOB_LENGTH,
              "the strings blob fills 464 bytes");
static_assert(StringsBlobImage.Bytes[0] == (PROCESSOR_STRINGS_BLOB_LENGTH & 0xFF) &&
              StringsBlobImage.Bytes[1] == (PROCESSOR_STRINGS_BLOB_LENGTH >> 8));

// The package list joins the blobs' contents, each without its length field, behind the list
// header: the strings first, then the form, then the end package.
constexpr UINTN BLOB_LENGTH_SIZE = sizeof(UINT32);
constexpr UINTN LIST_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINTN LIST_STRINGS = LIST_HEADER_SIZE;
// With a 20-byte list header the strings start at 20, the form at 20 + 460 = 480 and the end
// package at 480 + 157 = 637, for a list of 641 bytes.
constexpr UINTN LIST_FORM = LIST_STRINGS + PROCESSOR_STRINGS_BLOB_LENGTH - BLOB_LENGTH_SIZE;
constexpr UINTN LIST_END = LIST_FORM + PROCESSOR_FORM_BLOB_LENGTH - BLOB_LENGTH_SIZE;
static_assert(LIST_END + sizeof(EFI_HII_PACKAGE_HEADER) == PROCESSOR_PAGE_LIST_LENGTH);

// A blob offset (from the blob's length field on) as an offset into the list.
constexpr UINT16 InStrings(UINTN BlobOffset) {
  return static_cast<UINT16>(LIST_STRINGS + BlobOffset - BLOB_LENGTH_SIZE);
}
// The section mark at blob offset 136 becomes 480 + 136 - 4 = 612 in the list.
constexpr UINT16 InForm(UINTN BlobOffset) {
  return static_cast<UINT16>(LIST_FORM + BlobOffset - BLOB_LENGTH_SIZE);
}

// Reads only the low two of the three length bytes, which is enough while a stored package stays
// below 64 KiB.
constexpr UINT16 StoredLength(const UINT8* Package) {
  return static_cast<UINT16>(Package[0] | (Package[1] << 8));
}

constexpr ProcessorPageLayout BuildLayout() {
  ProcessorPageLayout Layout = {};
  Layout.FormPackage = static_cast<UINT16>(LIST_FORM);
  Layout.FormPackageLength = StoredLength(FormBlobImage.Bytes + BLOB_LENGTH_SIZE);
  Layout.FormSection = InForm(FormBlobImage.Marks[0]);
  for (UINTN Language = 0; Language < PAGE_LANGUAGE_COUNT; ++Language) {
    // Every language adds three marks in a fixed order, so language 1 has its package, string 6
    // and end block at marks 3, 4 and 5.
    const UINTN Package = StringsBlobImage.Marks[3 * Language];
    Layout.StringPackage[Language] = InStrings(Package);
    Layout.StringPackageLength[Language] = StoredLength(StringsBlobImage.Bytes + Package);
    Layout.TotalLineBlock[Language] = InStrings(StringsBlobImage.Marks[3 * Language + 1]);
    Layout.EndBlock[Language] = InStrings(StringsBlobImage.Marks[3 * Language + 2]);
  }
  return Layout;
}

// A field added to ProcessorPageLayout must be compared here too, or the assertion on the stated
// layout will not cover it.
constexpr bool SameLayout(const ProcessorPageLayout& Left, const ProcessorPageLayout& Right) {
  bool Same = Left.FormPackage == Right.FormPackage &&
              Left.FormPackageLength == Right.FormPackageLength &&
              Left.FormSection == Right.FormSection;
  for (UINTN Language = 0; Language < PAGE_LANGUAGE_COUNT; ++Language) {
    Same = Same && Left.StringPackage[Language] == Right.StringPackage[Language] &&
           Left.StringPackageLength[Language] == Right.StringPackageLength[Language] &&
           Left.TotalLineBlock[Language] == Right.TotalLineBlock[Language] &&
           Left.EndBlock[Language] == Right.EndBlock[Language];
  }
  return Same;
}
// Guards the fixed mark indexes used in BuildLayout: an added or dropped Mark call would shift
// them.
static_assert(FormBlobImage.MarkCount == 1 && StringsBlobImage.MarkCount == 3 * PAGE_LANGUAGE_COUNT);

constexpr UINTN LABEL_SIZE = sizeof(EFI_IFR_GUID_LABEL);
constexpr UINTN LABEL_NUMBER = offsetof(EFI_IFR_GUID_LABEL, Number);
constexpr ProcessorPageLayout LAYOUT = BuildLayout();
// An offset into the form blob (136), not into the list like LAYOUT.FormSection (612).
constexpr UINTN FORM_SECTION = FormBlobImage.Marks[0];

}  // namespace

static_assert(SameLayout(LAYOUT, PROCESSOR_PAGE_LAYOUT), "the stated layout is the built one");
// Only the low byte of each label number is compared, at blob offsets 134 and 155; the opcode
// bytes checked are at 115 and 136.
static_assert(FormBlobImage.Bytes[FORM_SECTION - LABEL_SIZE] == EFI_IFR_GUID_OP &&
                  FormBlobImage.Bytes[FORM_SECTION - LABEL_SIZE + LABEL_NUMBER] ==
                      (LABEL_PROCESSOR_START & 0xFF) &&
                  FormBlobImage.Bytes[FORM_SECTION] == EFI_IFR_GUID_OP &&
                  FormBlobImage.Bytes[FORM_SECTION + LABEL_NUMBER] == (LABEL_PROCESSOR_END & 0xFF),
              "the section lies between the stored start and end labels");
// Each empty block is one type byte and a two-byte NUL.
static_assert(LAYOUT.EndBlock[0] - LAYOUT.TotalLineBlock[0] == 2 * 3,
              "strings 6 and 7 are empty UCS-2 blocks");

// The image carries the blobs' bytes alone, not the builders' lengths and marks.
namespace {
constexpr auto FormBlobBytes = CopyBytes(FormBlobImage.Bytes);
constexpr auto StringsBlobBytes = CopyBytes(StringsBlobImage.Bytes);
}  // namespace

// The length is part of the reference's type, so an array of any other size would not bind.
const UINT8 (&ProcessorFormBlob)[PROCESSOR_FORM_BLOB_LENGTH] = FormBlobBytes.Bytes;
const UINT8 (&ProcessorStringsBlob)[PROCESSOR_STRINGS_BLOB_LENGTH] = StringsBlobBytes.Bytes;

// ---- What the image carries -------------------------------------------------------------------

namespace {

constexpr ByteArray<PROCESSOR_PAGE_LIST_LENGTH> JoinPageList() {
  ByteArray<PROCESSOR_PAGE_LIST_LENGTH> List = {};
  BlobImage<LIST_HEADER_SIZE> Header;
  Header.PutGuid(ProcessorFormSetGuid);
  Header.Put32(PROCESSOR_PAGE_LIST_LENGTH);
  for (UINTN Index = 0; Index < LIST_HEADER_SIZE; ++Index) {
    List.Bytes[Index] = Header.Bytes[Index];
  }
  // Starting behind the length field drops it from the list; blob byte 4 lands at list offset 20.
  for (UINTN Index = BLOB_LENGTH_SIZE; Index < PROCESSOR_STRINGS_BLOB_LENGTH; ++Index) {
    List.Bytes[InStrings(Index)] = StringsBlobImage.Bytes[Index];
  }
  for (UINTN Index = BLOB_LENGTH_SIZE; Index < PROCESSOR_FORM_BLOB_LENGTH; ++Index) {
    List.Bytes[InForm(Index)] = FormBlobImage.Bytes[Index];
  }
  // EFI_HII_PACKAGE_HEADER of the end package: length 4, type EFI_HII_PACKAGE_END.
  List.Bytes[LIST_END] = sizeof(EFI_HII_PACKAGE_HEADER);
  List.Bytes[LIST_END + 3] = EFI_HII_PACKAGE_END;
  return List;
}
constexpr ByteArray<PROCESSOR_PAGE_LIST_LENGTH> JoinedPageList = JoinPageList();

// Packed twice: this pass serves only to learn the packed length, which then sizes the array of
// the second.
constexpr UINTN PACKED_PAGE_LIST_LENGTH =
    PackBlob<0>(JoinedPageList.Bytes, PROCESSOR_PAGE_LIST_LENGTH).Length;
constexpr auto PackedPageList =
    PackBlob<PACKED_PAGE_LIST_LENGTH>(JoinedPageList.Bytes, PROCESSOR_PAGE_LIST_LENGTH);
// The round trip is checked during the build, so a mismatch between packing and unpacking cannot
// reach the running driver.
static_assert(BlobUnpacks(PackedPageList.Bytes, PACKED_PAGE_LIST_LENGTH, JoinedPageList.Bytes,
                          PROCESSOR_PAGE_LIST_LENGTH),
              "the packed page list unpacks to the list");
constexpr auto PackedPageListBytes = CopyBytes(PackedPageList.Bytes);

}  // namespace

// Holds zeros until UnpackProcessorPageList has run, so nothing may read packages or LAYOUT
// offsets from it earlier.
UINT8 mProcessorPageList[PROCESSOR_PAGE_LIST_LENGTH];

void UnpackProcessorPageList() {
  UnpackBlob(PackedPageListBytes.Bytes, mProcessorPageList, sizeof(mProcessorPageList));
}
