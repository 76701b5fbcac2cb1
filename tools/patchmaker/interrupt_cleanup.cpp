// Temporary files removed when a signal stops the program.
#include "interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

// The handler may call only async-signal-safe functions, so the paths live
// in fixed storage it can read at any moment: a slot's path is complete
// before the slot is marked used, and the mark is cleared before the path
// is touched again.
const int SlotCount = 4;
const size_t PathCapacity = 4096;
char slotPaths[SlotCount][PathCapacity];
volatile sig_atomic_t slotUsed[SlotCount];
volatile sig_atomic_t runningChild;  // a process id, or 0
bool handlersInstalled = false;

const int Signals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveAndEnd(int signal) {
  // The tool leads a process group of its own: the whole group is ended,
  // whatever it started. One that does not end within two seconds of
  // being asked is killed, so that the program never hangs here.
  const pid_t child = (pid_t)runningChild;
  if (child > 0) {
    kill(-child, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; i++) {
      ended = waitpid(child, nullptr, WNOHANG) != 0;
      if (!ended) {
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
    kill(-child, SIGKILL);
    if (!ended) waitpid(child, nullptr, 0);
  }
  for (int i = 0; i < SlotCount; i++) {
    if (slotUsed[i]) unlink(slotPaths[i]);
  }
  // Ends the program as the signal would have, so that the caller sees
  // the same status.
  struct sigaction standard;
  memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigaction(signal, &standard, nullptr);
  raise(signal);
}

void InstallHandlers() {
  for (int signal : Signals) {
    struct sigaction current;
    // A signal the program was started to ignore (nohup, a background job
    // without a terminal) stays ignored.
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler;
    memset(&handler, 0, sizeof handler);
    handler.sa_handler = RemoveAndEnd;
    sigemptyset(&handler.sa_mask);
    for (int other : Signals) sigaddset(&handler.sa_mask, other);
    sigaction(signal, &handler, nullptr);
  }
  handlersInstalled = true;
}

}  // namespace

bool RemoveOnInterrupt(const std::string& path) {
  if (path.size() >= PathCapacity) return false;
  if (!handlersInstalled) InstallHandlers();
  for (int i = 0; i < SlotCount; i++) {
    if (slotUsed[i]) continue;
    memcpy(slotPaths[i], path.c_str(), path.size() + 1);
    // The path is whole before the handler may see the slot as used.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slotUsed[i] = 1;
    return true;
  }
  return false;
}

void ForgetOnInterrupt(const std::string& path) {
  for (int i = 0; i < SlotCount; i++) {
    if (slotUsed[i] && path == slotPaths[i]) {
      slotUsed[i] = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
  }
}

void StopOnInterrupt(int child) {
  if (!handlersInstalled) InstallHandlers();
  runningChild = child;
}

void BlockInterrupts(bool block, sigset_t* before) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : Signals) sigaddset(&signals, signal);
  if (block) {
    pthread_sigmask(SIG_BLOCK, &signals, before);
  } else {
    pthread_sigmask(SIG_SETMASK, before, nullptr);
  }
}

void RemoveRegisteredFiles() {
  for (int i = 0; i < SlotCount; i++) {
    if (slotUsed[i]) unlink(slotPaths[i]);
  }
}
