#include "kivo/base/task.h"

#include <pthread.h>

#include <exception>
#include <thread>

#include "kivo/base/fatal.h"

namespace kivo {

void Go(std::function<void()> fn, std::string name) {
  std::thread t([fn = std::move(fn), name = std::move(name)]() mutable {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
      fn();
    } catch (const std::exception& e) {
      Fatal(std::string("kivo: uncaught exception in task ") + name + ": " + e.what());
    } catch (...) {
      Fatal("kivo: uncaught exception in task " + name);
    }
  });
  t.detach();
}

}  // namespace kivo
