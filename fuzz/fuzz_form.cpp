// The form reader over arbitrary text.
//
// Checked on every input: reading either gives a component or raises EFormError (any other
// exception escapes and counts as a failure), and a refused form leaves nothing behind (the
// half-read component is destroyed: the leak checker sees the rest); a component read back
// writes a form that reads back to the same form (writing is a fixed point after one read);
// the component read is usable: Parse runs over its Content with the handlers the form named.

#include "FuzzCheck.h"

#include "framework/runtime/ClassRegistry.h"
#include "framework/runtime/FormStreaming.h"
#include "parser/ZanHtmlParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The root object of the forms read: it publishes one handler of each event type.
class TFuzzForm : public zan::TComponent {
public:
  void HandleToken(zan::TObject*, std::string Token) { Seen += Token.size(); }
  void HandleTag(zan::TObject*, std::string Tag, zan::TStringList* A) {
    Seen += Tag.size() + static_cast<std::size_t>(A->Count());
  }
  void HandleError(zan::TObject*, std::int32_t, std::int32_t, bool&) { ++Seen; }

  const zan::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  static const zan::TClassInfo& StaticClassInfo() {
    static const zan::TClassInfo Info("TFuzzForm", &zan::TComponent::StaticClassInfo());
    return Info;
  }
  std::size_t Seen = 0;
};

void RegisterOnce() {
  static const bool Done = [] {
    zan::RegisterClass(zan::TZanHtmlParser::StaticClassInfo());
    using F = TFuzzForm;
    zan::RegisterPublishedMethods(
        "TFuzzForm",
        {zan::PublishedMethod<zan::THtmlTokenEvent, &F::HandleToken, F>("HandleToken",
                                                                        "THtmlTokenEvent"),
         zan::PublishedMethod<zan::THtmlTagEvent, &F::HandleTag, F>("HandleTag", "THtmlTagEvent"),
         zan::PublishedMethod<zan::THtmlErrorEvent, &F::HandleError, F>("HandleError",
                                                                        "THtmlErrorEvent")});
    return true;
  }();
  (void)Done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  RegisterOnce();
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TFuzzForm Form;
  zan::TComponent* Read = nullptr;
  try {
    Read = zan::ReadComponentText(Text, &Form, &Form);
  } catch (const zan::EFormError&) {
    FUZZ_CHECK(Form.ComponentCount() == 0, "a refused form left a component behind");
    return 0;
  }
  FUZZ_CHECK(Read != nullptr, "no component and no error");
  FUZZ_CHECK(Read->Owner() == &Form, "the component read is not owned by the owner given");
  const std::string First = zan::WriteComponentText(*Read, &Form);
  zan::TComponent* Again = nullptr;
  try {
    Again = zan::ReadComponentText(First, &Form, &Form);
  } catch (const zan::EFormError& E) {
    FUZZ_CHECK(false, std::string("a written form does not read back: ") + E.what() + "\n" + First);
  }
  FUZZ_CHECK(zan::WriteComponentText(*Again, &Form) == First, "form text is not a fixed point");
  if (auto* Parser = dynamic_cast<zan::TZanHtmlParser*>(Again)) Parser->Parse();
  return 0;
}
