// The mod verbs from the tab's buttons through Apply to the settings file,
// read back by a reader of the file's own, and start-up over that file:
// the host gets exactly the enabled folders in the tab's order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/arguments.h"
#include "mods_fixture.h"
#include "panel_fixture.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class ModVerbs : public PanelMenu {
 protected:
  void SetUp() override {
    PanelMenu::SetUp();
    ASSERT_TRUE(settings_.load(folder_.settings_file()));
    open(0, &port_, 4);
  }

  // The settings file's "mods" as Python reads it.
  std::string saved_mods() {
    const fs::path out = folder_.path() / "read.txt";
    const std::string command = std::string(KORVO_SYSTEM_PYTHON) + " " + KORVO_SETTING_READER + " '" +
                                folder_.settings_file().string() + "' mods > '" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return korvo::test::read_text(out);
  }

  // Start-up over the settings file: the --mod values it hands the host,
  // and what it printed on standard error.
  Args started(std::string* err) {
    Settings fresh;
    Args args{"korvo", "--settings", folder_.settings_file().string()};
    ArgumentContext context;
    context.settings = &fresh;
    context.exe_dir = folder_.path() / "bin";
    const std::string appdata = (folder_.path() / "appdata").string();
    context.getenv = [appdata](const char* name) -> const char* {
      return std::string(name) == "APPDATA" ? appdata.c_str() : nullptr;
    };
    testing::internal::CaptureStderr();
    prepare_arguments(args, context);
    *err = testing::internal::GetCapturedStderr();
    Args mods;
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--mod") mods.push_back(args[i + 1]);
    return mods;
  }

  std::string mod(const std::string& name) const { return (folder_.mods() / name).string(); }

  ModsFolder folder_{kSavedMods};
};

TEST_F(ModVerbs, EachVerbRewritesThePendingList) {
  // In sequence from the saved "b , a,,a,gone,x,y,linked": b, a enabled.
  const struct {
    const char* action;
    const char* mods;  // pending afterwards
  } steps[] = {
      {"moddown:c", "b,a"},  // the last entry: only the rewrite, dropping gone and the link
      {"mod:c", "b,a,c"},
      {"modup:a", "a,b,c"},
      {"moddown:a", "b,a,c"},
      {"mod:A&B", "b,a,c,A&B"},
      {"mod:Caf\xC3\xA9", "b,a,c,A&B,Caf\xC3\xA9"},
      {"modup:Caf\xC3\xA9", "b,a,c,Caf\xC3\xA9,A&B"},
      {"mod:b", "a,c,Caf\xC3\xA9,A&B"},
      {"mod:My Mod!", "a,c,Caf\xC3\xA9,A&B,My Mod!"},
      {"mod:a", "c,Caf\xC3\xA9,A&B,My Mod!"},
      {"moddown:My Mod!", "c,Caf\xC3\xA9,A&B,My Mod!"},  // the next one is off: the enabled order stays
      // Not switchable: a name the list would cut, one with outer blanks or
      // a colon; a link; a folder that is not there.
      {"mod:x,y", "c,Caf\xC3\xA9,A&B,My Mod!"},
      {"mod: pad", "c,Caf\xC3\xA9,A&B,My Mod!"},
      {"mod:a:b", "c,Caf\xC3\xA9,A&B,My Mod!"},
      {"mod:linked", "c,Caf\xC3\xA9,A&B,My Mod!"},
      {"mod:gone", "c,Caf\xC3\xA9,A&B,My Mod!"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.action);
    menu_->dirty = false;
    menu_->act(step.action, nullptr);
    EXPECT_TRUE(menu_->dirty);
    EXPECT_EQ(menu_->pending.get("mods", "?"), step.mods);
  }
  // A button of the page acts as its act value says.
  rebuild();
  ASSERT_NE(menu_->element("mu-A_B"), nullptr);
  menu_->element("mu-A_B")->dispatch_event("click", {}, true);
  EXPECT_EQ(menu_->pending.get("mods", "?"), "c,A&B,Caf\xC3\xA9,My Mod!");
}

TEST_F(ModVerbs, AppliedListsReachTheFileAndStartUp) {
  std::string err;
  // The fixture's own file: the repeat and the names that are no folders
  // are refused at start-up as the tab ignores them.
  EXPECT_EQ(started(&err), (Args{mod("b"), mod("a")}));
  const std::string base = folder_.mods().string() + "/";
  EXPECT_EQ(err, "vantrel: mod gone: no folder " + base + "gone\n" + "vantrel: mod x: no folder " + base + "x\n" +
                     "vantrel: mod y: no folder " + base + "y\n" + "vantrel: mod linked: no folder " + base +
                     "linked\n");

  const struct {
    std::vector<const char*> actions;
    const char* saved;
    Args mods;
  } cases[] = {
      {{"mod:c", "modup:c", "mod:My Mod!", "mod:Caf\xC3\xA9"},
       "b,c,a,My Mod!,Caf\xC3\xA9",
       {mod("b"), mod("c"), mod("a"), mod("My Mod!"), mod("Caf\xC3\xA9")}},
      {{"mod:A&B", "modup:A&B", "modup:A&B", "modup:A&B", "modup:A&B", "modup:A&B", "mod:x,y"},
       "A&B,b,c,a,My Mod!,Caf\xC3\xA9",
       {mod("A&B"), mod("b"), mod("c"), mod("a"), mod("My Mod!"), mod("Caf\xC3\xA9")}},
      {{"mod:A&B", "mod:b", "mod:c", "mod:a", "mod:My Mod!", "mod:Caf\xC3\xA9"}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    for (const char* action : c.actions) menu_->act(action, nullptr);
    testing::internal::CaptureStdout();
    menu_->act("apply", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "launcher: apply: Applied (" + folder_.settings_file().string() + ")\n");
    EXPECT_EQ(saved_mods(), c.saved);
    EXPECT_EQ(started(&err), c.mods);
    EXPECT_EQ(err, "");
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
