#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

// Paths and messages cross between Qt and the core in the file system's own encoding, so
// non-ASCII names open and show as they are.
inline QString fromLocal(const std::string& text) {
  return QFile::decodeName(QByteArray::fromStdString(text));
}

inline std::string toLocal(const QString& text) {
  return QFile::encodeName(text).toStdString();
}
