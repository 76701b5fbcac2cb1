// Conversions between FILETIME and the host's seconds since 1970.
#include "file_time.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Seconds from 1601-01-01 to 1970-01-01, and FILETIME units per second.
static const int64_t kEpochDifference = 11644473600LL;
static const uint64_t kUnitsPerSecond = 10000000u;

bool FileTimeFromTimespec(const struct timespec& time, uint64_t* fileTime) {
  int64_t seconds = (int64_t)time.tv_sec + kEpochDifference;
  if (seconds < 0) return false;
  *fileTime = (uint64_t)seconds * kUnitsPerSecond + (uint64_t)time.tv_nsec / 100;
  return true;
}

struct timespec TimespecFromFileTime(uint64_t fileTime) {
  struct timespec time;
  time.tv_sec = (time_t)((int64_t)(fileTime / kUnitsPerSecond) - kEpochDifference);
  time.tv_nsec = (long)(fileTime % kUnitsPerSecond) * 100;
  return time;
}

void FormatFileTime(uint64_t fileTime, char* out, size_t size) {
  struct timespec time = TimespecFromFileTime(fileTime);
  struct tm parts;
  if (gmtime_r(&time.tv_sec, &parts) == 0) {
    snprintf(out, size, "(time out of range)");
    return;
  }
  snprintf(out, size, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
           (long long)parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
           parts.tm_hour, parts.tm_min, parts.tm_sec);
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned yearOfEra = (unsigned)(year - era * 400);
  unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + (int64_t)dayOfEra - 719468;
}

// Reads exactly `width` digits.
bool Digits(const char** at, int width, int* value) {
  *value = 0;
  for (int i = 0; i < width; i++) {
    char c = (*at)[i];
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  *at += width;
  return true;
}

bool FileTimeFromSeconds(int64_t seconds, uint64_t* fileTime) {
  if (seconds < -kEpochDifference) return false;
  if (seconds > (int64_t)(UINT64_MAX / kUnitsPerSecond) - kEpochDifference) return false;
  *fileTime = (uint64_t)(seconds + kEpochDifference) * kUnitsPerSecond;
  return true;
}

}  // namespace

bool ParseIsoTime(const std::string& text, uint64_t* fileTime) {
  const char* at = text.c_str();
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!Digits(&at, 4, &year) || *at++ != '-' || !Digits(&at, 2, &month) ||
      *at++ != '-' || !Digits(&at, 2, &day)) {
    return false;
  }
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  int offsetMinutes = 0;
  if (*at == 'T' || *at == ' ') {
    at++;
    if (!Digits(&at, 2, &hour) || *at++ != ':' || !Digits(&at, 2, &minute)) return false;
    if (*at == ':') {
      at++;
      if (!Digits(&at, 2, &second)) return false;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    if (*at == 'Z') {
      at++;
    } else if (*at == '+' || *at == '-') {
      int sign = *at++ == '-' ? -1 : 1;
      int zoneHours, zoneMinutes = 0;
      if (!Digits(&at, 2, &zoneHours)) return false;
      if (*at == ':') at++;
      if (*at != 0 && !Digits(&at, 2, &zoneMinutes)) return false;
      if (zoneHours > 23 || zoneMinutes > 59) return false;
      offsetMinutes = sign * (zoneHours * 60 + zoneMinutes);
    }
  }
  if (*at != 0) return false;
  int64_t seconds = DaysFromCivil(year, (unsigned)month, (unsigned)day) * 86400 +
                    hour * 3600 + minute * 60 + second - offsetMinutes * 60;
  return FileTimeFromSeconds(seconds, fileTime);
}

bool ParseEpochSeconds(const char* text, uint64_t* fileTime) {
  if (*text == 0 || strlen(text) > 15) return false;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
  }
  return FileTimeFromSeconds(strtoll(text, 0, 10), fileTime);
}
