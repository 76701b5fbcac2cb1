// Normalising outside paths as Windows resolves them, and refusing those
// that would leave their folder. See contained_path.h for the rules.
#include "settings/contained_path.h"

#include <string.h>

#include "platform/platform.h"
#include "settings/profile.h"

static int IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters no Windows file name may hold. Only single-byte characters are
// looked at: the second byte of a double-byte character may well be 0x7C.
static int IsForbidden(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' ||
         c == '|' || c == '?' || c == '*';
}

// A lead byte must be followed by a byte that can end a double-byte
// character (0x40 to 0xFC but 0x7F). Anything else is read one way here and
// perhaps another way by the system's conversion, which could then find a
// separator this walk passed over.
static int IsWholeCharacter(const char* p) {
  if (!SysIsLeadByte((unsigned char)p[0])) return 1;
  unsigned char trail = (unsigned char)p[1];
  return trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

static unsigned char Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : c;
}

// The component (length bytes at `name`) is a device of the system: its
// part before the first dot, without trailing blanks, is one of the
// reserved names. All of them are ASCII, so a byte compare is enough.
static int IsDeviceName(const char* name, uint32_t length) {
  static const char* const kPlain[] = {"CON",   "PRN",     "AUX",    "NUL",
                                       "CONIN$", "CONOUT$", "CLOCK$"};
  uint32_t stem = 0;
  while (stem < length && name[stem] != '.') stem++;
  while (stem > 0 && name[stem - 1] == ' ') stem--;
  char upper[8];
  if (stem == 0 || stem >= sizeof upper) return 0;
  for (uint32_t i = 0; i < stem; i++) upper[i] = (char)Upper((unsigned char)name[i]);
  upper[stem] = 0;
  for (const char* reserved : kPlain)
    if (strcmp(upper, reserved) == 0) return 1;
  return stem == 4 && (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0) &&
         upper[3] >= '0' && upper[3] <= '9';
}

int NormaliseContainedPath(const char* relative, char* out, uint32_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  // Two separators at the start make a device or server path of whatever
  // follows, before any folder could be put in front of it.
  if (IsSeparator(relative[0]) && IsSeparator(relative[1])) return 0;

  // Where each component of the normal form starts, so that ".." takes back
  // exactly one: its bytes cannot be searched back for a backslash, which
  // may be the second byte of a double-byte character.
  uint32_t starts[512];
  uint32_t depth = 0;
  uint32_t length = 0;  // of the normal form in `out`
  const char* p = relative;
  for (;;) {
    while (IsSeparator(*p)) p++;
    if (*p == 0) break;

    // One component, walked by characters of the code page.
    const char* start = p;
    while (*p != 0 && !IsSeparator(*p)) {
      if (!IsWholeCharacter(p)) return 0;
      const char* next = SysCharNext(p);
      if (next - p == 1 && IsForbidden((unsigned char)*p)) return 0;
      p = next;
    }
    uint32_t count = (uint32_t)(p - start);

    if (count == 1 && start[0] == '.') continue;
    if (count == 2 && start[0] == '.' && start[1] == '.') {
      // Takes back the last component; with none left it climbs out.
      if (depth == 0) return 0;
      depth--;
      // The backslash before it goes as well.
      length = starts[depth] > 0 ? starts[depth] - 1 : 0;
      out[length] = 0;
      continue;
    }
    // Windows strips a final dot or blank, so the name would change. The
    // last byte of a component is never the second byte of a double-byte
    // character here: neither 0x2E nor 0x20 can be one.
    if (start[count - 1] == '.' || start[count - 1] == ' ') return 0;
    if (IsDeviceName(start, count)) return 0;

    uint32_t needed = length + (length > 0 ? 1 : 0) + count + 1;
    if (needed > size || depth == sizeof starts / sizeof starts[0]) return 0;
    if (length > 0) out[length++] = '\\';
    starts[depth++] = length;
    memcpy(out + length, start, count);
    length += count;
    out[length] = 0;
  }
  return 1;
}

int JoinContainedPath(char* path, uint32_t size, const char* relative) {
  // The normal form is never longer than the relative path itself.
  char normal[1024];
  if (!NormaliseContainedPath(relative, normal, sizeof normal)) return 0;
  return JoinPath(path, size, normal);
}

int IsDriveFolder(const char* folder) {
  unsigned char letter = Upper((unsigned char)folder[0]);
  if (letter < 'A' || letter > 'Z' || folder[1] != ':') return 0;
  if (folder[2] != 0 && !IsSeparator(folder[2])) return 0;
  // The rest is a folder path the installation named; a second colon would
  // make it a stream, a wildcard no folder at all.
  for (const char* p = folder + 2; *p != 0;) {
    if (!IsWholeCharacter(p)) return 0;
    const char* next = SysCharNext(p);
    if (next - p == 1 && (IsForbidden((unsigned char)*p) || *p == ':')) return 0;
    p = next;
  }
  return 1;
}
