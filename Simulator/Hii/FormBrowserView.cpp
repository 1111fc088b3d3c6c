#include "Simulator/Hii/FormBrowserView.h"

#include <cstring>

#include "Simulator/Hii/GuidText.h"
#include "Simulator/Hii/HexText.h"
#include "Simulator/Hii/LittleEndian.h"
#include "Simulator/Hii/Utf16Text.h"

namespace zorvane::sim {
namespace {

constexpr uint32_t kPackageHeaderSize = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr uint32_t kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr uint32_t kOpHeaderSize = sizeof(EFI_IFR_OP_HEADER);
// EFI_IFR_SUBTITLE: header, Prompt, Help, Flags (UEFI 2.10, 33.3.8.3.75).
constexpr uint32_t kSubtitleSize = 7;
constexpr uint32_t kSubtitlePromptOffset = 2;
constexpr uint32_t kSubtitleHelpOffset = 4;

// The size an opcode must have at least for the fields the browser reads.
uint32_t MinimumLength(uint8_t opcode) {
  switch (opcode) {
    case EFI_IFR_FORM_SET_OP:
      return sizeof(EFI_IFR_FORM_SET);
    case EFI_IFR_FORM_OP:
      return sizeof(EFI_IFR_FORM);
    case EFI_IFR_FORM_MAP_OP:
      return sizeof(EFI_IFR_FORM_MAP);
    case EFI_IFR_TEXT_OP:
      return sizeof(EFI_IFR_TEXT);
    case EFI_IFR_SUBTITLE_OP:
      return kSubtitleSize;
    case EFI_IFR_GUID_OP:
      return sizeof(EFI_IFR_GUID);
    case EFI_IFR_DEFAULTSTORE_OP:
      return sizeof(EFI_IFR_DEFAULTSTORE);
    default:
      return kOpHeaderSize;
  }
}

ResolvedString Resolve(EFI_STRING_ID id, const StringResolver& resolve) {
  ResolvedString result;
  result.id = id;
  if (id == 0) {
    return result;
  }
  if (auto text = resolve(id)) {
    result.resolution = StringResolution::kResolved;
    result.text = std::move(*text);
  } else {
    result.resolution = StringResolution::kMissing;
  }
  return result;
}

BrowserViewResult Failure(std::string error) { return {std::nullopt, std::move(error)}; }

// Why a walk of one form package gave no page: the package is malformed, or it is well formed
// and simply holds no form set of the GUID asked for (another form package of the list may).
enum class WalkOutcome { kPage, kNoFormSet, kMalformed };

// Walks the IFR of one form package opcode by opcode, building the page of the chosen form set
// (the first one, or the one of the GUID asked for). Each On* member takes one opcode whose length
// has been checked against the package and against the fields it reads.
class FormPackageWalk {
 public:
  FormPackageWalk(const StringResolver& resolve, const EFI_GUID* form_set_guid)
      : resolve_(resolve), form_set_guid_(form_set_guid) {}

  BrowserViewResult Run(std::span<const uint8_t> form_package, WalkOutcome* outcome) {
    *outcome = WalkOutcome::kMalformed;
    if (form_package.size() < kPackageHeaderSize) {
      return Failure("form package: shorter than its header");
    }
    const uint32_t length = ReadLe24(form_package.data());
    if (length < kPackageHeaderSize || length > form_package.size()) {
      return Failure("form package: Length " + std::to_string(length) + " does not fit the " +
                     std::to_string(form_package.size()) + " bytes given");
    }
    const uint8_t* bytes = form_package.data();
    uint32_t offset = kPackageHeaderSize;
    while (offset < length) {
      if (!CheckOpcode(bytes, length, offset) || !OnOpcode(bytes + offset, offset)) {
        return Failure(std::move(error_));
      }
      offset += bytes[offset + 1] & EFI_IFR_LENGTH_MASK;
    }
    return Finish(outcome);
  }

 private:
  bool Fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  static std::string Where(uint32_t offset) { return " at package offset " + Hex(offset); }

  // The opcode at `offset` has a whole header, lies inside the package and holds its fields.
  bool CheckOpcode(const uint8_t* bytes, uint32_t length, uint32_t offset) {
    const std::string where = Where(offset);
    if (length - offset < kOpHeaderSize) {
      return Fail("IFR: truncated opcode header" + where);
    }
    const uint8_t opcode = bytes[offset];
    const uint32_t op_length = bytes[offset + 1] & EFI_IFR_LENGTH_MASK;
    if (op_length < kOpHeaderSize) {
      return Fail("IFR: opcode " + Hex(opcode) + where + " has length " +
                  std::to_string(op_length));
    }
    if (op_length > length - offset) {
      return Fail("IFR: opcode " + Hex(opcode) + where + " (" + std::to_string(op_length) +
                  " bytes) runs past the package end");
    }
    if (op_length < MinimumLength(opcode)) {
      return Fail("IFR: opcode " + Hex(opcode) + where + " has " + std::to_string(op_length) +
                  " bytes, fewer than its " + std::to_string(MinimumLength(opcode)) +
                  " bytes of fields");
    }
    return true;
  }

  bool OnOpcode(const uint8_t* op, uint32_t offset) {
    const uint8_t opcode = op[0];
    switch (opcode) {
      case EFI_IFR_FORM_SET_OP:
        OnFormSet(op);
        break;
      case EFI_IFR_FORM_OP:
      case EFI_IFR_FORM_MAP_OP:
        OnForm(opcode, op);
        break;
      case EFI_IFR_TEXT_OP:
      case EFI_IFR_SUBTITLE_OP:
        OnStatement(opcode, op, offset);
        break;
      case EFI_IFR_END_OP:
        return OnEnd(offset);
      default:
        // GUID extensions, default stores and every other opcode: nothing the page shows.
        break;
    }
    if ((op[1] & EFI_IFR_SCOPE_BIT) != 0) {
      scopes_.push_back(opcode);
    }
    return true;
  }

  // The first form set that matches opens the page; later ones are passed over.
  void OnFormSet(const uint8_t* op) {
    EFI_GUID guid;
    std::memcpy(&guid, op + offsetof(EFI_IFR_FORM_SET, Guid), sizeof guid);
    if (page_ || target_done_ ||
        (form_set_guid_ != nullptr && !GuidsEqual(guid, *form_set_guid_))) {
      return;
    }
    page_.emplace();
    page_->form_set_guid = guid;
    page_->title = Resolve(ReadLe16(op + offsetof(EFI_IFR_FORM_SET, FormSetTitle)), resolve_);
    page_->help = Resolve(ReadLe16(op + offsetof(EFI_IFR_FORM_SET, Help)), resolve_);
    in_form_set_ = true;
    form_set_depth_ = scopes_.size();
  }

  // FORM and FORM_MAP share the layout up to FormId; only FORM has a title.
  void OnForm(uint8_t opcode, const uint8_t* op) {
    if (!in_form_set_) {
      return;
    }
    BrowserForm& added = page_->forms.emplace_back();
    added.form_id = ReadLe16(op + offsetof(EFI_IFR_FORM, FormId));
    if (opcode == EFI_IFR_FORM_OP) {
      added.title = Resolve(ReadLe16(op + offsetof(EFI_IFR_FORM, FormTitle)), resolve_);
    }
    form_ = &added;
    form_depth_ = scopes_.size();
  }

  // TEXT and SUBTITLE inside a form of the chosen form set.
  void OnStatement(uint8_t opcode, const uint8_t* op, uint32_t offset) {
    if (!in_form_set_ || form_ == nullptr) {
      return;
    }
    BrowserStatement statement;
    statement.form_id = form_->form_id;
    statement.package_offset = offset;
    if (opcode == EFI_IFR_TEXT_OP) {
      statement.kind = StatementKind::kText;
      statement.prompt = Resolve(ReadLe16(op + offsetof(EFI_IFR_TEXT, Prompt)), resolve_);
      statement.help = Resolve(ReadLe16(op + offsetof(EFI_IFR_TEXT, Help)), resolve_);
      statement.text_two = ReadLe16(op + offsetof(EFI_IFR_TEXT, TextTwo));
    } else {
      statement.kind = StatementKind::kSubtitle;
      statement.prompt = Resolve(ReadLe16(op + kSubtitlePromptOffset), resolve_);
      statement.help = Resolve(ReadLe16(op + kSubtitleHelpOffset), resolve_);
    }
    form_->statements.push_back(std::move(statement));
  }

  // Closes the innermost scope, and with it the form or the form set that opened it.
  bool OnEnd(uint32_t offset) {
    if (scopes_.empty()) {
      return Fail("IFR: END" + Where(offset) + " closes no open scope");
    }
    scopes_.pop_back();
    if (form_ != nullptr && scopes_.size() == form_depth_) {
      form_ = nullptr;
    }
    if (in_form_set_ && scopes_.size() == form_set_depth_) {
      in_form_set_ = false;
      target_done_ = true;
    }
    return true;
  }

  BrowserViewResult Finish(WalkOutcome* outcome) {
    if (!scopes_.empty()) {
      return Failure("IFR: " + std::to_string(scopes_.size()) +
                     " scope(s) still open at the package end (innermost opened by opcode " +
                     Hex(scopes_.back()) + ")");
    }
    if (!page_) {
      *outcome = WalkOutcome::kNoFormSet;
      return Failure(form_set_guid_ == nullptr
                         ? std::string("IFR: no form set in the form package")
                         : "IFR: no form set " + GuidText(*form_set_guid_) +
                               " in the form package");
    }
    *outcome = WalkOutcome::kPage;
    return {std::move(page_), {}};
  }

  const StringResolver& resolve_;
  const EFI_GUID* form_set_guid_;
  std::optional<BrowserPage> page_;
  bool target_done_ = false;     // the chosen form set's scope has closed
  bool in_form_set_ = false;
  size_t form_set_depth_ = 0;    // scope depth at which the chosen form set's scope opened
  size_t form_depth_ = 0;
  BrowserForm* form_ = nullptr;  // the form whose scope is open, in the chosen form set
  std::vector<uint8_t> scopes_;  // opcodes whose scope is open, innermost last
  std::string error_;
};

BrowserViewResult WalkFormPackage(std::span<const uint8_t> form_package,
                                  const StringResolver& resolve, const EFI_GUID* form_set_guid,
                                  WalkOutcome* outcome) {
  return FormPackageWalk(resolve, form_set_guid).Run(form_package, outcome);
}

// Counts code points of UTF-8 text (each byte that does not continue a sequence).
size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (unsigned char c : text) {
    width += (c & 0xC0) != 0x80;
  }
  return width;
}

}  // namespace

std::vector<const BrowserStatement*> BrowserPage::Statements() const {
  std::vector<const BrowserStatement*> all;
  for (const BrowserForm& form : forms) {
    for (const BrowserStatement& statement : form.statements) {
      all.push_back(&statement);
    }
  }
  return all;
}

BrowserViewResult ViewFormPackage(std::span<const uint8_t> form_package,
                                  const StringResolver& resolve,
                                  const EFI_GUID* form_set_guid) {
  WalkOutcome outcome;
  return WalkFormPackage(form_package, resolve, form_set_guid, &outcome);
}

BrowserViewResult ViewPackageList(std::span<const uint8_t> list, const StringResolver& resolve,
                                  const EFI_GUID* form_set_guid) {
  // Every length is checked before it is used: the view must not trust that what it was given
  // is a list the database would hold.
  if (list.size() < kListHeaderSize) {
    return Failure("package list: " + std::to_string(list.size()) +
                   " bytes hold no list header");
  }
  const uint32_t list_length =
      ReadLe32(list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength));
  if (list_length < kListHeaderSize || list_length > list.size()) {
    return Failure("package list: PackageLength " + std::to_string(list_length) +
                   " does not fit the " + std::to_string(list.size()) + " bytes given");
  }
  uint32_t offset = kListHeaderSize;
  std::string last_error = "no form package in the package list";
  while (offset < list_length) {
    const std::string where = " at list offset " + Hex(offset);
    if (list_length - offset < kPackageHeaderSize) {
      return Failure("package list: truncated package header" + where);
    }
    const uint32_t length = ReadLe24(list.data() + offset);
    const uint8_t type = list[offset + offsetof(EFI_HII_PACKAGE_HEADER, Type)];
    if (type == EFI_HII_PACKAGE_END) {
      break;
    }
    if (length < kPackageHeaderSize || length > list_length - offset) {
      return Failure("package list: package of type " + Hex(type) + where + " has length " +
                     std::to_string(length) + ", which does not fit the list");
    }
    if (type == EFI_HII_PACKAGE_FORMS) {
      WalkOutcome outcome;
      BrowserViewResult result = WalkFormPackage(list.subspan(offset, length), resolve,
                                                 form_set_guid, &outcome);
      // Malformed IFR is reported; a form package without the form set is passed over.
      if (outcome != WalkOutcome::kNoFormSet) {
        return result;
      }
      last_error = std::move(result.error);
    }
    offset += length;
  }
  return Failure(std::move(last_error));
}

BrowserViewResult ViewFormSet(const SimulatedHiiDatabase& hii, EFI_HII_HANDLE handle,
                              std::string_view language, const EFI_GUID* form_set_guid) {
  const auto exported = hii.Export(handle);
  if (!exported) {
    return Failure("no package list under this HII handle");
  }
  const std::string language_tag(language);
  BrowserViewResult result = ViewPackageList(
      *exported, [&](EFI_STRING_ID id) { return hii.GetString(handle, id, language_tag); },
      form_set_guid);
  if (result.page) {
    result.page->language = language_tag;
  }
  return result;
}

std::string DisplayText(const ResolvedString& string) {
  switch (string.resolution) {
    case StringResolution::kResolved:
      return Ucs2ToUtf8(string.text);
    case StringResolution::kMissing:
      return "<missing string " + std::to_string(string.id) + ">";
    case StringResolution::kNoString:
      break;
  }
  return {};
}

std::vector<std::string> StatementLines(const BrowserPage& page) {
  std::vector<std::string> lines;
  for (const BrowserStatement* statement : page.Statements()) {
    lines.push_back(DisplayText(statement->prompt));
  }
  return lines;
}

std::string LayOutPage(const BrowserPage& page) {
  return LayOutLines(DisplayText(page.title), StatementLines(page));
}

std::string LayOutLines(const std::string& title, const std::vector<std::string>& lines) {
  size_t width = DisplayWidth(title);
  for (const std::string& line : lines) {
    width = std::max(width, DisplayWidth(line));
  }
  std::string out = title + "\n" + std::string(width, '-') + "\n";
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace zorvane::sim
