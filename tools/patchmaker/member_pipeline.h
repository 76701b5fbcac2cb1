// Packing members on several threads: each member is compressed on a
// worker while the caller reads the next ones, and the members reach the
// archive in the order they came, so the archive is the same bytes
// whatever the number of threads. A member large enough for the optimal
// level to parse in blocks is compressed by itself, on all the threads.
#ifndef PATCHMAKER_MEMBER_PIPELINE_H
#define PATCHMAKER_MEMBER_PIPELINE_H

#include <stddef.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_writer.h"

class MemberPipeline {
 public:
  // Called on the caller's thread after each member is in the archive, and
  // on the way through a large member: members in the archive, and bytes
  // of member content dealt with (those members' and the large one's part).
  typedef std::function<void(size_t members, uint64_t bytes)> Progress;

  // jobs: members compressed at a time; 1 compresses each one on the
  // caller's thread as it is added, streamed, in the least memory.
  MemberPipeline(ArchiveBuilder* builder, unsigned jobs, Progress progress);
  ~MemberPipeline();
  MemberPipeline(const MemberPipeline&) = delete;
  MemberPipeline& operator=(const MemberPipeline&) = delete;

  // Hands a member over. It may wait for the oldest members to be
  // compressed, and it adds those to the archive. false after a member
  // could not be added: *error says why, and nothing more is added.
  bool Add(ArchiveWriterMember member, std::string* error);
  // Adds every member still in the pipeline; false as for Add.
  bool Finish(std::string* error);

  // The number of threads to compress on when none is asked for: one a
  // processor, at most eight.
  static unsigned DefaultJobs();

 private:
  struct Slot {
    ArchiveWriterMember Member;
    ArchiveBuilder::Prepared Prepared;
    bool Taken = false;
    bool Done = false;
    bool OutOfMemory = false;  // its compression ran out of memory
  };
  void Work();
  bool StoreOldest(std::string* error);
  bool AddHere(ArchiveWriterMember& member, std::string* error);
  void Stored(const ArchiveWriterMember& member);
  void StartWorker();
  bool Fail(std::string* error);

  ArchiveBuilder* builder_;
  unsigned jobs_;
  Progress progress_;
  size_t membersDone_ = 0;
  uint64_t bytesDone_ = 0;
  bool failed_ = false;
  std::string firstError_;
  std::mutex mutex_;
  std::condition_variable work_;  // a slot to compress, or the end
  std::condition_variable done_;  // a slot compressed
  std::deque<std::unique_ptr<Slot>> slots_;  // oldest first
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Parses the value of -j/--jobs: a number from 1 to 256, or 0 for one a
// processor.
bool ParseJobs(const char* text, unsigned* jobs);

#endif
