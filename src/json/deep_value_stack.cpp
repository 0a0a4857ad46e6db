// A stack that fits the deepest value: copying a value or writing its text form recurses once
// per level, and the process's own stack may be smaller than that needs.

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "json/json.h"

namespace tavori::json {

namespace {

// Walking a value of the deepest nesting allowed took about 3.3 MiB in the optimised build and
// 16.4 MiB in the sanitized one (ASan, unoptimised); about five and four times that here. The
// stack is reserved, not used: only the pages touched take memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackBytes = size_t{64} << 20;
#else
constexpr size_t kStackBytes = size_t{16} << 20;
#endif

struct Task {
  const std::function<int()>& body;
  int result = 0;
};

void* runTask(void* argument) {
  Task& task = *static_cast<Task*>(argument);
  task.result = task.body();
  return nullptr;
}

// The main thread's stack grows as far as the soft limit lets it, checked at each growth, and a
// process may raise that limit up to the hard one. Where it can, the body runs there: for a
// process that lives a few milliseconds, starting and joining a thread is a noticeable cost.
bool mainStackCanHold(rlim_t bytes) {
  if (getpid() != gettid()) return false;  // another thread's stack never grows
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes) return false;
  limit.rlim_cur = bytes;
  return setrlimit(RLIMIT_STACK, &limit) == 0;
}

}  // namespace

int runWithStackForDeepValues(const std::function<int()>& body) {
  if (mainStackCanHold(kStackBytes)) return body();
  Task task{body};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return body();
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
                 pthread_create(&thread, &attributes, runTask, &task) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return body();  // as deep as this thread's stack allows
  pthread_join(thread, nullptr);
  return task.result;
}

}  // namespace tavori::json
