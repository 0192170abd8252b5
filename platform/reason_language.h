#pragma once
// The language of the host's texts for a failure (IoResult::message).

#include <string>

namespace platform {

// From now on the host's failure texts are in the language of the locale
// `localeName` ("ja_JP.UTF-8"), or, for "", of the user's environment as the C
// library reads it (LC_ALL, then LC_MESSAGES, then LANG; LANGUAGE may name a list).
// False, and the texts as they were, when the host knows no such locale. Until the
// first call POSIX hosts give their untranslated texts. Windows gives its texts in
// the user's language by itself and takes no locale name: there only "" is true.
// Called once at start-up, before any operation runs.
bool UseReasonLanguage(const char* localeName);

namespace detail {
// POSIX hosts: the text for errno `code` in the language chosen above, in UTF-8.
std::string ReasonText(int code);
}  // namespace detail

}  // namespace platform
