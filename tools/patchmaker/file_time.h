// Member time stamps: FILETIME values (100 ns units since 1601-01-01 UTC)
// against the host's file times.
#ifndef PATCHMAKER_FILE_TIME_H
#define PATCHMAKER_FILE_TIME_H

#include <stdint.h>
#include <time.h>

#include <string>

// false for a time before 1601 (no FILETIME can hold it).
bool FileTimeFromTimespec(const struct timespec& time, uint64_t* fileTime);
struct timespec TimespecFromFileTime(uint64_t fileTime);
// "2024-05-01T12:34:56Z"; the fraction of the second is left out.
void FormatFileTime(uint64_t fileTime, char* out, size_t size);
// An ISO 8601 date or date and time: "2024-06-01", "2024-06-01T12:00",
// "2024-06-01T12:00:00Z" (the form FormatFileTime writes),
// "2024-06-01 12:00:00+09:00". A time without a zone is UTC, so the result
// is the same on every machine. false for anything else, or a date before
// 1601.
bool ParseIsoTime(const std::string& text, uint64_t* fileTime);
// The FILETIME of a count of seconds since 1970 (SOURCE_DATE_EPOCH): false
// unless the text is only decimal digits of a representable time.
bool ParseEpochSeconds(const char* text, uint64_t* fileTime);

#endif
