// A really small drive for the cases about disk space: a tmpfs of a given
// size mounted on a folder of the scenario and given a drive letter in the
// Wine prefix (its dosdevices link), for the lifetime of the object.
// Mounting needs root; Error() then says why the drive cannot be had, and
// the case is skipped with that text.
#ifndef UPDATER_TESTS_E2E_HARNESS_SMALL_DRIVE_H
#define UPDATER_TESTS_E2E_HARNESS_SMALL_DRIVE_H

#include <stdint.h>

#include <string>

class SmallDrive {
 public:
  // `folder` (a Linux path, which must exist) becomes drive `letter` ("f")
  // with room for `bytes`.
  SmallDrive(const std::string& folder, const std::string& letter, uint64_t bytes);
  ~SmallDrive();
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  // Empty when the drive is there.
  const std::string& Error() const { return error_; }
  // The room left, as the file system counts it for a program.
  uint64_t FreeBytes() const;

 private:
  std::string folder_;
  std::string link_;
  std::string error_;
  bool mounted_ = false;
};

#endif
