// Argument and sizing answers of every protocol member the driver uses, as UEFI 2.10 lists
// them (sections 34.8.1 and 34.2.1), on a database holding the processor page's package list.
#include <functional>
#include <ostream>

#include "Tests/Simulator/Hii/HiiDatabaseFixture.h"

namespace zorvane::sim::test {
namespace {

// Runs a table of protocol calls, each against its own database, and compares the status and,
// where a case asks for it, the reported size or id. A table entry holds a callable that receives
// the running fixture, makes one call under test and returns an Outcome. The fixture's helpers
// take sizes by value and hand back what the call left in them, so one line can describe a sizing
// call, a short buffer or an exact fit. A separate test at the end fills the output buffers with
// sentinels to check which bytes are written. Constants used by the table are defined ahead of it.
constexpr UINTN kNoSize = ~UINTN{0};
// An arbitrary value standing for a handle that the database did not hand out. It is compared, not
// dereferenced, by these tests.
const EFI_HII_HANDLE kUnknownHandle = reinterpret_cast<EFI_HII_HANDLE>(0x5EED0);

struct Outcome {
  EFI_STATUS status;
  // The default doubles as "nothing reported", so helpers whose call has no size output can return
  // the status alone.
  UINTN size = kNoSize;  // the size (or id) the call reported, when the case looks at one
};

// Declared ahead because the case's callable takes the fixture by reference, while the fixture
// itself needs the complete case type as its parameter.
class ConformanceFixture;
struct ConformanceCase {
  const char* name;
  std::function<Outcome(ConformanceFixture&)> call;
  EFI_STATUS expected_status;
  // Left at kNoSize, the size is not compared. Set it whenever the call reports one that matters.
  UINTN expected_size = kNoSize;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the object's raw bytes.
void PrintTo(const ConformanceCase& value, std::ostream* out) { *out << value.name; }

// The base class keeps its members protected, which is enough for TEST_F bodies but not for the
// lambdas in the table. The using declarations and the two accessors make the needed ones public.
class ConformanceFixture : public HiiDatabaseFixture,
                           public ::testing::WithParamInterface<ConformanceCase> {
 public:
  using HiiDatabaseFixture::Database;
  using HiiDatabaseFixture::Strings;
  EFI_HII_HANDLE Page() const { return page_handle_; }
  const Bytes& PageBytes() const { return page_; }

  // Some other well-formed list, under another GUID.
  static Bytes OtherList() {
    return PackageListBytes(kOtherListGuid,
                            {StringPackageBytes("de-DE", Concat({Ucs2Block(u"Hallo"),
                                                                 EndBlock()}))});
  }
  // `size` is a by-value copy used as the in-out argument, so the returned Outcome carries the
  // size after the call. The buffer has 4096 bytes, the largest size a case passes together with a
  // buffer; raise it before adding a case with a larger one.
  Outcome Export(EFI_HII_HANDLE handle, UINTN size, bool with_buffer) {
    buffer_.assign(4096, 0);
    auto* out = with_buffer ? reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(buffer_.data())
                            : nullptr;
    const EFI_STATUS status = Database()->ExportPackageLists(Database(), handle, &size, out);
    return {status, size};
  }
  // `size` is what the database is told, not the real capacity of 64 bytes. That lets a case claim
  // 11 bytes and still have room behind them; a claim above 64 would be wrong.
  Outcome GetLanguagesSized(EFI_HII_HANDLE handle, UINTN size) {
    CHAR8 text[64] = {};
    const EFI_STATUS status = Strings()->GetLanguages(Strings(), handle, text, &size);
    return {status, size};
  }
  // The real capacity is 128 bytes and `size` counts bytes, not characters, so an odd claim such
  // as 39 is possible.
  Outcome GetStringSized(const char* language, EFI_STRING_ID id, UINTN size) {
    CHAR16 text[64] = {};
    const EFI_STATUS status =
        Strings()->GetString(Strings(), language, Page(), id, text, &size, nullptr);
    return {status, size};
  }
  // The id travels in the size field of the Outcome, which lets the table compare it through
  // expected_size.
  Outcome NewStringIn(EFI_HII_HANDLE handle, const char* language) {
    EFI_STRING_ID id = 0;
    const EFI_STATUS status =
        Strings()->NewString(Strings(), handle, &id, language, nullptr, u"line", nullptr);
    return {status, id};
  }
  Outcome SetStringIn(EFI_HII_HANDLE handle, EFI_STRING_ID id, const char* language) {
    return {Strings()->SetString(Strings(), handle, id, language, u"line", nullptr)};
  }
  Outcome Update(EFI_HII_HANDLE handle, const Bytes& list) {
    return {Database()->UpdatePackageList(Database(), handle, AsList(list))};
  }
  // `size` is in bytes, so one handle counts as sizeof(EFI_HII_HANDLE). With a buffer, it must not
  // exceed the four handles reserved here.
  Outcome ListByType(UINT8 type, const EFI_GUID* guid, UINTN size, bool with_buffer) {
    EFI_HII_HANDLE handles[4] = {};
    const EFI_STATUS status = Database()->ListPackageLists(
        Database(), type, guid, &size, with_buffer ? handles : nullptr);
    return {status, size};
  }

 private:
  Bytes buffer_;
};

// SetUp has run again for each case, so a list registered or a string added by one case is not
// seen by the next.
TEST_P(ConformanceFixture, AnswersAsUefiListsThem) {
  const ConformanceCase& test_case = GetParam();
  const Outcome outcome = test_case.call(*this);
  EXPECT_EQ(outcome.status, test_case.expected_status);
  if (test_case.expected_size != kNoSize) {
    EXPECT_EQ(outcome.size, test_case.expected_size);
  }
}

using F = ConformanceFixture;
// Must stay above kCases: objects at namespace scope in one source file are initialised in order
// of definition, and the table reads kOther.size() while it is being built. The list has 20 + 66 +
// 4 = 90 bytes, the 66 being a 52-byte header, 13 bytes for "Hallo" and the END block.
const Bytes kOther = F::OtherList();
// "en-US;fr-FR" and its NUL.
constexpr UINTN kPageLanguagesSize = 12;
// String 2 in en-US, "All Cpu Information": 19 characters and the NUL.
constexpr UINTN kTitleSize = 40;

// The error cases change one argument at a time and keep the others valid, so the status can be
// traced to that argument. The page list has 641 bytes, two languages and string ids 1 to 7, which
// is where the sizes and the next id 8 come from.
const ConformanceCase kCases[] = {
    // NewPackageList (34.8.1)
    {"NewPackageList_NullPackageList",
     [](F& f) {
       EFI_HII_HANDLE handle = nullptr;
       return Outcome{f.Database()->NewPackageList(f.Database(), nullptr, nullptr, &handle)};
     },
     EFI_INVALID_PARAMETER},
    {"NewPackageList_NullHandle",
     [](F& f) {
       return Outcome{f.Database()->NewPackageList(f.Database(), AsList(kOther), nullptr,
                                                   nullptr)};
     },
     EFI_INVALID_PARAMETER},
    {"NewPackageList_GuidAlreadyRegistered",
     [](F& f) {
       // SetUp has already registered the same bytes, so the GUID is the reason for the refusal.
       EFI_HII_HANDLE handle = nullptr;
       return Outcome{
           f.Database()->NewPackageList(f.Database(), AsList(f.PageBytes()), nullptr, &handle)};
     },
     EFI_INVALID_PARAMETER},
    {"NewPackageList_NullDriverHandleIsAllowed",
     [](F& f) {
       EFI_HII_HANDLE handle = nullptr;
       const EFI_STATUS status =
           f.Database()->NewPackageList(f.Database(), AsList(kOther), nullptr, &handle);
       // The condition becomes 1 or 0 in the size field. The expected 1 means that a handle was
       // written and that it is not the page's own.
       return Outcome{status, handle != nullptr && handle != f.Page()};
     },
     EFI_SUCCESS, 1},

    // ExportPackageLists (34.8.1)
    {"Export_NullBufferSize",
     [](F& f) {
       // Large enough for the 641-byte list, which leaves the null size pointer as the only reason
       // to refuse.
       Bytes buffer(1024);
       return Outcome{f.Database()->ExportPackageLists(
           f.Database(), f.Page(), nullptr,
           reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(buffer.data()))};
     },
     EFI_INVALID_PARAMETER},
    {"Export_NonZeroSizeNullBuffer", [](F& f) { return f.Export(f.Page(), 641, false); },
     EFI_INVALID_PARAMETER},
    {"Export_UnknownHandle", [](F& f) { return f.Export(kUnknownHandle, 0, false); },
     EFI_NOT_FOUND},
    {"Export_SizingCall", [](F& f) { return f.Export(f.Page(), 0, false); },
     EFI_BUFFER_TOO_SMALL, 641},
    {"Export_OneByteShort", [](F& f) { return f.Export(f.Page(), 640, true); },
     EFI_BUFFER_TOO_SMALL, 641},
    {"Export_ExactSize", [](F& f) { return f.Export(f.Page(), 641, true); }, EFI_SUCCESS, 641},
    {"Export_LargerBufferReportsListSize", [](F& f) { return f.Export(f.Page(), 4096, true); },
     EFI_SUCCESS, 641},
    {"Export_NullHandleSizesEveryList",
     [](F& f) {
       EFI_HII_HANDLE other = nullptr;
       // The status is not looked at here. If the registration failed, the sizing call would
       // report 641 rather than 641 + 90 = 731 and the case would fail on the size.
       f.Database()->NewPackageList(f.Database(), AsList(kOther), nullptr, &other);
       return f.Export(nullptr, 0, false);
     },
     EFI_BUFFER_TOO_SMALL, 641 + kOther.size()},

    // UpdatePackageList (34.8.1)
    {"Update_NullPackageList",
     [](F& f) {
       return Outcome{f.Database()->UpdatePackageList(f.Database(), f.Page(), nullptr)};
     },
     EFI_INVALID_PARAMETER},
    {"Update_UnknownHandle", [](F& f) { return f.Update(kUnknownHandle, kOther); },
     EFI_NOT_FOUND},
    {"Update_NullHandle", [](F& f) { return f.Update(nullptr, kOther); }, EFI_NOT_FOUND},
    {"Update_MalformedList",
     [](F& f) {
       Bytes list = f.PageBytes();
       // The list's own length stays correct, so the refusal has to come from the walk over the
       // packages: a length of 0 is less than a package header and would not move the walk
       // forward.
       list[kPageFormOffset] = 0;  // form package length 0x9D -> 0x00
       list[kPageFormOffset + 1] = 0;
       return f.Update(f.Page(), list);
     },
     EFI_INVALID_PARAMETER},
    {"Update_WellFormedList", [](F& f) { return f.Update(f.Page(), f.PageBytes()); },
     EFI_SUCCESS},

    // ListPackageLists (34.8.1)
    {"List_NullLength",
     [](F& f) {
       // Left uninitialised, as the call is expected to be refused before any handle is stored.
       EFI_HII_HANDLE handles[2];
       return Outcome{f.Database()->ListPackageLists(f.Database(), EFI_HII_PACKAGE_TYPE_ALL,
                                                     nullptr, nullptr, handles)};
     },
     EFI_INVALID_PARAMETER},
    {"List_GuidTypeWithoutGuid",
     [](F& f) { return f.ListByType(EFI_HII_PACKAGE_TYPE_GUID, nullptr, 0, false); },
     EFI_INVALID_PARAMETER},
    {"List_SizingCall",
     [](F& f) { return f.ListByType(EFI_HII_PACKAGE_FORMS, nullptr, 0, false); },
     EFI_BUFFER_TOO_SMALL, sizeof(EFI_HII_HANDLE)},
    {"List_NoListHasTheType",
     [](F& f) { return f.ListByType(EFI_HII_PACKAGE_FONTS, nullptr, 0, false); },
     EFI_NOT_FOUND},

    // NewString (34.2.1)
    {"NewString_NullStringId",
     [](F& f) {
       return Outcome{f.Strings()->NewString(f.Strings(), f.Page(), nullptr, "en-US", nullptr,
                                             u"x", nullptr)};
     },
     EFI_INVALID_PARAMETER},
    {"NewString_NullLanguage", [](F& f) { return f.NewStringIn(f.Page(), nullptr); },
     EFI_INVALID_PARAMETER},
    {"NewString_NullString",
     [](F& f) {
       // A valid id pointer and a language the page has leave the null text as the only wrong
       // argument.
       EFI_STRING_ID id = 0;
       return Outcome{f.Strings()->NewString(f.Strings(), f.Page(), &id, "en-US", nullptr,
                                             nullptr, nullptr)};
     },
     EFI_INVALID_PARAMETER},
    {"NewString_UnknownPackageList", [](F& f) { return f.NewStringIn(kUnknownHandle, "en-US"); },
     EFI_NOT_FOUND},
    {"NewString_NullPackageList", [](F& f) { return f.NewStringIn(nullptr, "en-US"); },
     EFI_NOT_FOUND},
    {"NewString_LanguageWithoutStringPackage",
     [](F& f) { return f.NewStringIn(f.Page(), "de-DE"); }, EFI_NOT_FOUND},
    {"NewString_AssignsTheNextId", [](F& f) { return f.NewStringIn(f.Page(), "en-US"); },
     EFI_SUCCESS, 8},
    {"NewString_LanguageInOtherCase", [](F& f) { return f.NewStringIn(f.Page(), "FR-fr"); },
     EFI_SUCCESS, 8},

    // SetString (34.2.1)
    {"SetString_NullLanguage", [](F& f) { return f.SetStringIn(f.Page(), 6, nullptr); },
     EFI_INVALID_PARAMETER},
    {"SetString_NullString",
     [](F& f) {
       // Id 6 exists in the page, so without the null text this call would succeed.
       return Outcome{f.Strings()->SetString(f.Strings(), f.Page(), 6, "en-US", nullptr,
                                             nullptr)};
     },
     EFI_INVALID_PARAMETER},
    {"SetString_UnknownPackageList", [](F& f) { return f.SetStringIn(kUnknownHandle, 6, "en-US"); },
     EFI_NOT_FOUND},
    {"SetString_UnknownLanguage", [](F& f) { return f.SetStringIn(f.Page(), 6, "de-DE"); },
     EFI_NOT_FOUND},
    {"SetString_IdZero", [](F& f) { return f.SetStringIn(f.Page(), 0, "en-US"); },
     EFI_NOT_FOUND},
    {"SetString_IdNeverAllocated", [](F& f) { return f.SetStringIn(f.Page(), 8, "en-US"); },
     EFI_NOT_FOUND},
    {"SetString_ExistingId", [](F& f) { return f.SetStringIn(f.Page(), 6, "fr-fr"); },
     EFI_SUCCESS},

    // GetString (34.2.1)
    {"GetString_NullLanguage", [](F& f) { return f.GetStringSized(nullptr, 2, 0); },
     EFI_INVALID_PARAMETER},
    {"GetString_NullStringSize",
     [](F& f) {
       // Not initialised, because with a null size pointer the call has no capacity to write
       // within.
       CHAR16 text[4];
       return Outcome{
           f.Strings()->GetString(f.Strings(), "en-US", f.Page(), 2, text, nullptr, nullptr)};
     },
     EFI_INVALID_PARAMETER},
    {"GetString_NonZeroSizeNullString",
     [](F& f) {
       // A claim of 8 bytes without a buffer is an argument error. It is told apart from a sizing
       // call by the size being other than 0.
       UINTN size = 8;
       return Outcome{
           f.Strings()->GetString(f.Strings(), "en-US", f.Page(), 2, nullptr, &size, nullptr)};
     },
     EFI_INVALID_PARAMETER},
    {"GetString_UnknownPackageList",
     [](F& f) {
       // A size of 0 would otherwise lead to EFI_BUFFER_TOO_SMALL, so this case also fixes the
       // order of the checks: the handle is looked up before the size is judged.
       UINTN size = 0;
       CHAR16 text[4];
       return Outcome{f.Strings()->GetString(f.Strings(), "en-US", kUnknownHandle, 2, text,
                                             &size, nullptr)};
     },
     EFI_NOT_FOUND},
    {"GetString_IdNotInAnyLanguage", [](F& f) { return f.GetStringSized("en-US", 8, 0); },
     EFI_NOT_FOUND},
    {"GetString_IdZero", [](F& f) { return f.GetStringSized("en-US", 0, 0); }, EFI_NOT_FOUND},
    {"GetString_LanguageWithoutTheString", [](F& f) { return f.GetStringSized("de-DE", 2, 0); },
     EFI_INVALID_LANGUAGE},
    {"GetString_SizingCall", [](F& f) { return f.GetStringSized("en-US", 2, 0); },
     EFI_BUFFER_TOO_SMALL, kTitleSize},
    {"GetString_OneByteShort", [](F& f) { return f.GetStringSized("en-US", 2, kTitleSize - 1); },
     EFI_BUFFER_TOO_SMALL, kTitleSize},
    {"GetString_ExactSize", [](F& f) { return f.GetStringSized("en-us", 2, kTitleSize); },
     EFI_SUCCESS, kTitleSize},

    // GetLanguages (34.2.1)
    {"GetLanguages_NullLanguagesSize",
     [](F& f) {
       CHAR8 text[16];
       return Outcome{f.Strings()->GetLanguages(f.Strings(), f.Page(), text, nullptr)};
     },
     EFI_INVALID_PARAMETER},
    {"GetLanguages_NonZeroSizeNullLanguages",
     [](F& f) {
       // The size is the exact one, so the null buffer alone causes the refusal.
       UINTN size = kPageLanguagesSize;
       return Outcome{f.Strings()->GetLanguages(f.Strings(), f.Page(), nullptr, &size)};
     },
     EFI_INVALID_PARAMETER},
    {"GetLanguages_NullPackageList", [](F& f) { return f.GetLanguagesSized(nullptr, 0); },
     EFI_INVALID_PARAMETER},
    {"GetLanguages_UnknownPackageList",
     [](F& f) { return f.GetLanguagesSized(kUnknownHandle, 0); }, EFI_NOT_FOUND},
    {"GetLanguages_ListWithoutStringPackage",
     [](F& f) {
       const Bytes list = PackageListBytes(kOtherListGuid, {FormPackageBytes({0x29, 0x02})});
       EFI_HII_HANDLE handle = nullptr;
       // A failed registration would not go unnoticed: the handle would stay null, and a null
       // handle answers EFI_INVALID_PARAMETER instead of the expected EFI_NOT_FOUND.
       f.Database()->NewPackageList(f.Database(), AsList(list), nullptr, &handle);
       return f.GetLanguagesSized(handle, 0);
     },
     EFI_NOT_FOUND},
    {"GetLanguages_SizingCall", [](F& f) { return f.GetLanguagesSized(f.Page(), 0); },
     EFI_BUFFER_TOO_SMALL, kPageLanguagesSize},
    {"GetLanguages_NoRoomForTheNul",
     [](F& f) { return f.GetLanguagesSized(f.Page(), kPageLanguagesSize - 1); },
     EFI_BUFFER_TOO_SMALL, kPageLanguagesSize},
    {"GetLanguages_ExactSize",
     [](F& f) { return f.GetLanguagesSized(f.Page(), kPageLanguagesSize); }, EFI_SUCCESS,
     kPageLanguagesSize},

    // Entries the database does not model.
    {"Unmodelled_RegisterPackageNotify",
     [](F& f) { return Outcome{f.Database()->RegisterPackageNotify()}; }, EFI_UNSUPPORTED},
    {"Unmodelled_GetSecondaryLanguages",
     [](F& f) { return Outcome{f.Strings()->GetSecondaryLanguages()}; }, EFI_UNSUPPORTED},
};

// The generator makes the case name part of the test name. GoogleTest needs these names to be
// unique within the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HiiProtocols, ConformanceFixture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConformanceCase>& info) {
                           return std::string(info.param.name);
                         });

// Failed calls leave the caller's outputs alone; successful ones write no byte past the size
// they report (sentinels behind the data).
TEST_F(HiiDatabaseFixture, OutputsAreWrittenOnlyWithinTheReportedSize) {
  constexpr uint8_t kSentinel = 0xA5;
  // A recognisable value other than null, so that a refused call that merely clears the handle is
  // noticed too.
  EFI_HII_HANDLE handle = reinterpret_cast<EFI_HII_HANDLE>(0x77);
  EXPECT_EQ(Database()->NewPackageList(Database(), AsList(page_), nullptr, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(handle, reinterpret_cast<EFI_HII_HANDLE>(0x77));

  // 16 bytes more than the list needs. The whole 657 are offered as capacity, so the call itself
  // has to stop after 641.
  Bytes exported(641 + 16, kSentinel);
  UINTN size = exported.size();
  ASSERT_EQ(Database()->ExportPackageLists(
                Database(), page_handle_, &size,
                reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(exported.data())),
            EFI_SUCCESS);
  EXPECT_EQ(size, 641u);
  EXPECT_EQ(Bytes(exported.begin(), exported.begin() + 641), page_);
  EXPECT_EQ(Bytes(exported.begin() + 641, exported.end()), Bytes(16, kSentinel));

  CHAR8 languages[20];
  std::memset(languages, kSentinel, sizeof languages);
  size = sizeof languages;
  ASSERT_EQ(Strings()->GetLanguages(Strings(), page_handle_, languages, &size), EFI_SUCCESS);
  EXPECT_EQ(size, 12u);
  EXPECT_STREQ(languages, "en-US;fr-FR");
  // The text and its NUL fill indexes 0 to 11, so index 12 is the first byte that must be
  // untouched.
  EXPECT_EQ(static_cast<uint8_t>(languages[12]), kSentinel);

  CHAR16 text[32];
  // Fills bytes, so each two-byte unit starts as 0xA5A5; that is the value 0xA5 * 0x101 checked
  // below.
  std::memset(text, kSentinel, sizeof text);
  size = sizeof text;
  ASSERT_EQ(Strings()->GetString(Strings(), "fr-FR", page_handle_, 1, text, &size, nullptr),
            EFI_SUCCESS);
  // "Francais" has 8 characters, and with the NUL that makes 9 units or 18 bytes. text[9] is the
  // first unit behind them.
  EXPECT_EQ(size, 18u);
  EXPECT_EQ(std::u16string(text), u"Francais");
  EXPECT_EQ(text[9], static_cast<CHAR16>(kSentinel * 0x101));
}

}  // namespace
}  // namespace zorvane::sim::test
