// The pop-up menu bytes. The input either goes to the host's menu decoder
// as it is (first byte even) or steers the building of a menu tree (first
// byte odd) that the core encodes and the host decodes; the decoded entries
// must be the tree's visible items, flattened with their labels prefixed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KivoHost/Wire/NestedWire.h"
#include "kivo/internal/mobile/services.h"

namespace {

struct input {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

using kivo::platform::Menu;
using kivo::platform::MenuItem;
using kivo::platform::MenuItemType;

std::shared_ptr<Menu> build(input& in, int depth) {
  auto m = std::make_shared<Menu>();
  while (in.n > 0) {
    uint8_t op = in.next();
    auto it = std::make_shared<MenuItem>();
    it->Visible = (op & 8) == 0;
    it->Enabled = (op & 16) != 0;
    it->Checked = (op & 32) != 0;
    switch (op % 4) {
      case 0:
        it->ID = static_cast<int8_t>(in.next());
        // Labels stay ASCII: the host's lenient reader repairs invalid UTF-8,
        // which is its own business and not part of this round trip.
        for (uint8_t len = in.next() % 8; len > 0; --len) it->Label += char(' ' + in.next() % 95);
        break;
      case 1:
        it->Type = MenuItemType::Separator;
        break;
      case 2:
        if (depth >= 6) continue;
        it->Type = MenuItemType::Submenu;
        it->Label = std::string(1, char('a' + depth));
        it->Submenu = build(in, depth + 1);
        break;
      case 3:
        return m;
    }
    m->Items.push_back(it);
  }
  return m;
}

// The expected entries, walked independently of the encoder.
void flatten(const Menu& m, const std::string& prefix, std::vector<KivoHost::MenuEntry>& out) {
  for (const auto& it : m.Items) {
    if (!it->Visible) continue;
    if (it->Submenu) {
      flatten(*it->Submenu, prefix + it->Label + " \xE2\x80\xBA ", out);
    } else if (it->Type == MenuItemType::Separator) {
      out.push_back({0, "", false, false});
    } else {
      out.push_back({it->ID, prefix + it->Label, it->Enabled, it->Checked});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    for (const auto& e : KivoHost::decodeMenu({data + 1, size - 1})) (void)e.label.size();
    return 0;
  }
  input in{data + 1, size - 1};
  auto menu = build(in, 0);
  // A tree this small and shallow is always accepted.
  auto desc = kivo::mobile::menuDesc(*menu);
  if (!desc.ok()) abort();
  auto bytes = kivo::mobile::wire::EncodeMenu(*desc);
  if (!bytes.ok()) abort();
  std::vector<KivoHost::MenuEntry> want;
  flatten(*menu, "", want);
  auto got = KivoHost::decodeMenu(*bytes);
  if (got.size() != want.size()) abort();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].id != want[i].id || got[i].label != want[i].label ||
        got[i].enabled != want[i].enabled || got[i].checked != want[i].checked) {
      abort();
    }
  }
  return 0;
}
