#include "member_pipeline.h"

#include <stdlib.h>

#include <new>
#include <system_error>

MemberPipeline::MemberPipeline(ArchiveBuilder* builder, unsigned jobs, Progress progress)
    : builder_(builder), jobs_(jobs < 1 ? 1 : jobs), progress_(std::move(progress)) {}

// Workers are started as members arrive, no more than there are members
// to compress. A thread the system will not start (too many, too little
// memory) leaves the work to those there are, or to this thread alone.
void MemberPipeline::StartWorker() {
  if (workers_.size() >= jobs_ || workers_.size() >= slots_.size()) return;
  try {
    workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    if (workers_.empty()) jobs_ = 1;
  }
}

MemberPipeline::~MemberPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned MemberPipeline::DefaultJobs() {
  // Each thread may hold a member of up to 4 MiB with its parse (about
  // 130 MB); more than eight rarely pay for their memory.
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors < 8 ? processors : 8;
}

// A worker takes the oldest member nobody has taken yet. Slots are owned
// by the deque through pointers, so a slot being compressed stays where
// it is while the caller adds to the deque or takes finished ones off it.
void MemberPipeline::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Slot* slot = nullptr;
    work_.wait(lock, [&] {
      if (stopping_) return true;
      for (const std::unique_ptr<Slot>& s : slots_) {
        if (!s->Taken) {
          slot = s.get();
          return true;
        }
      }
      return false;
    });
    if (slot == nullptr) return;  // stopping
    slot->Taken = true;
    lock.unlock();
    ArchiveBuilder::Prepared prepared;
    bool outOfMemory = false;
    try {
      prepared = ArchiveBuilder::Prepare(slot->Member);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;  // said on the caller's thread
    }
    lock.lock();
    slot->Prepared = std::move(prepared);
    slot->OutOfMemory = outOfMemory;
    slot->Done = true;
    done_.notify_all();
  }
}

// Waits for the oldest member and adds it to the archive, on the caller's
// thread: the builder and the sink are used by one thread only.
bool MemberPipeline::StoreOldest(std::string* error) {
  std::unique_ptr<Slot> slot;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return slots_.front()->Done; });
    slot = std::move(slots_.front());
    slots_.pop_front();
  }
  if (slot->OutOfMemory) throw std::bad_alloc();
  if (!builder_->AddPrepared(slot->Member, slot->Prepared, error)) return Fail(error);
  Stored(slot->Member);
  return true;
}

// The first failure is kept: later calls give it again and add nothing.
bool MemberPipeline::Fail(std::string* error) {
  failed_ = true;
  firstError_ = *error;
  return false;
}

void MemberPipeline::Stored(const ArchiveWriterMember& member) {
  membersDone_++;
  bytesDone_ += member.Bytes.size();
  if (progress_) progress_(membersDone_, bytesDone_);
}

// A member compressed on this thread as it is added, streamed; a large one
// tells how far it has come on the way.
bool MemberPipeline::AddHere(ArchiveWriterMember& member, std::string* error) {
  if (progress_) {
    member.Progress = [this](size_t done) { progress_(membersDone_, bytesDone_ + done); };
  }
  if (!builder_->Add(member, error)) return Fail(error);
  Stored(member);
  return true;
}

bool MemberPipeline::Add(ArchiveWriterMember member, std::string* error) {
  if (failed_) {
    *error = firstError_;
    return false;
  }
  // What the archive would refuse is refused before any work is done on it.
  if (!ArchiveBuilder::Acceptable(member, error)) return Fail(error);
  if (jobs_ == 1) return AddHere(member, error);
  // A member that is stored needs no thread, and one over 4 MiB is not held
  // whole beside its stream: each goes to the archive here, after the
  // members before it, its stream written as it is made. One the optimal
  // level parses in blocks has all the threads for its blocks.
  if (!member.Compress || member.Bytes.size() > CompressBlockedSize) {
    if (!Finish(error)) return false;
    if (member.Compress && member.Level == CompressOptimal) member.Threads = jobs_;
    return AddHere(member, error);
  }
  // One member more than the workers can take: the caller reads it while
  // they compress, and no more than that is held.
  while (slots_.size() > jobs_) {
    if (!StoreOldest(error)) return false;
  }
  std::unique_ptr<Slot> slot(new Slot);
  slot->Member = std::move(member);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(std::move(slot));
  }
  StartWorker();
  if (jobs_ == 1) return Finish(error);  // no worker could be started
  work_.notify_one();
  return true;
}

bool MemberPipeline::Finish(std::string* error) {
  if (failed_) {
    *error = firstError_;
    return false;
  }
  if (workers_.empty()) {
    // No worker could be started: the members waiting are compressed here.
    while (!slots_.empty()) {
      std::unique_ptr<Slot> slot = std::move(slots_.front());
      slots_.pop_front();
      if (!AddHere(slot->Member, error)) return false;
    }
    return true;
  }
  while (!slots_.empty()) {
    if (!StoreOldest(error)) return false;
  }
  return true;
}

bool ParseJobs(const char* text, unsigned* jobs) {
  char* end;
  if (*text < '0' || *text > '9') return false;
  const unsigned long value = strtoul(text, &end, 10);
  if (*end != 0 || value > 256) return false;
  *jobs = value == 0 ? MemberPipeline::DefaultJobs() : (unsigned)value;
  return true;
}
