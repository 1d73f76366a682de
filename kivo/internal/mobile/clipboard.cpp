// The clipboard: the host keeps one text or one image.
#include <algorithm>

#include "kivo/internal/mobile/services.h"
#include "kivo/transfer/transfer.h"

namespace kivo::mobile {

// Returned by WriteData when it gets no data, or data that offers neither plain text nor a PNG
// image.
const Error errClipboardData = Error::New("kivo: ios does not support this");
// The host's set-text and set-image each replace the whole clipboard, so
// data offering both cannot be written without losing one of them.
const Error errClipboardBoth =
    Error::New("kivo: ios cannot put text and an image on the clipboard together");

namespace {
// Without a transport nothing is asked and the reply keeps its initial values; callers tell an
// absent text from an empty one by OK, not by the string.
wire::ClipboardTextReply text(Backend* b) {
  wire::ClipboardTextReply r;
  if (b->t) b->t->call(wire::ClipboardText{}, r);
  return r;
}
platform::Bytes image(Backend* b) {
  wire::ClipboardImageReply r;
  if (b->t) b->t->call(wire::ClipboardImage{}, r);
  return std::move(r.PNG);
}
}  // namespace

std::string clipboard::ReadText() { return text(b).Text; }

void clipboard::WriteText(const std::string& t) {
  if (!b->t) return;
  wire::SetClipboardText m;
  m.Text = t;
  b->t->call(m);
}

// Set-text replaces the whole clipboard, so writing an empty text also drops an image held there.
void clipboard::Clear() { WriteText(""); }

platform::Bytes clipboard::ReadImage() { return image(b); }

// Unlike WriteText, which drops the text silently without a transport, this reports errNoHost.
// Success means only that the call was made, since no reply is read.
Error clipboard::WriteImage(const platform::Bytes& png) {
  if (!b->t) return errNoHost;
  wire::SetClipboardImage m;
  m.PNG = png;
  b->t->call(m);
  return {};
}

// Finding out what is there fetches the text and the image in full, one host call for each.
std::vector<std::string> clipboard::AvailableFormats() {
  std::vector<std::string> out;
  if (text(b).OK) out.push_back(transfer::TextPlain);
  if (!image(b).empty()) out.push_back(transfer::ImagePNG);
  return out;
}

std::vector<platform::TransferFormat> clipboard::Formats() { return AvailableFormats(); }

Result<platform::TransferDataPtr> clipboard::ReadData(
    const std::vector<platform::TransferFormat>& formats) {
  std::vector<transfer::Representation> reps;
  std::vector<platform::TransferFormat> seen;
  for (const auto& f : formats) {
    // A format asked for twice is read once: a second representation of it
    // would be a duplicate, which transfer data refuses.
    if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
    seen.push_back(f);
    // Formats other than these two are skipped without an error.
    if (f == transfer::ImagePNG) {
      platform::Bytes png = image(b);
      if (!png.empty()) reps.push_back(transfer::Bytes(f, std::move(png)));
    } else if (f == transfer::TextPlain) {
      auto t = text(b);
      // An empty text with OK set still gives a representation, while an empty image gives none.
      if (t.OK) reps.push_back(transfer::Bytes(f, transfer::Buffer(t.Text.begin(), t.Text.end())));
    }
  }
  // Finding nothing is not a failure: the caller gets data with no items.
  if (reps.empty()) return platform::TransferDataPtr(std::make_shared<const transfer::Data>());
  return platform::TransferDataPtr(std::make_shared<const transfer::Data>(
      std::vector<transfer::Item>{transfer::Item(std::move(reps))}));
}

Error clipboard::WriteData(platform::TransferDataPtr data, bool, std::function<void()>) {
  if (!data) return errClipboardData;
  auto png = data->Read(transfer::ImagePNG);
  // ErrFormat only says that the format is not offered; another read error ends the write before
  // the clipboard is touched.
  if (!png.ok() && !png.error().Is(transfer::ErrFormat)) return png.error();
  auto txt = data->Read(transfer::TextPlain);
  if (!txt.ok() && !txt.error().Is(transfer::ErrFormat)) return txt.error();
  if (!png.ok() && !txt.ok()) return errClipboardData;
  if (png.ok() && txt.ok()) return errClipboardBoth;
  if (!b->t) return errNoHost;
  if (png.ok()) return WriteImage(*png);
  // WriteText cannot report a missing transport, which is why b->t is checked above.
  WriteText(std::string(txt->begin(), txt->end()));
  return {};
}

}  // namespace kivo::mobile
