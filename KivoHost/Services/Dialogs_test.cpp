/*
 * Drives the host's dialog calls from the wire side and checks what the user would see and what is
 * answered. Fixture helpers encode a call and pass it to the host, which presents a controller;
 * shown<T>() fetches that controller, and the test plays the user by tapping, picking or
 * cancelling. The answers are then read back with events(). Time is moved by hand through
 * finishTransitions() or the app queue's advance(), and the tests let a controller finish coming
 * in before they act on it. Saving has its own fixture, which redirects the temporary folder so
 * that leftover copies can be detected.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "KivoHost/Services/ServicesTestSupport.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

namespace KivoHost::testing {
namespace {

namespace fs = std::filesystem;

// The arguments of one message box apart from its request number. Cases fill it by position, so
// the order of the fields matters.
struct Box {
  std::string title, message, detail;
  std::vector<std::string> buttons;
  // Both are indexes into buttons, not identifiers. A cancelID takes effect only when there are at
  // least two buttons.
  int64_t defaultID = 0, cancelID = 0;
};

// Each helper writes its fields in the order the call expects. The wire carries no field names, so
// swapping two writes would shift values into the wrong fields.
class DialogsTest : public ServicesFixture {
 protected:
  void messageBox(int64_t req, const Box& b) {
    call(43, [&](WireWriter& w) {
      w.int64(req);
      w.string("info");
      w.string(b.title);
      w.string(b.message);
      w.string(b.detail);
      w.strings(b.buttons);
      w.int64(b.defaultID);
      w.int64(b.cancelID);
    });
  }
  // exts counts only while dirs is false: a folder request asks for the folder type and ignores
  // the extensions.
  void openFiles(int64_t req, bool multiple, bool dirs, std::vector<std::string> exts) {
    call(44, [&](WireWriter& w) {
      w.int64(req);
      w.boolean(multiple);
      w.boolean(dirs);
      w.strings(exts);
    });
  }
  // Leaving x and y at 0 anchors the popover at the centre of the root view, not at its corner.
  void share(int64_t req, const std::string& text, const std::string& url,
             std::vector<std::string> paths, double x = 0, double y = 0) {
    call(61, [&](WireWriter& w) {
      w.int64(req);
      w.string(text);
      w.string(url);
      w.strings(paths);
      w.float64(x);
      w.float64(y);
    });
  }
  // name is only a suggestion: the host keeps its last path component, or uses "Untitled" when
  // nothing usable remains.
  void saveFile(int64_t req, const std::string& path, const std::string& name) {
    call(62, [&](WireWriter& w) {
      w.int64(req);
      w.string(path);
      w.string(name);
    });
  }
  // The request number is the second field here, after a fixed 1. items holds menu entries that
  // are already encoded, see MenuEntryBytes.
  void popup(int64_t req, const Bytes& items, double x = 0, double y = 0) {
    call(65, [&](WireWriter& w) {
      w.int64(1);
      w.int64(req);
      w.float64(x);
      w.float64(y);
      w.bytes(items);
    });
  }
  // The three lists run in parallel, one entry per button. The host refuses the call when their
  // lengths differ, so a test can pass uneven lists on purpose.
  void barItems(int64_t id, std::vector<std::string> titles, std::vector<std::string> symbols,
                std::vector<std::string> icons) {
    call(66, [&](WireWriter& w) {
      w.int64(id);
      w.strings(titles);
      w.strings(symbols);
      w.strings(icons);
    });
  }
  // Something else is being presented and is still on its way in.
  void presentationUnderWay() {
    // Animated, so that the transition takes queue time. Until the test advances the queue the
    // presenter stays busy, and a dialog requested now has to retry.
    host()->root->present(std::make_shared<ViewController>(), true);
    ASSERT_TRUE(host()->presenter()->isBeingPresented());
  }
};

// The rows cover both layouts. With a title, message and detail are joined by a blank line;
// without one, the message moves up to be the title and the detail becomes the text. An empty text
// must arrive as no value, not as an empty string.
TEST_F(DialogsTest, MessageBoxTitlesStylesAndPreferredAction) {
  // styles lists the expected style of each button in order, and preferred is the index of the
  // button that should be the preferred action.
  struct Case {
    Box box;
    std::optional<std::string> title, message;
    std::vector<AlertActionStyle> styles;
    size_t preferred;
  };
  using S = AlertActionStyle;
  const std::vector<Case> cases = {
      {{"T", "M", "D", {"OK"}, 0, 0}, "T", "M\n\nD", {S::Default}, 0},  // one button: never cancel
      {{"T", "M", "", {"Yes", "No"}, 0, 1}, "T", "M", {S::Default, S::Cancel}, 0},
      {{"T", "", "", {"A", "B", "C"}, 2, 0},
       "T",
       std::nullopt,
       {S::Cancel, S::Default, S::Default},
       2},
      {{"", "M", "D", {"OK"}, 0, 0}, "M", "D", {S::Default}, 0},  // no title: message is the title
      {{"", "M", "", {"OK"}, 0, 0}, "M", std::nullopt, {S::Default}, 0},
  };
  int64_t req = 1;
  for (const auto& c : cases) {
    messageBox(req, c.box);
    auto alert = shown<AlertController>();
    ASSERT_NE(alert, nullptr) << req;
    EXPECT_EQ(alert->preferredStyle, AlertControllerStyle::Alert);
    EXPECT_EQ(alert->title, c.title) << req;
    EXPECT_EQ(alert->message, c.message) << req;
    ASSERT_EQ(alert->actions().size(), c.styles.size()) << req;
    for (size_t i = 0; i < c.styles.size(); ++i) {
      EXPECT_EQ(alert->actions()[i]->title, c.box.buttons[i]);
      EXPECT_EQ(alert->actions()[i]->style, c.styles[i]) << req << " button " << i;
    }
    EXPECT_EQ(alert->preferredAction, alert->actions()[c.preferred]) << req;
    finishTransitions();
    // The box has to be closed before the next round, or the next one would be presented on top of
    // it.
    ASSERT_TRUE(alert->tap(0));
    finishTransitions();
    ++req;
  }
}

TEST_F(DialogsTest, TappingTheSecondOfThreeButtonsAnswersOnce) {
  messageBox(1, {"T", "M", "", {"A", "B", "C"}, 0, 2});
  auto alert = shown<AlertController>();
  ASSERT_NE(alert, nullptr);
  finishTransitions();
  EXPECT_TRUE(events(EventOp::MessageBoxResult).empty());  // only a tap answers
  ASSERT_TRUE(alert->tap(1));
  EXPECT_FALSE(alert->tap(2));  // on its way out
  finishTransitions();
  // After the event's leading byte come the request number and the button index. Both are 1 here,
  // and the encoding writes 1 as 0x02.
  EXPECT_EQ(events(EventOp::MessageBoxResult), (std::vector<Bytes>{{0x28, 0x02, 0x02}}));
  EXPECT_EQ(host()->root->presentedViewController(), nullptr);
}

// The box goes on top of the controller that was coming in, not beside it, hence the checks on
// first rather than on the root.
TEST_F(DialogsTest, APresentationUnderWayDelaysTheBoxUntilItHasFinished) {
  presentationUnderWay();
  auto first = host()->root->presentedViewController();
  messageBox(1, {"T", "", "", {"OK"}, 0, 0});
  EXPECT_EQ(first->presentedViewController(), nullptr);
  // The running presentation ends at 0.3 s; the retries every 0.05 s find
  // the presenter free then.
  app->queue().advance(0.26);
  EXPECT_EQ(first->presentedViewController(), nullptr);
  // This brings the clock to 0.36 s, past the retries due at 0.30 and 0.35 s, so at least one of
  // them falls after the running presentation has ended.
  app->queue().advance(0.1);
  auto alert = std::dynamic_pointer_cast<AlertController>(first->presentedViewController());
  ASSERT_NE(alert, nullptr);
  finishTransitions();
  ASSERT_TRUE(alert->tap(0));
  EXPECT_EQ(events(EventOp::MessageBoxResult).size(), 1u);
}

// Four kinds of request wait at the same time, and each must fail with its own answer: an error
// text for the share and the file picker, entry 0 for the menu, and the cancel button's index for
// the message box.
TEST_F(DialogsTest, ARefusedPresentationStillAnswersEachRequestOnce) {
  // A transition that outlasts every retry (20 × 0.05 s): the last attempt
  // is refused by the system.
  ViewController::presentationSeconds = 5;
  presentationUnderWay();
  share(1, "hello", "", {});
  popup(2, {});
  messageBox(3, {"T", "", "", {"Yes", "No"}, 0, 1});
  openFiles(4, false, false, {});
  auto results = [&] {
    return events(EventOp::ShareResult).size() + events(EventOp::MenuPicked).size() +
           events(EventOp::MessageBoxResult).size() + events(EventOp::FilesResult).size();
  };
  // 0.94 s is just short of the last retry at 1.0 s, so nothing may have been answered yet. The
  // next step reaches 1.04 s and every request has given up.
  app->queue().advance(0.94);
  EXPECT_EQ(results(), 0u);
  app->queue().advance(0.1);
  EXPECT_EQ(events(EventOp::ShareResult),
            (std::vector<Bytes>{Event::shareResult(1, "kivo: cannot present the share sheet")}));
  EXPECT_EQ(events(EventOp::MenuPicked), (std::vector<Bytes>{Event::menuPicked(2, 0)}));
  EXPECT_EQ(events(EventOp::MessageBoxResult), (std::vector<Bytes>{Event::messageBoxResult(3, 1)}));
  EXPECT_EQ(
      events(EventOp::FilesResult),
      (std::vector<Bytes>{Event::filesResult(4, {}, "kivo: cannot present the file picker")}));
  // The failure path must also drop the picker's entry, since the map is keyed by the controller's
  // address and the controller is gone.
  EXPECT_TRUE(host()->pickers.empty());
  // Runs well past the end of the 5 s transition to show that no late retry answers a second time.
  app->queue().advance(10);
  EXPECT_EQ(results(), 4u);
}

TEST_F(DialogsTest, OpenPickerCancelAndPicks) {
  openFiles(1, true, false, {"txt", "PNG", "nosuchext"});
  auto picker = shown<DocumentPickerViewController>();
  ASSERT_NE(picker, nullptr);
  // Extensions are matched without regard to case, and an unknown one is dropped as long as
  // another is known.
  EXPECT_EQ(picker->contentTypes, (std::vector<UTType>{{"public.plain-text"}, {"public.png"}}));
  EXPECT_TRUE(picker->asCopy);
  EXPECT_TRUE(picker->allowsMultipleSelection);
  EXPECT_EQ(host()->pickers.at(picker.get()), 1);
  finishTransitions();
  ASSERT_TRUE(picker->pick({URL::fileURL("/in/a b.txt"), URL::fileURL("/in/c.png")}));
  EXPECT_TRUE(host()->pickers.empty());
  auto r = DecodeFiles(events(EventOp::FilesResult).at(0));
  EXPECT_EQ(r.req, 1);
  EXPECT_EQ(r.paths, (std::vector<std::string>{"/in/a b.txt", "/in/c.png"}));
  EXPECT_EQ(r.error, "");
  finishTransitions();

  openFiles(1, false, false, {"nosuchext"});  // nothing known: any item
  picker = shown<DocumentPickerViewController>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->contentTypes, std::vector<UTType>{UTType::item});
  EXPECT_FALSE(picker->pick({URL::fileURL("/a"), URL::fileURL("/b")}));  // one only
  finishTransitions();
  // The refused pick left the request open, so the cancel still finds it and is the one that
  // answers.
  ASSERT_TRUE(picker->cancel());
  // A cancel is an empty path list with an empty error, which sets it apart from a failure.
  // Request 1 is written as 0x02, and the two empty fields as 0x00 each.
  EXPECT_EQ(events(EventOp::FilesResult).at(1), (Bytes{0x29, 0x02, 0x00, 0x00}));
  // A second callback for the same picker reports nothing.
  host()->documentPickerWasCancelled(*picker);
  // The first cancel removed the picker from the host's map, so the repeated callback finds no
  // request to answer.
  EXPECT_EQ(events(EventOp::FilesResult).size(), 2u);
}

// A folder is opened where it is instead of being copied, so the host must start security-scoped
// access before it hands out the path. Picked files arrive as copies and skip that step.
TEST_F(DialogsTest, FolderPickerOpensInPlaceAndGetsAccess) {
  openFiles(7, false, true, {"txt"});
  auto picker = shown<DocumentPickerViewController>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->contentTypes, std::vector<UTType>{UTType::folder});
  EXPECT_FALSE(picker->asCopy);
  finishTransitions();
  size_t before = URL::securityScopedAccesses().size();
  ASSERT_TRUE(picker->pick({URL::fileURL("/docs/Project", true)}));
  ASSERT_EQ(URL::securityScopedAccesses().size(), before + 1);
  EXPECT_EQ(URL::securityScopedAccesses().back(), "file:///docs/Project/");
  EXPECT_EQ(DecodeFiles(events(EventOp::FilesResult).at(0)).paths,
            std::vector<std::string>{"/docs/Project"});
}

// Points TMPDIR at an empty folder of the test's own, so that whatever an export leaves behind is
// visible. The process number in the folder name keeps parallel test processes apart.
class SaveTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    tmp = fs::temp_directory_path() / ("save-test-" + std::to_string(::getpid()));
    system = tmp / "system-tmp";  // the temporary folder the host sees
    fs::create_directories(system);
    const char* old = std::getenv("TMPDIR");
    // Copied into a string before setenv, which may invalidate the pointer from getenv. An empty
    // optional means the variable was not set, so that TearDown can unset it again.
    oldTmp = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", system.c_str(), 1);
    // The source lies beside the redirected temporary folder, not in it, so systemTmpEmpty() sees
    // only what the host creates.
    src = tmp / "report.txt";
    std::ofstream(src) << "contents";
  }
  void TearDown() override {
    // The environment is restored before the tree is deleted, so TMPDIR does not name a removed
    // folder.
    if (oldTmp) {
      setenv("TMPDIR", oldTmp->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    fs::remove_all(tmp);
    DialogsTest::TearDown();
  }
  bool systemTmpEmpty() const { return fs::is_empty(system); }
  fs::path tmp, system, src;
  std::optional<std::string> oldTmp;
};

TEST_F(SaveTest, ExportsACopyUnderAFreshFolderAndRemovesIt) {
  for (std::string name : {"../../escape.txt", "notes.txt", "..", ""}) {
    // Drops the previous round's events, so that index 0 below is this round's answer.
    sent.clear();
    saveFile(3, src.string(), name);
    auto picker = shown<DocumentPickerViewController>();
    ASSERT_NE(picker, nullptr) << name;
    ASSERT_EQ(picker->exporting.size(), 1u);
    fs::path copy = picker->exporting[0].path();
    fs::path folder = copy.parent_path();
    // Inside the temporary folder, in a folder of its own, never above it.
    EXPECT_EQ(folder.parent_path(), system) << name;
    // A UUID in text form has 36 characters: 32 hex digits and 4 hyphens.
    EXPECT_EQ(folder.filename().string().size(), 36u) << name;
    EXPECT_EQ(copy.filename(), name == "notes.txt"          ? "notes.txt"
                               : name == "../../escape.txt" ? "escape.txt"
                                                            : "Untitled");
    std::ifstream in(copy);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "contents");
    finishTransitions();
    // The user's destination is reported, not the temporary copy, and the copy's whole folder is
    // removed once the pick arrives.
    ASSERT_TRUE(picker->pick({URL::fileURL("/exported/" + copy.filename().string())}));
    EXPECT_FALSE(fs::exists(folder)) << name;
    EXPECT_TRUE(systemTmpEmpty()) << name;
    auto r = DecodeFiles(events(EventOp::FilesResult).at(0));
    EXPECT_EQ(r.req, 3);
    EXPECT_EQ(r.paths, std::vector<std::string>{"/exported/" + copy.filename().string()});
    finishTransitions();
  }
}

// The folder for the copy is created before copying fails, so the error path has to remove it. The
// request is answered at once and no picker appears.
TEST_F(SaveTest, AFailedCopyAnswersTheSystemsDescription) {
  saveFile(5, (tmp / "missing").string(), "x.txt");
  EXPECT_EQ(shown<DocumentPickerViewController>(), nullptr);
  auto r = DecodeFiles(events(EventOp::FilesResult).at(0));
  EXPECT_EQ(r.req, 5);
  EXPECT_TRUE(r.paths.empty());
  EXPECT_EQ(r.error, std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_TRUE(systemTmpEmpty());  // no copy left behind
}

TEST_F(DialogsTest, ShareItemsOrderAnchorAndResult) {
  share(1, "", "", {});
  EXPECT_EQ(events(EventOp::ShareResult),
            (std::vector<Bytes>{Event::shareResult(1, "kivo: nothing to share")}));
  EXPECT_EQ(host()->root->presentedViewController(), nullptr);

  share(2, "look", "https://example.com/a?b=1", {"/f/one.pdf"}, 12, 30);
  auto sheet = shown<ActivityViewController>();
  ASSERT_NE(sheet, nullptr);
  // The order is fixed: text, then link, then files.
  ASSERT_EQ(sheet->items.size(), 3u);
  EXPECT_EQ(std::get<std::string>(sheet->items[0]), "look");
  EXPECT_EQ(std::get<URL>(sheet->items[1]).absoluteString(), "https://example.com/a?b=1");
  EXPECT_EQ(std::get<URL>(sheet->items[2]).path(), "/f/one.pdf");
  auto* pp = sheet->popoverPresentationController();
  ASSERT_NE(pp, nullptr);
  EXPECT_EQ(pp->sourceView.lock(), host()->root->view());
  EXPECT_EQ(pp->sourceRect, (Rect{12, 30, 0, 0}));
  // Answered once the sheet is on screen.
  EXPECT_EQ(events(EventOp::ShareResult).size(), 1u);
  finishTransitions();
  // Success is reported before the user has done anything, which holds only where
  // ActivityViewController::reportsOutcome is false. There the answer comes from the sheet being
  // shown; otherwise it would wait for the completion handler.
  EXPECT_EQ(events(EventOp::ShareResult).back(), Event::shareResult(2, ""));
  sheet->finish("", false);
  finishTransitions();

  share(3, "", "not a url", {});  // an unparsable link is left out
  EXPECT_EQ(events(EventOp::ShareResult).back(), Event::shareResult(3, "kivo: nothing to share"));

  // This call carries no request number, so there is no result event to check, only the sheet.
  call(45, [](WireWriter& w) { w.string("/f/one.pdf"); });  // ShareFile, at the centre
  sheet = shown<ActivityViewController>();
  ASSERT_NE(sheet, nullptr);
  Rect b = host()->root->view()->bounds();
  EXPECT_EQ(sheet->popoverPresentationController()->sourceRect,
            (Rect{b.width / 2, b.height / 2, 0, 0}));
}

// Encodes one menu entry. Entries follow each other without a count or a divider, so a menu is
// built by joining the results.
Bytes MenuEntryBytes(int64_t id, const std::string& label, bool enabled, bool checked) {
  WireWriter w;
  w.int64(id);
  w.string(label);
  w.boolean(enabled);
  w.boolean(checked);
  return w.buf;
}

TEST_F(DialogsTest, PopupMenuSkipsSeparatorsAndCancelAnswersZero) {
  Bytes items = MenuEntryBytes(5, "Copy", true, false);
  // An entry with id 0, an empty label and both flags off. The id alone makes it a separator.
  Bytes sep = {0, 0, 0, 0};
  Bytes paste = MenuEntryBytes(9, "Paste", false, true);
  items.insert(items.end(), sep.begin(), sep.end());
  items.insert(items.end(), paste.begin(), paste.end());
  popup(1, items);
  auto sheet = shown<AlertController>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->preferredStyle, AlertControllerStyle::ActionSheet);
  EXPECT_EQ(sheet->title, std::nullopt);
  // The separator adds no action of its own, which leaves Copy, Paste and the Cancel that the host
  // appends.
  ASSERT_EQ(sheet->actions().size(), 3u);
  EXPECT_EQ(sheet->actions()[0]->title, "Copy");
  EXPECT_TRUE(sheet->actions()[0]->enabled);
  EXPECT_FALSE(sheet->actions()[0]->checked);
  EXPECT_EQ(sheet->actions()[1]->title, "Paste");
  EXPECT_FALSE(sheet->actions()[1]->enabled);
  EXPECT_TRUE(sheet->actions()[1]->checked);
  EXPECT_EQ(sheet->actions()[2]->title, "Cancel");
  EXPECT_EQ(sheet->actions()[2]->style, AlertActionStyle::Cancel);
  finishTransitions();
  EXPECT_FALSE(sheet->tap(1));  // disabled
  ASSERT_TRUE(sheet->tap(2));
  EXPECT_EQ(events(EventOp::MenuPicked), (std::vector<Bytes>{{0x12, 0x02, 0x00}}));
  finishTransitions();

  popup(2, MenuEntryBytes(5, "Copy", true, false));
  sheet = shown<AlertController>();
  ASSERT_NE(sheet, nullptr);
  finishTransitions();
  ASSERT_TRUE(sheet->tap(0));
  // The answer carries the entry's id, 5, not its position in the sheet, 0.
  EXPECT_EQ(events(EventOp::MenuPicked).back(), Event::menuPicked(2, 5));
}

TEST_F(DialogsTest, BarItemsImagesOrderTapsAndReplacement) {
  auto w = createWindow(4);
  show(4);
  std::vector<uint8_t> png = SolidPNG(6, 6, 0xFF0000FF);
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  // Encodes the image as Base64: three bytes form a 24-bit number that is cut into four 6-bit
  // indexes into the alphabet, and "=" fills the places of missing bytes. A last group of the
  // single byte 0x89 gives 0x890000, so indexes 34 and 16, and the text "iQ==".
  for (size_t i = 0; i < png.size(); i += 3) {
    uint32_t n = png[i] << 16;
    if (i + 1 < png.size()) n |= png[i + 1] << 8;
    if (i + 2 < png.size()) n |= png[i + 2];
    b64 += alphabet[(n >> 18) & 63];
    b64 += alphabet[(n >> 12) & 63];
    b64 += i + 1 < png.size() ? alphabet[(n >> 6) & 63] : '=';
    b64 += i + 2 < png.size() ? alphabet[n & 63] : '=';
  }
  barItems(4, {"Share", "Icon", "Broken", "Text"},
           {"square.and.arrow.up", "no.such.symbol", "", ""}, {b64, b64, "%%%", "aGVsbG8="});
  auto& nav = Navigation::shared()->controller(w)->navigationItem;
  ASSERT_EQ(nav.rightBarButtonItems.size(), 4u);
  // Reverse order: the first title sits last in the list (leftmost).
  const auto& share = nav.rightBarButtonItems[3];
  // With four buttons, title i lands at position 3 - i. These names are references into the list,
  // and the next barItems call replaces it, so they must not be used after that.
  const auto& icon = nav.rightBarButtonItems[2];
  const auto& broken = nav.rightBarButtonItems[1];
  const auto& text = nav.rightBarButtonItems[0];
  EXPECT_EQ(share->accessibilityLabel, "Share");
  ASSERT_TRUE(share->image.has_value());
  EXPECT_EQ(share->image->symbolName, "square.and.arrow.up");  // the symbol wins over the icon
  ASSERT_TRUE(icon->image.has_value());
  EXPECT_EQ(icon->image->symbolName, "");
  EXPECT_EQ(icon->image->scale, 3);
  EXPECT_TRUE(icon->image->isTemplate);
  EXPECT_EQ(icon->image->width, 6);
  EXPECT_FALSE(broken->image.has_value());  // not Base64
  EXPECT_FALSE(text->image.has_value());    // Base64, but not an image
  EXPECT_EQ(broken->accessibilityLabel, "Broken");
  icon->tap();
  // The index is the place in the titles as sent, 1 for "Icon", and is not affected by the
  // reversal.
  EXPECT_EQ(events(EventOp::BarItemClicked), (std::vector<Bytes>{Event::barItemClicked(4, 1)}));

  barItems(4, {"Only"}, {"gear"}, {""});
  ASSERT_EQ(nav.rightBarButtonItems.size(), 1u);
  EXPECT_EQ(nav.rightBarButtonItems[0]->primaryAction.title, "Only");
  // Lists of different lengths are refused: the buttons stay as they were.
  barItems(4, {"A", "B"}, {"gear"}, {"", ""});
  ASSERT_EQ(nav.rightBarButtonItems.size(), 1u);
  // Three empty lists have equal lengths, so they pass the check and clear the bar.
  barItems(4, {}, {}, {});
  EXPECT_TRUE(nav.rightBarButtonItems.empty());
  barItems(99, {"X"}, {""}, {""});  // unknown window: nothing happens
}

// Window 3 exists but is not a surface, and window 8 does not exist. Both calls must leave the one
// real surface untouched.
TEST_F(DialogsTest, EditMenuGoesToSurfacesOnly) {
  call(7, [](WireWriter& w) {
    w.int64(2);
    w.boolean(true);  // Surface
    w.boolean(false);
  });
  createWindow(3);
  auto s = host()->surface(2);
  ASSERT_NE(s, nullptr);
  auto showMenu = [&](int64_t id) {
    call(77, [&](WireWriter& w) {
      w.int64(id);
      w.float64(40);
      w.float64(60);
      w.strings(std::vector<std::string>{"copy", "paste"});
    });
  };
  showMenu(3);
  showMenu(8);
  EXPECT_FALSE(s->editMenu.presented.has_value());
  showMenu(2);
  EXPECT_TRUE(s->isFirstResponder);
  EXPECT_EQ(s->menuActions, (std::vector<std::string>{"copy", "paste"}));
  ASSERT_TRUE(s->editMenu.presented.has_value());
  EXPECT_EQ(s->editMenu.presented->sourcePoint, (Point{40, 60}));
  EXPECT_EQ(s->editMenu.presented->preferredArrowDirection, ArrowDirection::Down);
}

}  // namespace
}  // namespace KivoHost::testing
