#pragma once
// Conversions between the core's text values and Qt's strings; both are UTF-16.

#include <QString>

#include "platform/platform.h"

namespace app {

inline QString ToQString(platform::TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline platform::Text ToText(const QString& text) { return text.toStdU16String(); }

}  // namespace app
