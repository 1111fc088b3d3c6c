// The one-pass rebuild of an exported list: every string package takes the same change, every
// form package is offered the section, other packages pass unchanged; the refusals, the 32-bit
// list bound and a failing allocation leave nothing held. The rebuilt list is checked against a
// list written out by hand and read back by the simulated database's parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Library/UefiHiiLib/HiiLib.h"
#include "Library/UefiHiiLib/HiiPackageListRebuild.h"
#include "Platform/Pool.h"
#include "Simulator/Hii/HiiPackageList.h"
#include "Tests/Library/UefiHiiLib/HiiTestEnvironment.h"
#include "Tests/Library/UefiHiiLib/StringBlocks.h"

namespace zorvane::test {
namespace {

// Describes a string change and a form section, runs the rebuild over an exported list and
// compares the outcome byte by byte or by status. The section comes from two opcode handles, each
// headed by a label that marks its place in the form; the start handle also carries the new
// statements. The fixture records the handles it makes and frees them in TearDown, while its
// Rebuild helper copies a successful result and releases the block. Refusal tests count live pool
// blocks, so handles must be created before a baseline is taken or a failure is armed.
constexpr EFI_STRING_ID kTotalLine = 6;

// The page's string package with string 6 set and `lines` behind string 7.
Bytes PageStrings(const char* language, const std::u16string& total,
                  const std::vector<std::u16string>& lines) {
  // Any language other than en-US gets the French texts.
  const bool english = std::string(language) == "en-US";
  std::vector<std::u16string> texts =
      english ? std::vector<std::u16string>{u"English", u"All Cpu Information",
                                            u"Display all cpu information"}
              : std::vector<std::u16string>{
                    u"Francais", u"French: All Cpu Information",
                    u"French: Use driver's own configuration capbility to configure device"};
  // The first three texts take ids 1 to 3 and these four take 4 to 7. The total is the third of
  // them, hence id 6, and the first of the lines gets id 8.
  texts.insert(texts.end(), {u"", u"", total, u""});
  texts.insert(texts.end(), lines.begin(), lines.end());
  return StringPackage(language, texts);
}

class RebuildPackageListTest : public HiiLibraryTest {
 protected:
  void TearDown() override {
    for (OpCodeHandle handle : handles_) {
      FreeOpCodeBuffer(handle);
    }
    HiiLibraryTest::TearDown();
  }

  // The label must come first because it is the anchor the rebuild looks for. Each statement uses
  // string 7, the empty one, for both ids behind its prompt.
  OpCodeHandle LabelHandle(uint16_t label, std::initializer_list<EFI_STRING_ID> prompts = {}) {
    OpCodeHandle handle = NewOpCodeBuffer();
    // Recorded before the appends are checked, so TearDown frees the handle even when one of them
    // fails.
    handles_.push_back(handle);
    EXPECT_NE(AppendGuidOpCode(handle, &IfrExtensionGuid, LabelOp(label).data(),
                               sizeof(EFI_IFR_GUID_LABEL)),
              nullptr);
    for (EFI_STRING_ID prompt : prompts) {
      EXPECT_NE(AppendTextOpCode(handle, prompt, 7, 7), nullptr);
    }
    return handle;
  }

  FormSectionChange PageSection(std::initializer_list<EFI_STRING_ID> prompts) {
    FormSectionChange form;
    form.FormSetGuid = &kPageFormSetGuid;
    form.FormId = kPageFormId;
    form.StartOpCodeHandle = LabelHandle(kPageStartLabel, prompts);
    form.EndOpCodeHandle = LabelHandle(kPageEndLabel);
    return form;
  }

  // Rebuilds, copies the result out and releases it.
  EFI_STATUS Rebuild(Bytes& list, const StringPackagesChange& strings,
                     const FormSectionChange& form, Bytes* rebuilt,
                     size_t* forms_rewritten = nullptr) {
    RebuiltPackageList result;
    const EFI_STATUS status = RebuildPackageList(ExportOf(list), strings, form, &result);
    if (status == EFI_SUCCESS) {
      // The first 20 bytes are the list header, the 16-byte GUID and the 32-bit length; that
      // stored length must agree with the one reported beside the block.
      EXPECT_EQ(PackageListLength(Bytes(result.Bytes, result.Bytes + 20)), result.Length);
      rebuilt->assign(result.Bytes, result.Bytes + result.Length);
      if (forms_rewritten != nullptr) {
        *forms_rewritten = result.FormPackagesRewritten;
      }
      // On success the block belongs to the caller and goes back to the pool; on failure the
      // pointer must be null, so there is nothing to release.
      PoolRelease(result.Bytes);
    } else {
      EXPECT_EQ(result.Bytes, nullptr);
    }
    return status;
  }

  std::vector<OpCodeHandle> handles_;
};

TEST_F(RebuildPackageListTest, ThePageListTakesTheLinesTheTotalAndTheStatementsInOnePass) {
  Bytes list = PagePackageList();
  // Strings 1 to 7 exist already, so these two blocks become ids 8 and 9, the prompts passed to
  // PageSection below.
  const Bytes lines = Concat({Ucs2Block(u"CPU0"), Ucs2Block(u"CPUID: 000606A6")});
  StringPackagesChange strings;
  strings.ReplacedId = kTotalLine;
  strings.ReplacementText = u"Total CPU Number: 1";
  strings.AppendedBlocks = lines.data();
  strings.AppendedSize = lines.size();

  Bytes rebuilt;
  size_t forms = 0;
  ASSERT_EQ(Rebuild(list, strings, PageSection({8, 9}), &rebuilt, &forms), EFI_SUCCESS);
  EXPECT_EQ(forms, 1u);

  // Only the statements are listed. The labels heading the two handles are anchors and are not
  // inserted a second time.
  const Bytes section = Concat({TextOp(8, 7, 7), TextOp(9, 7, 7)});
  // Both languages receive the same total and the same lines, since one change applies to every
  // string package.
  const Bytes expected = PackageList(
      kPageFormSetGuid,
      {PageStrings("en-US", u"Total CPU Number: 1", {u"CPU0", u"CPUID: 000606A6"}),
       PageStrings("fr-FR", u"Total CPU Number: 1", {u"CPU0", u"CPUID: 000606A6"}),
       PageFormPackage(section), EndPackage()});
  EXPECT_EQ(rebuilt, expected);

  std::string error;
  ASSERT_TRUE(sim::HiiPackageList::Parse(rebuilt, &error)) << error;
}

TEST_F(RebuildPackageListTest, OtherPackagesPassUnchangedAndAListWithoutTheFormStillTakesStrings) {
  // No form package holds the section; a GUID package rides along.
  const Bytes guid_package = Package(EFI_HII_PACKAGE_TYPE_GUID, Bytes(20, 0x3C));
  // The form set GUID matches but the form id does not, so the section is not found here and the
  // package has to come through untouched. The two end opcodes close the form and the form set.
  const Bytes other_form = FormPackage({FormSetOp(kPageFormSetGuid), FormOp(0x7777), EndOp(),
                                        EndOp()});
  Bytes list = PackageList(kPageFormSetGuid,
                           {PageEnglishStrings(), guid_package, other_form, EndPackage()});
  const Bytes lines = Ucs2Block(u"CPU0");
  StringPackagesChange strings;
  strings.AppendedBlocks = lines.data();
  strings.AppendedSize = lines.size();

  Bytes rebuilt;
  // Starts at 99 so that the 0 expected below must have come from the rebuild.
  size_t forms = 99;
  ASSERT_EQ(Rebuild(list, strings, PageSection({8}), &rebuilt, &forms), EFI_SUCCESS);
  EXPECT_EQ(forms, 0u);
  const std::vector<Bytes> packages = SplitPackages(rebuilt);
  ASSERT_EQ(packages.size(), 4u);
  // No ReplacedId was set, so string 6 stays empty and only the appended line is new, as id 8.
  EXPECT_EQ(packages[0], PageStrings("en-US", u"", {u"CPU0"}));
  EXPECT_EQ(packages[1], guid_package);
  EXPECT_EQ(packages[2], other_form);
  EXPECT_EQ(packages[3], EndPackage());
}

TEST_F(RebuildPackageListTest, RefusalsHoldNothing) {
  StringPackagesChange replace_six;
  replace_six.ReplacedId = kTotalLine;
  replace_six.ReplacementText = u"total";

  struct Case {
    const char* name;
    Bytes list;
    EFI_STATUS expected;
  };
  // String "1" takes id 1 and the skip takes 2 to 7. Id 6 therefore exists but has no text block
  // of its own to replace, which is unsupported rather than malformed.
  const Bytes six_in_a_skip = StringPackageOfBlocks(
      "fr-FR", Concat({Ucs2Block(u"1"), Skip1Block(6), Bytes{EFI_HII_SIBT_END}}));
  const Bytes no_end = StringPackageOfBlocks("fr-FR", Ucs2Block(u"1"));
  // Offset 5 is the length byte of the first opcode, right behind the 4-byte package header.
  // Changing it moves the place where the next opcode is looked for.
  Bytes broken_form = PageFormPackage();
  broken_form[5] = 0x7F;  // the form set opcode now runs past the package
  // Each list starts with a good English package, so the refusal has to come from a later package
  // and still leave nothing allocated.
  std::vector<Case> cases = {
      {"StringSixInASkip",
       PackageList(kPageFormSetGuid, {PageEnglishStrings(), six_in_a_skip, EndPackage()}),
       EFI_UNSUPPORTED},
      {"StringPackageWithoutEnd",
       PackageList(kPageFormSetGuid, {PageEnglishStrings(), no_end, EndPackage()}),
       EFI_INVALID_PARAMETER},
      {"FormPackageThatDoesNotTile",
       PackageList(kPageFormSetGuid, {PageEnglishStrings(), broken_form, EndPackage()}),
       EFI_INVALID_PARAMETER},
  };
  for (Case& c : cases) {
    Bytes rebuilt;
    EXPECT_EQ(Rebuild(c.list, replace_six, PageSection({8}), &rebuilt), c.expected) << c.name;
  }

  // A start handle without its anchor gives nothing to look for.
  Bytes list = PagePackageList();
  FormSectionChange no_anchor = PageSection({});
  // The handle PageSection made is already in handles_, so replacing the pointer here does not
  // lose it. The new handle must be recorded as well, for TearDown and for the count below.
  no_anchor.StartOpCodeHandle = NewOpCodeBuffer();
  handles_.push_back(no_anchor.StartOpCodeHandle);
  Bytes rebuilt;
  EXPECT_EQ(Rebuild(list, replace_six, no_anchor, &rebuilt), EFI_INVALID_PARAMETER);
  // Each handle accounts for two pool blocks. Three cases with two handles each and three more
  // here make nine handles, so 18 blocks may be live.
  EXPECT_EQ(LiveBlocks(), 2u * handles_.size()) << "only the test's handles remain";
}

TEST_F(RebuildPackageListTest, AListThatWouldOutgrow32BitsIsRefusedBeforeAnyAllocation) {
  Bytes list = PagePackageList();
  ExportedPackageList export_list = ExportOf(list);
  // 257 string packages of nearly 16 MiB each do not fit a 32-bit list length; the count is
  // claimed, the packages never read.
  export_list.StringPackages = 257;
  StringPackagesChange strings;
  strings.AppendedBlocks = list.data();
  // 257 times the 24-bit maximum 0xFFFFFF is 4,311,744,255, above the 32-bit limit of
  // 4,294,967,295, while 256 times would still fit. The buffer is far shorter than the claimed
  // size, so the refusal must come from arithmetic alone.
  strings.AppendedSize = EFI_HII_PACKAGE_MAX_LENGTH;
  const FormSectionChange form = PageSection({8});
  RebuiltPackageList result;
  // Taken after PageSection, whose handles occupy pool blocks too.
  const size_t blocks_before = LiveBlocks();
  EXPECT_EQ(RebuildPackageList(export_list, strings, form, &result),
            EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(result.Bytes, nullptr);
  EXPECT_EQ(LiveBlocks(), blocks_before);
}

TEST_F(RebuildPackageListTest, NoMemoryForTheNewListIsReported) {
  Bytes list = PagePackageList();
  const FormSectionChange form = PageSection({8});
  // Armed only once the handles exist; otherwise creating them would use up the failure meant for
  // the new list.
  FailAllocationFromNow(1);
  Bytes rebuilt;
  EXPECT_EQ(Rebuild(list, StringPackagesChange{}, form, &rebuilt), EFI_OUT_OF_RESOURCES);
}

}  // namespace
}  // namespace zorvane::test
