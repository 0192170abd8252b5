// Windows words its failures in the user's own language (FormatMessageW with no
// language asked for): there is no locale to choose.
#include "platform/reason_language.h"

namespace platform {

bool UseReasonLanguage(const char* localeName) { return localeName && !*localeName; }

}  // namespace platform
