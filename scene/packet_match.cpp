/*
 * Turns a selection string into a value and mask pair that is compared with a whole packet tag at
 * once. initMatch sets the state that selects everything, takes off a leading '^' and hands a
 * private copy of the text to parseWords, because parsing cuts the text in place. parseWord then
 * folds each word into the same pair by way of the field table.
 */
#include "scene/packet_match.h"

#include <cstdlib>
#include <cstring>

#include "runtime/get_args.h"
#include "runtime/memory.h"

namespace {
constexpr int kMaxWords = 10;

struct MatchField {
  const char* shortName;
  const char* longName;
  int shift;
  uint32_t bits;
};
constexpr MatchField kFields[] = {
    {"M", "major", 0, 0xff},
    {"m", "minor", 8, 0xff},
    {"v", "value", 16, 0xffff},
};

const MatchField* findField(const char* name) {
  for (const MatchField& f : kFields)
    if (std::strcmp(name, f.shortName) == 0 || std::strcmp(name, f.longName) == 0) return &f;
  return nullptr;
}

// Decimal with an optional sign; anything else would silently mean 0.
bool parseNumber(const char* text, long* out) {
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  if (*p == '\0') return false;
  for (const char* q = p; *q != '\0'; ++q)
    if (*q < '0' || *q > '9') return false;
  *out = std::strtol(text, nullptr, 10);  // atol would be undefined out of range
  return true;
}

bool parseWord(char* word, PacketMatch* match) {
  char* eq = std::strchr(word, '=');
  if (eq == nullptr) return false;
  *eq = '\0';
  const MatchField* field = findField(word);
  if (field == nullptr) return false;
  char* numberText = eq + 1;
  char* slash = std::strchr(numberText, '/');
  long mask = static_cast<long>(field->bits);
  if (slash != nullptr) {
    *slash = '\0';
    if (!parseNumber(slash + 1, &mask)) return false;
  }
  long number;
  if (!parseNumber(numberText, &number)) return false;
  // Cut to the field's width before the shift, so that a large mask cannot spill into the next
  // field.
  uint32_t fieldMask = (static_cast<uint32_t>(mask) & field->bits) << field->shift;
  // Masked after the shift, so value has no bit outside mask; one such bit and no tag could ever
  // match. "m=1/255" gives mask 0xff00 and value 0x100, and "M=266" selects the same as "M=10".
  uint32_t fieldValue = (static_cast<uint32_t>(number) << field->shift) & fieldMask;
  uint32_t clear = ~(field->bits << field->shift);
  // A field named twice keeps only its last word; other fields stay as they are.
  match->mask = (match->mask & clear) | fieldMask;
  match->value = (match->value & clear) | fieldValue;
  return true;
}

bool parseWords(char* text, PacketMatch* match) {
  char* words[kMaxWords + 1];
  // Room for one word over the limit lets a longer string be refused instead of cut.
  int count = getArgs(text, kMaxWords + 1, words);
  if (count < 1 || count > kMaxWords) return false;
  for (int i = 0; i < count; ++i)
    if (!parseWord(words[i], match)) return false;
  return true;
}
}  // namespace

// On failure the words before the bad one are already in match, so it must not be used after a 1.
int initMatch(PacketMatch* match, const char* string) {
  match->value = 0;
  match->mask = 0;
  match->sense = 1;
  if (string == nullptr) return 0;
  if (string[0] == '-') return 1;
  if (string[0] == '^') {
    match->sense = 0;
    ++string;
  }
  size_t length = std::strlen(string);
  auto* text = static_cast<char*>(getBytes(static_cast<uint32_t>(length + 1)));
  std::memcpy(text, string, length + 1);
  bool ok = parseWords(text, match);
  freeBytes(text);
  return ok ? 0 : 1;
}
