// RunProgram: posix_spawnp with stdout and stderr sent to one pipe, read
// to the end before the child is waited for, so a talkative child never
// blocks on a full pipe.
#include "run_program.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "interrupt_cleanup.h"

extern char** environ;

ProgramResult RunProgram(const std::vector<std::string>& arguments) {
  ProgramResult result;
  if (arguments.empty()) return result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  // A session of its own, without the terminal: a tool that finds its
  // input wanting (a key's pass phrase) cannot ask for it on the terminal
  // and wait there, but fails and says why. Ctrl+C then reaches only this
  // program, which ends the child (StopOnInterrupt).
  sigset_t before;
  BlockInterrupts(true, &before);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setsigmask(&attributes, &before);  // the child's as this program's was
  pid_t child;
  int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) StopOnInterrupt(child);
  BlockInterrupts(false, &before);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return result;
  }
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) result.Output.append(chunk, got);
  close(pipeEnds[0]);
  // Waited for without reaping, so that the child's process id stays its
  // own until the handler has forgotten it.
  siginfo_t ended;
  int waitedFor;
  do {
    waitedFor = waitid(P_PID, (id_t)child, &ended, WEXITED | WNOWAIT);
  } while (waitedFor != 0 && errno == EINTR);
  const bool waited = waitedFor == 0;
  BlockInterrupts(true, &before);
  StopOnInterrupt(0);
  int status = 0;
  waitpid(child, &status, 0);
  BlockInterrupts(false, &before);
  if (!waited) return result;
  result.Started = true;
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A program that could not be executed ends with 127 from the child.
  if (result.Status == 127 && result.Output.empty()) result.Started = false;
  return result;
}
