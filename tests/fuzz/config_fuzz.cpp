// libFuzzer target for the configuration loader: any file loads without a
// fault, and what the program then saves reads back to the same bytes
// (save, load, save gives one file).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/text_codec.h"
#include "config/config_file.h"
#include "fuzz_check.h"

namespace tramsel {
namespace {

const TextCodec& Codec() {
  static const std::unique_ptr<TextCodec> codec = MakeIconvCodec("CP936");
  return *codec;
}

// Plays the program around the loader: the file's bytes as the document's
// loader decodes them, and nothing else.
class FileHost final : public ConfigHost, public OperatorUi {
 public:
  explicit FileHost(std::string_view bytes) : bytes_(bytes) {}
  Text LoadDocumentFile(const Text&) override { return Codec().Decode(UpToFirstZero(bytes_)); }
  bool ConfigFileExists(const Text&) override { return true; }
  void NewDocument() override {}
  void ClearFileLabels() override {}
  void StartFolderWatcher(const Text& folder) override { FUZZ_CHECK(!folder.empty()); }
  void RunFirstStartShellActions() override {}
  void ResetPortSearch() override {}
  void ShowMessage(TextView text) override { FUZZ_CHECK(!text.empty()); }
  void ShowCaptionedMessage(TextView, TextView text) override { ShowMessage(text); }
  bool Ask(TextView, TextView) override { return true; }
  void SetStatusText(TextView) override {}

 private:
  std::string_view bytes_;
};

// Loads the bytes into a fresh program and answers what it would save.
std::string LoadThenSave(std::string_view bytes) {
  // A fresh table costs a thousand default rows: one is kept, and the rows
  // a load wrote (1 to count) are put back afterwards.
  static const MacTable fresh;
  static MacTable machines;
  AppSettings settings;
  FileHost host(bytes);
  ConfigFile config(u"C:\\Tramsel\\Vorlane.cfg", u"C:\\Tramsel", settings, machines, host, host, Codec());
  config.loadConfiguration();
  FUZZ_CHECK(machines.count >= 1 && machines.count <= MacTable::kMaxMachines);
  FUZZ_CHECK(machines.current >= 1 && machines.current <= machines.count);
  std::string saved = config.ConfigurationBytes();
  for (int n = 1; n <= machines.count + 1; ++n) machines.slot(n) = fresh.slot(n);
  machines.count = fresh.count;
  machines.current = fresh.current;
  return saved;
}

}  // namespace
}  // namespace tramsel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string saved = tramsel::LoadThenSave(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(tramsel::LoadThenSave(saved) == saved);
  return 0;
}
