// The host's surface window against a core that answers anything: the input
// is a run of replies, handed out one per waiting event, while a fixed walk
// drives the text-input client, the accessibility elements and the embedded
// views. The text state, tree and places come from those replies too, so
// every decoder of the surface reads outside bytes.
//
// Input: a sequence of chunks, each a length byte followed by that many
// bytes; each chunk is the next reply (the first also feeds SetTextInput).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "KivoHost/Wire/WireCodec.h"

using namespace KivoHost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* app = new SimApplication();
  (void)app;
  std::vector<Bytes> chunks;
  for (size_t i = 0; i < size;) {
    size_t len = data[i++];
    if (len > size - i) len = size - i;
    chunks.emplace_back(data + i, data + i + len);
    i += len;
  }
  size_t next = 0;
  auto previous = setEventSender([&](std::span<const uint8_t>) -> std::optional<Bytes> {
    if (next >= chunks.size()) return std::nullopt;
    return chunks[next++];
  });
  {
    auto s = std::make_shared<SurfaceWindow>(1);
    s->setFrame({0, 0, 300, 300});
    auto child = std::make_shared<HostWindow>(2);
    s->hold(child);
    if (!chunks.empty()) {
      WireReader r(chunks[0]);
      s->setTextInput(SetTextInputCall::decode(r));
      PlaceViewsCall places;
      places.id = 1;
      places.places = chunks[0];
      s->placeViews(places);
    }
    s->insertText("x");
    s->setMarkedText("ka", 1, 1);
    s->deleteBackward();
    s->unmarkText();
    s->replaceRange(5, 2, "y");
    s->setSelectedRange(-3, 1 << 30);
    (void)s->textInRange(1, 4);
    (void)s->textInRange(0, 2);
    (void)s->selectionRects(0, 1 << 20);
    (void)s->caretRect(3);
    (void)s->closestPosition({1, 1});
    (void)s->selectedRange();
    (void)s->markedRange();
    for (const auto& e : s->accessibilityElements()) (void)s->activate(e);
    s->accessibilityChanged(1);
    (void)s->hitTest({150, 150}, 1);
    s->showEditMenu({"copy"}, 1, 1);
    s->perform("copy");
    (void)s->press({true, {4, "a", "a", 0}}, true);
    // The tokenizer reads the core's text, layout and hit indices.
    for (auto g : {TextGranularity::Character, TextGranularity::Word, TextGranularity::Sentence,
                   TextGranularity::Paragraph, TextGranularity::Line, TextGranularity::Document}) {
      auto& t = s->tokenizer();
      (void)t.rangeEnclosingPosition(3, g, TextDirection::Forward);
      (void)t.positionFromPosition(1 << 20, g, TextDirection::Backward);
      (void)t.isPositionAtBoundary(-5, g, TextDirection::Up);
    }
    (void)s->position(2, TextDirection::Down, INT64_MAX);
    (void)s->characterRangeAt({2, 2});
    s->showMagnifier(1, 1);
    s->showMagnifier(2, 2);
    s->close();
  }
  setEventSender(previous);
  return 0;
}
