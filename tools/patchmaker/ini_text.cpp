// Decoding the project's text files and splitting UPDATE.INI into sections
// and keys.
#include "ini_text.h"

#include "code_page.h"
#include "platform/platform.h"

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Ascii: return "ASCII";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf8WithMark: return "UTF-8 with byte order mark";
    case TextEncoding::Cp932: return "Shift-JIS (code page 932)";
  }
  return "?";
}

std::string ProjectText::ArchiveBytes() const {
  std::string bytes;
  for (const TextLine& line : Lines) {
    bytes += line.Cp932;
    bytes += "\r\n";
  }
  return bytes;
}

namespace {

const char kMark[] = "\xEF\xBB\xBF";

// The file cut into lines at LF, a CR before the LF dropped. A last line
// without its LF is a line; the empty rest after a final LF is none.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

void ReportProblems(const std::vector<CodePageProblem>& problems,
                    const std::string& file, int line, const std::string& what,
                    Diagnostics& diagnostics) {
  for (const CodePageProblem& problem : problems) {
    diagnostics.Error({file, line, problem.Column},
                      what + " '" + problem.Character + "': " + problem.Reason);
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) first++;
  while (last > first && IsBlank(text[last - 1])) last--;
  return text.substr(first, last - first);
}

// The index of the first single-byte ']' at or after `from`, walked by
// characters of the code page; npos when there is none.
size_t FindClosingBracket(const std::string& line, size_t from) {
  for (size_t at = from; at < line.size(); at++) {
    if (line[at] == ']') return at;
    if (SysIsLeadByte((unsigned char)line[at]) && at + 1 < line.size()) at++;
  }
  return std::string::npos;
}

}  // namespace

// Whether a text that is not UTF-8 throughout is UTF-8 with a few stray
// bytes (a Latin-1 letter pasted in) rather than Shift-JIS: more of its
// lines beyond ASCII are UTF-8 than not. Shift-JIS text almost never makes
// a UTF-8 sequence, its second bytes running below 0x80 and above 0xBF, so
// read as Shift-JIS such a file would give an error on every line of it.
static bool MostlyUtf8(const std::string& body) {
  size_t valid = 0, invalid = 0;
  for (const std::string& line : SplitLines(body)) {
    if (!HasNonAscii(line)) continue;
    if (IsUtf8(line, nullptr)) {
      valid++;
    } else {
      invalid++;
    }
  }
  return valid > invalid;
}

bool DecodeText(const std::string& bytes, const std::string& file,
                Diagnostics& diagnostics, ProjectText* text) {
  text->Lines.clear();
  int errorsBefore = diagnostics.ErrorCount();
  std::string body = bytes;
  if (body.compare(0, 3, kMark) == 0) {
    text->Encoding = TextEncoding::Utf8WithMark;
    body.erase(0, 3);
  } else if ((body.size() >= 2 && (body.compare(0, 2, "\xFF\xFE") == 0 ||
                                   body.compare(0, 2, "\xFE\xFF") == 0))) {
    diagnostics.Error({file, 0, 0},
                      "written in UTF-16; save it as UTF-8 or as Shift-JIS");
    return false;
  } else if (!HasNonAscii(body)) {
    text->Encoding = TextEncoding::Ascii;
  } else if (IsUtf8(body, nullptr) || MostlyUtf8(body)) {
    text->Encoding = TextEncoding::Utf8;
  } else {
    text->Encoding = TextEncoding::Cp932;
  }

  int number = 0;
  for (const std::string& raw : SplitLines(body)) {
    TextLine line;
    line.Number = ++number;
    size_t nul = raw.find('\0');
    if (nul != std::string::npos) {
      diagnostics.Error({file, line.Number, 0},
                        "a NUL byte; the updater's reader ends the text there");
    }
    std::vector<CodePageProblem> problems;
    if (text->Encoding == TextEncoding::Cp932) {
      line.Cp932 = raw;
      Cp932ToUtf8(raw, &line.Utf8, &problems);
      ReportProblems(problems, file, line.Number,
                     "bytes that are no Shift-JIS text", diagnostics);
    } else {
      size_t bad = 0;
      if (!IsUtf8(raw, &bad)) {
        // A file with a byte order mark, whose mark promises UTF-8 that
        // the bytes do not keep, or one whose other lines are UTF-8.
        diagnostics.Error({file, line.Number, (int)bad + 1},
                          text->Encoding == TextEncoding::Utf8WithMark
                              ? "not UTF-8, though the file starts with a byte order mark"
                              : "not UTF-8, though the file's other lines are");
        line.Utf8 = raw;
        line.Cp932 = raw;
      } else {
        line.Utf8 = raw;
        line.Unconvertible = !Utf8ToCp932(raw, &line.Cp932, &problems);
        ReportProblems(problems, file, line.Number,
                       "a character code page 932 cannot carry", diagnostics);
      }
    }
    text->Lines.push_back(std::move(line));
  }
  return diagnostics.ErrorCount() == errorsBefore;
}

const ProfileKey* Profile::Find(const char* section, const char* name) const {
  for (const ProfileKey& key : Keys) {
    if (!key.Read) continue;
    if (SysCompareNoCase(Sections[key.Section].Name.c_str(), section) != 0) continue;
    if (SysCompareNoCase(key.Name.c_str(), name) == 0) return &key;
  }
  return nullptr;
}

void ParseProfile(const ProjectText& text, const std::string& file,
                  Diagnostics& diagnostics, Profile* profile) {
  profile->Sections.clear();
  profile->Keys.clear();
  int current = -1;
  for (const TextLine& line : text.Lines) {
    const std::string& bytes = line.Cp932;
    size_t p = 0;
    while (p < bytes.size() && IsBlank(bytes[p])) p++;
    if (p == bytes.size() || bytes[p] == ';') continue;
    Where at{file, line.Number, 0};

    if (bytes[p] == '[') {
      size_t close = FindClosingBracket(bytes, p + 1);
      if (close != std::string::npos) {
        ProfileSection section;
        section.Name = Trim(bytes.substr(p + 1, close - p - 1));
        section.Line = line.Number;
        for (const ProfileSection& earlier : profile->Sections) {
          if (earlier.First &&
              SysCompareNoCase(earlier.Name.c_str(), section.Name.c_str()) == 0) {
            section.First = false;
            diagnostics.Warning(at, "section [" + Cp932ToDisplay(section.Name) +
                                        "] again (first at line " +
                                        std::to_string(earlier.Line) +
                                        "); the updater reads only the first, "
                                        "so the keys below are never read");
            break;
          }
        }
        profile->Sections.push_back(std::move(section));
        current = (int)profile->Sections.size() - 1;
        continue;
      }
      diagnostics.Warning(at, "'[' without ']': neither a section nor a key; the updater "
                              "passes over it");
      continue;
    }

    size_t equals = bytes.find('=', p);
    if (equals == std::string::npos) {
      diagnostics.Warning(at, "neither a section, a key=value line nor a comment "
                              "(';'); the updater passes over it");
      continue;
    }
    if (current < 0) {
      diagnostics.Warning(at, "a key before the first section; the updater never "
                              "reads it");
      continue;
    }
    ProfileKey key;
    key.Section = current;
    key.Name = Trim(bytes.substr(p, equals - p));
    key.Value = Trim(bytes.substr(equals + 1));
    if (key.Value.size() >= 2 && (key.Value[0] == '"' || key.Value[0] == '\'') &&
        key.Value.back() == key.Value[0]) {
      key.Value = key.Value.substr(1, key.Value.size() - 2);
    }
    key.Line = line.Number;
    key.Read = profile->Sections[current].First;
    if (key.Read) {
      for (const ProfileKey& earlier : profile->Keys) {
        if (earlier.Read && earlier.Section == current &&
            SysCompareNoCase(earlier.Name.c_str(), key.Name.c_str()) == 0) {
          key.Read = false;
          diagnostics.Warning(at, Cp932ToDisplay(key.Name) + " again (first at line " +
                                      std::to_string(earlier.Line) +
                                      "); the updater reads only the first");
          break;
        }
      }
    }
    profile->Keys.push_back(std::move(key));
  }
}
