// Temporary files that must not outlive an interrupted command.
//
// pack and build write their output to a new file beside its path and
// rename it into place when it is complete. Should the command be stopped
// on the way (Ctrl+C, a script's kill, a closed terminal), that file would
// stay behind, as large as the work done so far. While a path is
// registered here, SIGINT, SIGTERM and SIGHUP remove it before the program
// ends as the signal would have ended it.
#ifndef PATCHMAKER_INTERRUPT_CLEANUP_H
#define PATCHMAKER_INTERRUPT_CLEANUP_H

#include <signal.h>

#include <string>

// Registers `path` for removal on those signals (at most a few at a time;
// false when there is no room, in which case nothing is registered).
bool RemoveOnInterrupt(const std::string& path);
// Ends the registration: the file has been renamed or removed.
void ForgetOnInterrupt(const std::string& path);

// A program run meanwhile (the signing tool, in a session of its own, so
// that the terminal's signals do not reach it) is ended and waited for
// before the files are removed, so that it cannot write one again after
// them. 0 ends the registration.
void StopOnInterrupt(int child);
// Holds the signals above off (block) and lets them through again
// (*before: the mask to return to), around the moments a child is started
// and registered, and reaped and forgotten, so that the handler never
// misses a child or ends a reaped one's reused process id.
void BlockInterrupts(bool block, sigset_t* before);

// Removes the registered files now (the program is about to end without
// the signal, out of memory).
void RemoveRegisteredFiles();

#endif
