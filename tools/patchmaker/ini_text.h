// The text files of a project as the updater will read them, and UPDATE.INI
// read the way the updater's profile reader reads it.
//
// Encodings. A text file may be written in UTF-8 (with or without a byte
// order mark) or in Shift-JIS (code page 932). A byte order mark means
// UTF-8; so does text that is valid UTF-8 and holds a byte outside ASCII;
// anything else is taken as code page 932. Every line is converted to code
// page 932 (what the updater reads) and to UTF-8 (what messages show). A
// character that code page 932 cannot carry, or bytes that are no
// character, are errors at their line and column (both counted from 1, the
// column in characters of the line as written).
//
// The profile rules (GetPrivateProfileString as the updater relies on it):
// lines end with LF or CR LF; blanks (space, tab) at a line's start are
// skipped and a line whose first other character is ';' is a comment;
// "[name]" opens a section, the name running to the first single-byte ']'
// with blanks around it trimmed; "key=value" inside a section sets a key,
// both sides trimmed of blanks; one pair of matching quotes (" or ')
// around the whole value is removed, as Windows removes them. Section and
// key names are matched without regard to case; only the first section of
// a name is searched and in it the first line of the key wins. Values are
// kept whole here; the updater's buffers cut them (see project_checks).
#ifndef PATCHMAKER_INI_TEXT_H
#define PATCHMAKER_INI_TEXT_H

#include <string>
#include <vector>

#include "diagnostics.h"

enum class TextEncoding { Ascii, Utf8, Utf8WithMark, Cp932 };
const char* EncodingName(TextEncoding encoding);

struct TextLine {
  int Number = 0;     // from 1
  std::string Cp932;  // '?' where a character could not be carried
  std::string Utf8;   // as messages show it
  // Some character of the line has no code page 932 form (its error says
  // where): what '?' stands in for is not what the author wrote, so no
  // later rule judges the line's text by it.
  bool Unconvertible = false;
};

struct ProjectText {
  TextEncoding Encoding = TextEncoding::Ascii;
  std::vector<TextLine> Lines;
  // Every line in code page 932, each ended by CR LF: how the archive
  // carries the text.
  std::string ArchiveBytes() const;
};

// Decodes a text file; errors name `file` and the line and column. false
// when the text had errors (*text is filled all the same).
bool DecodeText(const std::string& bytes, const std::string& file,
                Diagnostics& diagnostics, ProjectText* text);

struct ProfileSection {
  std::string Name;  // code page 932, as written (trimmed)
  int Line = 0;
  bool First = true;  // the first section of its name: the one searched
};

struct ProfileKey {
  int Section = -1;   // index into Sections
  std::string Name;   // code page 932, trimmed
  std::string Value;  // code page 932, what the reader returns
  int Line = 0;
  bool Read = false;  // the line the reader finds for this name
};

struct Profile {
  std::vector<ProfileSection> Sections;
  std::vector<ProfileKey> Keys;
  // The key the updater reads for section and name, or null when it reads
  // none (absent; an empty value is found here and is the caller's
  // business).
  const ProfileKey* Find(const char* section, const char* name) const;
};

// Splits the text into sections and keys. Lines the reader passes over
// (text outside any section, lines that are no key), repeated sections and
// repeated keys are warned about.
void ParseProfile(const ProjectText& text, const std::string& file,
                  Diagnostics& diagnostics, Profile* profile);

#endif
