// Package list registration: joining blobs into one list and handing it to the HII database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "Library/UefiHiiLib/HiiLib.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Tests/Library/UefiHiiLib/HiiTestEnvironment.h"

namespace zorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Passes blobs to RegisterPackages and checks the single package list that reaches the database. A
// blob is a 32-bit length that counts itself, followed by packages; the blobs end with a null
// argument. Most tests use a scripted database that copies the list during the call and answers
// with a status chosen by the test, so the bytes can still be compared after the library has
// released its block. The last tests use the simulated database, which parses the list and can
// refuse it on its own. Pool statistics show how often memory was taken and whether it was
// returned.
EFI_HII_HANDLE const kRegisteredHandle = reinterpret_cast<EFI_HII_HANDLE>(0x5A5A0001);
EFI_HANDLE const kDeviceHandle = reinterpret_cast<EFI_HANDLE>(0xD0D0);

class RegisterPackagesTest : public HiiLibraryTest {
 protected:
  void SetUp() override {
    HiiLibraryTest::SetUp();
    UseDatabase(database_.Protocol());
    // The list has to be copied inside the call, because RegisterPackages releases its block once
    // the database has answered. The live block count is taken here too, while that block still
    // exists.
    database_.new_package_list = [this](const EFI_HII_PACKAGE_LIST_HEADER* list,
                                        EFI_HANDLE driver_handle, EFI_HII_HANDLE* handle) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(list);
      registered_.assign(bytes, bytes + list->PackageLength);
      driver_handle_ = driver_handle;
      live_blocks_during_call_ = LiveBlocks();
      *handle = kRegisteredHandle;
      // The handle is set even when the status is a failure, so a caller that ignored the status
      // would return kRegisteredHandle instead of null.
      return new_package_list_status_;
    };
  }

  // Comparing this count before and after a call shows whether the pool was asked at all, which a
  // count of live blocks would miss if the block had been freed again.
  uint64_t AllocationCalls() { return Pool().Statistics().allocation_calls; }

  ScriptedHiiDatabase database_;
  EFI_STATUS new_package_list_status_ = EFI_SUCCESS;
  Bytes registered_;
  EFI_HANDLE driver_handle_ = nullptr;
  size_t live_blocks_during_call_ = 0;
};

TEST_F(RegisterPackagesTest, PageBlobsMakeTheSixHundredFortyOneByteList) {
  const Bytes strings = PageStringsBlob();
  const Bytes form = PageFormBlob();
  // 0x1D0 is 464: the 4-byte length field plus string packages of 180 and 280 bytes. 0xA1 is 161,
  // the length field plus a 157-byte form package.
  ASSERT_EQ(strings.size(), 0x1D0u);
  ASSERT_EQ(form.size(), 0xA1u);

  EXPECT_EQ(RegisterPackages(&kPageFormSetGuid, nullptr, strings.data(), form.data(), nullptr),
            kRegisteredHandle);
  EXPECT_THAT(database_.calls, ElementsAre("NewPackageList"));
  // The list header takes 20 bytes, the packages 180, 280 and 157, and the end package 4, together
  // 641. The blobs' own length fields are dropped.
  ASSERT_EQ(registered_.size(), 641u);
  EXPECT_EQ(Bytes(registered_.begin(), registered_.begin() + 16), GuidBytes(kPageFormSetGuid));
  EXPECT_EQ(PackageListLength(registered_), 641u);
  // Packages keep the order of the arguments, and an end package is added: length 4 in three
  // bytes, then type 0xDF.
  EXPECT_THAT(SplitPackages(registered_),
              ElementsAre(PageEnglishStrings(), PageFrenchStrings(), PageFormPackage(),
                          Bytes{0x04, 0x00, 0x00, 0xDF}));
  EXPECT_EQ(registered_, PagePackageList());
  EXPECT_EQ(driver_handle_, nullptr);
  EXPECT_EQ(live_blocks_during_call_, 1u) << "one block, of exactly the list length";
  // A peak equal to the list length rules out a temporary copy or an oversized block.
  EXPECT_EQ(Pool().Statistics().peak_bytes, 641u);
}

TEST_F(RegisterPackagesTest, DeviceHandleIsPassedAsTheDriverHandle) {
  const Bytes form = PageFormBlob();
  EXPECT_EQ(RegisterPackages(&kPageFormSetGuid, kDeviceHandle, form.data(), nullptr),
            kRegisteredHandle);
  EXPECT_EQ(driver_handle_, kDeviceHandle);
}

TEST_F(RegisterPackagesTest, BlobEndingInAnEndPackageIsCopiedUnchanged) {
  const Bytes blob = Blob({PageFormPackage(), EndPackage()});
  ASSERT_NE(RegisterPackages(&kPageFormSetGuid, nullptr, blob.data(), nullptr), nullptr);
  // The end package inside the blob is not stripped or merged, so the list closes with two of
  // them.
  EXPECT_THAT(SplitPackages(registered_),
              ElementsAre(PageFormPackage(), EndPackage(), EndPackage()));
  EXPECT_EQ(registered_.size(), 20u + 157u + 4u + 4u);
}

TEST_F(RegisterPackagesTest, BlobsAtOddAddressesAreReadCorrectly) {
  const Bytes form = PageFormBlob();
  const Bytes strings = PageStringsBlob();
  // The strings start at offset 1 and take 464 bytes; the gap of 2 then puts the form at offset
  // 467. Neither offset is a multiple of 4, so a direct 32-bit load of a blob length would be
  // misaligned.
  std::vector<uint8_t> storage(1 + strings.size() + 2 + form.size());
  uint8_t* strings_at = storage.data() + 1;
  uint8_t* form_at = strings_at + strings.size() + 2;
  ASSERT_NE(reinterpret_cast<uintptr_t>(strings_at) % 4, 0u);
  ASSERT_NE(reinterpret_cast<uintptr_t>(form_at) % 4, 0u);
  std::memcpy(strings_at, strings.data(), strings.size());
  std::memcpy(form_at, form.data(), form.size());

  ASSERT_NE(RegisterPackages(&kPageFormSetGuid, nullptr, strings_at, form_at, nullptr), nullptr);
  EXPECT_EQ(registered_, PagePackageList());
}

TEST_F(RegisterPackagesTest, RefusedListGivesNullAndIsReleased) {
  new_package_list_status_ = EFI_INVALID_PARAMETER;
  const Bytes form = PageFormBlob();
  // The database did not take the list, so the library must both drop the handle the script wrote
  // and give its block back.
  EXPECT_EQ(RegisterPackages(&kPageFormSetGuid, nullptr, form.data(), nullptr), nullptr);
  EXPECT_THAT(database_.calls, ElementsAre("NewPackageList"));
  EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(RegisterPackagesTest, ShortMemoryGivesNullWithoutCallingTheDatabase) {
  const Bytes form = PageFormBlob();
  // Building the list needs one allocation, so failing the next one stops registration before the
  // database is reached.
  FailAllocationFromNow(1);
  EXPECT_EQ(RegisterPackages(&kPageFormSetGuid, nullptr, form.data(), nullptr), nullptr);
  EXPECT_THAT(database_.calls, IsEmpty());
  EXPECT_THAT(TakeAssertions(), IsEmpty()) << "an allocation failure is not reported";
}

// Blobs here may hold only their length field, whatever length it claims, so the lengths must be
// judged before any package byte is read.
struct NothingToRegister {
  const char* name;
  std::vector<Bytes> blobs;
  friend void PrintTo(const NothingToRegister& c, std::ostream* os) { *os << c.name; }
};

class RegisterNothingTest : public RegisterPackagesTest,
                            public ::testing::WithParamInterface<NothingToRegister> {};

// Neither allocates nor calls the database. A blob shorter than its own length field is
// malformed: its length less 4 would wrap, so the list is not built at all.
TEST_P(RegisterNothingTest, GivesNullWithoutAllocatingOrCallingTheDatabase) {
  const std::vector<Bytes>& blobs = GetParam().blobs;
  const uint64_t allocations = AllocationCalls();
  EFI_HII_HANDLE handle = nullptr;
  // The number of variadic arguments is fixed where the call is written, so each blob count needs
  // its own call. A case with three blobs would need another branch, as the default passes just
  // the first two.
  switch (blobs.size()) {
    case 0:
      handle = RegisterPackages(&kPageFormSetGuid, nullptr, nullptr);
      break;
    case 1:
      handle = RegisterPackages(&kPageFormSetGuid, nullptr, blobs[0].data(), nullptr);
      break;
    default:
      handle = RegisterPackages(&kPageFormSetGuid, nullptr, blobs[0].data(), blobs[1].data(),
                                nullptr);
      break;
  }
  EXPECT_EQ(handle, nullptr);
  EXPECT_THAT(database_.calls, IsEmpty());
  EXPECT_EQ(AllocationCalls(), allocations);
}

// An empty blob has length 4 and contributes 4 - 4 = 0 bytes. Two lengths of 0x80000000 add up to
// 2^32, which wraps to 0. For 0xFFFFFFF0, the packages would take 0xFFFFFFEC bytes; adding 20 for
// the list header and 4 for the end package gives 0x100000004, which wraps to 4. A size check made
// after such a wrap would pass and allocate far too little.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterNothingTest,
    ::testing::Values(
        NothingToRegister{"NoBlobs", {}},
        NothingToRegister{"OnlyEmptyBlobs", {Bytes{4, 0, 0, 0}, Bytes{4, 0, 0, 0}}},
        NothingToRegister{"BlobShorterThanItsLengthField", {PageFormBlob(), Bytes{2, 0, 0, 0}}},
        NothingToRegister{"BlobsWhoseSumWrapsThirtyTwoBits",
                          {Bytes{0x00, 0x00, 0x00, 0x80}, Bytes{0x00, 0x00, 0x00, 0x80}}},
        NothingToRegister{"ListLengthWouldWrapThirtyTwoBits", {Bytes{0xF0, 0xFF, 0xFF, 0xFF}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegisterPackagesTest, NullGuidIsReportedAndRegistersNothing) {
  const Bytes form = PageFormBlob();
  EXPECT_EQ(RegisterPackages(nullptr, nullptr, form.data(), nullptr), nullptr);
  // The recorded text is the asserted expression with NULL expanded, so renaming the parameter
  // changes it.
  EXPECT_THAT(TakeAssertions(), ElementsAre("PackageListGuid != ((void *) 0)"));
  EXPECT_THAT(database_.calls, IsEmpty());
}

// A whole list is handed over where it lies, with the driver handle, and the database's answer
// decides the handle: nothing is allocated, copied or released on the way.
TEST_F(RegisterPackagesTest, AWholeListIsHandedOverAsItStands) {
  const Bytes list = PagePackageList();
  const uint64_t allocations = AllocationCalls();
  // Frees are counted as well, because the list belongs to the caller here and must not be
  // released, unlike one that RegisterPackages builds.
  const uint64_t frees = Pool().Statistics().frees;
  EXPECT_EQ(RegisterPackageList(list.data(), kDeviceHandle), kRegisteredHandle);
  EXPECT_THAT(database_.calls, ElementsAre("NewPackageList"));
  EXPECT_EQ(registered_, list);
  EXPECT_EQ(driver_handle_, kDeviceHandle);
  EXPECT_EQ(AllocationCalls(), allocations);
  EXPECT_EQ(Pool().Statistics().frees, frees);

  new_package_list_status_ = EFI_OUT_OF_RESOURCES;
  EXPECT_EQ(RegisterPackageList(list.data(), nullptr), nullptr) << "a refusal gives no handle";
}

// --- On the simulated HII database ------------------------------------------------------------

class RegisterOnSimulatedDatabaseTest : public HiiLibraryTest {
 protected:
  void SetUp() override {
    HiiLibraryTest::SetUp();
    // The library now talks to a database that checks the list's structure, so these tests cover
    // its acceptance as well as its bytes.
    UseDatabase(hii_.DatabaseProtocol());
  }
  sim::SimulatedHiiDatabase hii_;
};

TEST_F(RegisterOnSimulatedDatabaseTest, PageBlobsAreRegisteredAsOneList) {
  const Bytes strings = PageStringsBlob();
  const Bytes form = PageFormBlob();
  EFI_HII_HANDLE handle =
      RegisterPackages(&kPageFormSetGuid, nullptr, strings.data(), form.data(), nullptr);
  ASSERT_NE(handle, nullptr) << hii_.LastRejection();
  EXPECT_EQ(hii_.FindPackageList(kPageFormSetGuid), handle);
  EXPECT_EQ(hii_.Export(handle), PagePackageList());
  EXPECT_EQ(hii_.Languages(handle), (std::vector<std::string>{"en-US", "fr-FR"}));
}

TEST_F(RegisterOnSimulatedDatabaseTest, BlobWithABadPackageIsRefusedAndTheListReleased) {
  Bytes form = PageFormBlob();
  // Offset 4 is the low byte of the package's 24-bit length, just behind the blob's length field;
  // it goes from 0x9D, 157, to 0x9E.
  form[4] = 0x9E;  // the form package claims one byte more than the blob holds
  EXPECT_EQ(RegisterPackages(&kPageFormSetGuid, nullptr, form.data(), nullptr), nullptr);
  EXPECT_TRUE(hii_.Handles().empty());
  // The one call shows that RegisterPackages passes package lengths on unchecked and that the
  // database makes the refusal.
  EXPECT_EQ(hii_.CallCount(sim::HiiOperation::NewPackageList), 1u);
}

}  // namespace
}  // namespace zorvane::test
