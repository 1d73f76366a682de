// Desktop holders that the application carries: the dock menu and the task
// list. On phones they stay empty.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "kivo/internal/platform/records.h"

namespace kivo {

class Menu;

struct Dock {
  std::mutex mu;
  std::shared_ptr<kivo::Menu> menu;
};

struct JumpList {
  std::mutex mu;
  std::vector<platform::JumpListTask> tasks;
};

}  // namespace kivo
