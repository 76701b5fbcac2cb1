#include "member_pipeline.h"

#include <stdlib.h>

MemberPipeline::MemberPipeline(ArchiveBuilder* builder, unsigned jobs, Progress progress)
    : builder_(builder), jobs_(jobs < 1 ? 1 : jobs), progress_(std::move(progress)) {
  if (jobs_ == 1) return;
  for (unsigned i = 0; i < jobs_; i++) workers_.emplace_back([this] { Work(); });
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
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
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
    ArchiveBuilder::Prepared prepared = ArchiveBuilder::Prepare(slot->Member);
    lock.lock();
    slot->Prepared = std::move(prepared);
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
  if (!builder_->AddPrepared(slot->Member, slot->Prepared, error)) {
    failed_ = true;
    return false;
  }
  Stored(slot->Member);
  return true;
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
  if (!builder_->Add(member, error)) {
    failed_ = true;
    return false;
  }
  Stored(member);
  return true;
}

bool MemberPipeline::Add(ArchiveWriterMember member, std::string* error) {
  if (failed_) return false;
  if (jobs_ == 1) return AddHere(member, error);
  // A member the optimal level parses in blocks is compressed on all the
  // threads, after the members before it and before the ones after it:
  // one such member at a time, its stream written as it is made.
  if (member.Compress && member.Level == CompressOptimal &&
      member.Bytes.size() > CompressBlockedSize) {
    if (!Finish(error)) return false;
    member.Threads = jobs_;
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
  work_.notify_one();
  return true;
}

bool MemberPipeline::Finish(std::string* error) {
  if (failed_) return false;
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
