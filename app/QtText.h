#pragma once
// Conversions between the core's text values and Qt's strings; both are UTF-16.

#include <QString>

#include "platform/paths.h"

namespace app {

inline QString ToQString(platform::TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline platform::Text ToText(const QString& text) { return text.toStdU16String(); }

// The host's own form of a path: UTF-16 on Windows, UTF-8 bytes elsewhere.
inline platform::HostPath ToHostPath(const QString& path) {
#ifdef _WIN32
  return path.toStdWString();
#else
  return path.toStdString();
#endif
}

inline QString FromHostPath(const platform::HostPath& path) {
#ifdef _WIN32
  return QString::fromStdWString(path);
#else
  return QString::fromStdString(path);
#endif
}

}  // namespace app
