// The language list of a package list: two-call sizing and every way it can fail.
#include "Library/UefiHiiLib/HiiLanguage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

#include "Platform/Pool.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Tests/Library/UefiHiiLib/HiiTestEnvironment.h"

namespace zorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A made-up value. The scripted callbacks in these tests only compare it or ignore it, so no
// package list has to stand behind it.
EFI_HII_HANDLE const kHandle = reinterpret_cast<EFI_HII_HANDLE>(0x4848);

class GetPackageLanguagesTest : public HiiLibraryTest {
 protected:
  // The base fixture is set up first; then the scripted protocol takes the place of the string
  // protocol. The database test calls UseStrings again to replace it.
  void SetUp() override {
    HiiLibraryTest::SetUp();
    UseStrings(strings_.Protocol());
  }

  // Runs GetPackageLanguages and gives its list as text (releasing the block), or nullopt.
  std::optional<std::string> Languages(EFI_HII_HANDLE handle = kHandle) {
    // Null becomes nullopt, so a failure stays distinct from a list that is merely empty.
    CHAR8* languages = GetPackageLanguages(handle);
    if (languages == nullptr) {
      return std::nullopt;
    }
    // Copied up to the first NUL and before the release, because the text must outlive the block.
    std::string text(languages);
    PoolRelease(languages);
    return text;
  }

  ScriptedHiiString strings_;
};

TEST_F(GetPackageLanguagesTest, SizesWithARealBufferThenFetches) {
  std::vector<std::pair<bool, UINTN>> calls;  // buffer given, size given
  const std::string list = "en-US;fr-FR";
  strings_.get_languages = [&](EFI_HII_HANDLE handle, CHAR8* buffer, UINTN* size) {
    EXPECT_EQ(handle, kHandle);
    // The incoming size is recorded before the callback overwrites it with the size needed.
    calls.emplace_back(buffer != nullptr, *size);
    // The list has 11 characters, 12 bytes with its NUL. The first call offers 0 and is told 12;
    // the second offers 12 and gets the bytes.
    if (*size < list.size() + 1) {
      *size = list.size() + 1;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, list.c_str(), list.size() + 1);
    return EFI_SUCCESS;
  };
  EXPECT_EQ(Languages(), "en-US;fr-FR");
  // The first pair is {true, 0}: even the sizing call must pass a non-null buffer pointer along
  // with its size of zero.
  EXPECT_THAT(calls, ElementsAre(std::pair{true, UINTN{0}}, std::pair{true, UINTN{12}}));
}

TEST_F(GetPackageLanguagesTest, ListFilledWithoutTerminatorStillEndsInsideTheBlock) {
  strings_.get_languages = [](EFI_HII_HANDLE, CHAR8* buffer, UINTN* size) {
    if (*size < 5) {
      *size = 5;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, "en-US", 5);  // every byte it was given, no NUL
    return EFI_SUCCESS;
  };
  // Languages reads up to a NUL, so this holds only if a zero byte follows the five copied ones
  // inside the block.
  EXPECT_EQ(Languages(), "en-US");
}

struct SizingAnswer {
  const char* name;
  EFI_STATUS status;
  friend void PrintTo(const SizingAnswer& c, std::ostream* os) { *os << c.name; }
};

class SizingAnswerTest : public GetPackageLanguagesTest,
                         public ::testing::WithParamInterface<SizingAnswer> {};

TEST_P(SizingAnswerTest, OtherThanBufferTooSmallGivesNullWithoutAllocating) {
  // A plausible size of 12 is reported with every status, success included, so the status alone
  // must decide the outcome.
  strings_.get_languages = [](EFI_HII_HANDLE, CHAR8*, UINTN* size) {
    *size = 12;
    return GetParam().status;
  };
  // Compared as a running count, so a block that was allocated and released again would show up
  // too.
  const uint64_t allocations = Pool().Statistics().allocation_calls;
  EXPECT_EQ(Languages(), std::nullopt);
  EXPECT_EQ(strings_.calls.size(), 1u);
  EXPECT_EQ(Pool().Statistics().allocation_calls, allocations);
}

INSTANTIATE_TEST_SUITE_P(Cases, SizingAnswerTest,
                         ::testing::Values(SizingAnswer{"Success", EFI_SUCCESS},
                                           SizingAnswer{"NotFound", EFI_NOT_FOUND},
                                           SizingAnswer{"InvalidParameter", EFI_INVALID_PARAMETER},
                                           SizingAnswer{"DeviceError", EFI_DEVICE_ERROR},
                                           SizingAnswer{"UnlistedCode", EfiErrorCode(0x55)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GetPackageLanguagesTest, FetchThatFailsGivesNullAndReleasesTheBlock) {
  // The list grew between the calls: there is no second attempt.
  UINTN reported = 6;
  // The needed size stays one step ahead: the first call reports 6, the fetch offers 6 and is told
  // 12.
  strings_.get_languages = [&](EFI_HII_HANDLE, CHAR8*, UINTN* size) {
    *size = reported;
    reported += 6;
    return EFI_BUFFER_TOO_SMALL;
  };
  EXPECT_EQ(Languages(), std::nullopt);
  EXPECT_EQ(strings_.calls.size(), 2u);
}

TEST_F(GetPackageLanguagesTest, ShortMemoryGivesNullWithoutFetching) {
  strings_.LanguagesFrom("en-US");
  // The sizing call needs no allocation, so the next one to fail is the block for the list.
  FailAllocationFromNow(1);
  EXPECT_EQ(Languages(), std::nullopt);
  EXPECT_EQ(strings_.calls.size(), 1u);
  EXPECT_THAT(TakeAssertions(), IsEmpty());
}

TEST_F(GetPackageLanguagesTest, NullHandleIsReportedAndPassedOn) {
  strings_.get_languages = [](EFI_HII_HANDLE handle, CHAR8*, UINTN*) {
    EXPECT_EQ(handle, nullptr);
    return EFI_INVALID_PARAMETER;
  };
  EXPECT_EQ(Languages(nullptr), std::nullopt);
  EXPECT_THAT(TakeAssertions(), ElementsAre("HiiHandle != ((void *) 0)"));
  // The report does not end the function: the null handle still reaches the protocol, whose error
  // then gives the null result.
  EXPECT_EQ(strings_.calls.size(), 1u);
}

// --- On the simulated HII database ------------------------------------------------------------

TEST_F(GetPackageLanguagesTest, PageListHasItsTwoLanguagesInPackageOrder) {
  sim::SimulatedHiiDatabase hii;
  UseStrings(hii.StringProtocol());
  const Bytes list = PagePackageList();
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(hii.NewPackageList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()),
                               nullptr, &handle),
            EFI_SUCCESS);
  EXPECT_EQ(Languages(handle), "en-US;fr-FR");
  // One call for the size and one for the list, as with the scripted protocol.
  EXPECT_EQ(hii.CallCount(sim::HiiOperation::GetLanguages), 2u);
}

}  // namespace
}  // namespace zorvane::test
