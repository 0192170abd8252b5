// The C library's texts for errno values, in a locale of their own: the language
// is the chosen locale's, the character set always UTF-8, and the process's own
// locale is left alone.
#include "platform/reason_language.h"

#include <locale.h>
#include <string.h>

#include <atomic>

namespace platform {

namespace {

// Owned by this file for the rest of the process once set; a later choice
// replaces it and leaves the earlier one in place for a text being made with it.
std::atomic<locale_t> reasonLocale{nullptr};

// The messages of `localeName` with UTF-8 characters; none when either is missing.
locale_t MessagesInUtf8(const char* localeName) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!utf8) return nullptr;
  locale_t messages = newlocale(LC_MESSAGES_MASK, localeName, utf8);
  if (!messages) freelocale(utf8);
  return messages;
}

}  // namespace

bool UseReasonLanguage(const char* localeName) {
  locale_t chosen = MessagesInUtf8(localeName);
  if (!chosen) return false;
  reasonLocale.store(chosen);
  return true;
}

std::string detail::ReasonText(int code) {
  static const locale_t untranslated = newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t chosen = reasonLocale.load();
  return strerror_l(code, chosen ? chosen : untranslated);
}

}  // namespace platform
