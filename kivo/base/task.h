// Starting a task.
//
// A task runs one function concurrently with its caller and ends with it.
// Every task of the core is started here so that the policy (named threads,
// exceptions fatal, threads reused) lives in one place.
//
// Tasks run on a pool of OS threads. A new task goes to an idle thread when
// there is one and to a new thread otherwise: the pool never queues a task
// behind a running one, so a task that blocks (on a lock, a reply, the
// network) never keeps another from starting. What the pool saves is the
// thread start: page calls and scheme requests come in bursts, and a thread
// that has finished one waits a while for the next before it retires.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kivo {

// Starts `fn` as a new task on the process's pool. `name` (at most 15
// bytes are kept) names the thread while the task runs and shows in
// debuggers. An exception escaping `fn` is fatal.
void Go(std::function<void()> fn, std::string name = "kivo-task");

// The identity of the calling task: a new number for every task that Go
// starts, even when it runs on a thread an earlier task used; a thread that
// Go did not start keeps one number for its life. Never 0.
uint64_t TaskNumber();

// A pool of threads that run tasks. Go uses one for the process (idle
// threads retire after 10 seconds); tests and benchmarks make their own.
class TaskPool {
 public:
  // Threads left without a task for `idleTime` end.
  explicit TaskPool(std::chrono::nanoseconds idleTime);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Idle threads end at once; running tasks finish, then their threads end.
  ~TaskPool();

  // Runs `fn` at once on an idle thread, or on a new one when none is idle.
  void Go(std::function<void()> fn, std::string name = "kivo-task");

  // Threads alive (running a task or idle), and those of them idle.
  size_t threads() const;
  size_t idle() const;

  // Blocks until at most `n` threads are alive.
  void waitThreadsAtMost(size_t n) const;
  // Blocks until at least `n` threads are idle.
  void waitIdleAtLeast(size_t n) const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

}  // namespace kivo
