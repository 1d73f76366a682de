// Script dialogs of web windows: the alert each shows, the page's answer
// from its buttons, and exactly one answer when the alert cannot be shown
// or the window closes under it.
#include <gtest/gtest.h>

#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/WebWindow/WebTestFixture.h"

namespace KivoHost {
namespace {

using testing::WebFixture;
using Kind = SimDialog::Kind;

class ScriptDialogTest : public WebFixture {
 protected:
  // The alert on top of the presentation chain, if any.
  std::shared_ptr<AlertController> shown() {
    return std::dynamic_pointer_cast<AlertController>(host()->presenter());
  }
  void finishTransitions() { app->queue().advance(1); }

  // Shows a dialog of this kind from the page.
  void raise(SimWebView& v, Kind kind, const std::string& message) {
    switch (kind) {
      case Kind::Alert:
        EXPECT_FALSE(v.alert(message));
        break;
      case Kind::Confirm:
        EXPECT_EQ(v.confirm(message), std::nullopt);
        break;
      case Kind::Prompt:
        EXPECT_EQ(v.prompt(message, "preset"), std::nullopt);
        break;
    }
  }
  // What a dialog answered as if Cancel had been chosen.
  static void expectCancelled(const SimDialog& d) {
    EXPECT_EQ(d.completions, 1);
    if (d.kind == Kind::Confirm) {
      EXPECT_EQ(d.confirmed, false);
    }
    if (d.kind == Kind::Prompt) {
      EXPECT_EQ(d.text, std::optional<std::optional<std::string>>(std::optional<std::string>()));
    }
  }
};

TEST_F(ScriptDialogTest, ButtonsAnswerThePageOnce) {
  app->system().bundle.localizedStrings = {{"OK", "Vale"}, {"Cancel", "Cancelar"}};
  auto v = open();
  struct Case {
    Kind kind;
    std::vector<std::string> buttons;
    std::vector<AlertActionStyle> styles;
    size_t tap;
    const char* typed;  // prompts: what the user types first, if anything
    std::optional<bool> confirmed;
    std::optional<std::optional<std::string>> text;
  };
  const auto D = AlertActionStyle::Default, C = AlertActionStyle::Cancel;
  const std::optional<std::string> none;
  const Case cases[] = {
      {Kind::Alert, {"Vale"}, {D}, 0, nullptr, std::nullopt, std::nullopt},
      {Kind::Confirm, {"Cancelar", "Vale"}, {C, D}, 0, nullptr, false, std::nullopt},
      {Kind::Confirm, {"Cancelar", "Vale"}, {C, D}, 1, nullptr, true, std::nullopt},
      {Kind::Prompt, {"Cancelar", "Vale"}, {C, D}, 0, "typed", std::nullopt, none},
      {Kind::Prompt, {"Cancelar", "Vale"}, {C, D}, 1, "typed", std::nullopt, "typed"},
      {Kind::Prompt, {"Cancelar", "Vale"}, {C, D}, 1, nullptr, std::nullopt, "preset"},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    raise(*v, c.kind, "message " + std::to_string(i));
    auto alert = shown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->preferredStyle, AlertControllerStyle::Alert);
    EXPECT_EQ(alert->title, std::nullopt);
    EXPECT_EQ(alert->message, "message " + std::to_string(i));
    std::vector<std::string> titles;
    std::vector<AlertActionStyle> styles;
    for (auto& a : alert->actions()) {
      titles.push_back(a->title);
      styles.push_back(a->style);
    }
    EXPECT_EQ(titles, c.buttons);
    EXPECT_EQ(styles, c.styles);
    if (c.kind == Kind::Prompt) {
      ASSERT_EQ(alert->textFields().size(), 1u);
      EXPECT_EQ(alert->textFields()[0]->text, "preset");
      if (c.typed) alert->textFields()[0]->text = c.typed;
    } else {
      EXPECT_TRUE(alert->textFields().empty());
    }
    finishTransitions();
    auto& d = *v->dialogs.back();
    EXPECT_EQ(d.completions, 0);  // only a button answers
    ASSERT_TRUE(alert->tap(c.tap));
    EXPECT_FALSE(alert->tap(c.tap));  // on its way out
    finishTransitions();
    EXPECT_EQ(d.completions, 1);
    EXPECT_EQ(d.confirmed, c.confirmed);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(shown(), nullptr);
  }
  EXPECT_TRUE(web(1)->webView);  // the core heard nothing of the dialogs
  EXPECT_TRUE(sent.empty());
}

TEST_F(ScriptDialogTest, ADialogWaitsForAPresentationUnderWay) {
  auto v = open();
  host()->root->present(std::make_shared<ViewController>(), true);
  auto first = host()->presenter();
  ASSERT_TRUE(first->isBeingPresented());
  v->confirm("sure?");
  EXPECT_EQ(first->presentedViewController(), nullptr);
  app->queue().advance(0.26);
  EXPECT_EQ(first->presentedViewController(), nullptr);
  app->queue().advance(0.1);
  auto alert = std::dynamic_pointer_cast<AlertController>(first->presentedViewController());
  ASSERT_NE(alert, nullptr);
  finishTransitions();
  ASSERT_TRUE(alert->tap(1));
  EXPECT_EQ(v->dialogs.back()->confirmed, true);
}

TEST_F(ScriptDialogTest, ARefusedPresentationAnswersAsCancelOnce) {
  auto v = open();
  // A transition that outlasts every retry: the last attempt is refused.
  ViewController::presentationSeconds = 5;
  host()->root->present(std::make_shared<ViewController>(), true);
  for (auto k : {Kind::Alert, Kind::Confirm, Kind::Prompt}) raise(*v, k, "m");
  app->queue().advance(0.94);
  for (auto& d : v->dialogs) EXPECT_EQ(d->completions, 0);
  app->queue().advance(0.1);
  app->queue().advance(20);
  ASSERT_EQ(v->dialogs.size(), 3u);
  for (auto& d : v->dialogs) expectCancelled(*d);
}

TEST_F(ScriptDialogTest, ClosingTheWindowAnswersItsDialogsAndTakesThemAway) {
  auto v = open();
  // One on screen, one still waiting for the presenter.
  raise(*v, Kind::Prompt, "name?");
  auto onScreen = shown();
  ASSERT_NE(onScreen, nullptr);
  raise(*v, Kind::Confirm, "sure?");
  perform(CloseWindowCall{1});
  ASSERT_EQ(v->dialogs.size(), 2u);
  for (auto& d : v->dialogs) expectCancelled(*d);
  EXPECT_FALSE(onScreen->tap(1));  // on its way out
  // The retry still shows the second once the presenter is free; it is
  // taken away as soon as it is up.
  app->queue().advance(0.5);
  auto late = shown();
  ASSERT_NE(late, nullptr);
  EXPECT_NE(late, onScreen);
  app->queue().advance(5);
  EXPECT_EQ(shown(), nullptr);
  EXPECT_FALSE(late->tap(1));
  for (auto& d : v->dialogs) EXPECT_EQ(d->completions, 1);
}

}  // namespace
}  // namespace KivoHost
