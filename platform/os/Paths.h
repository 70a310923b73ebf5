#pragma once

#include <QString>

// The path of an existing file in the same folder whose name matches the file name of path
// without regard to case, preferring the exact name; path itself when no file matches.
QString resolveFileNameIgnoringCase(const QString& path);

// Turns a folder text kept in Windows form into a path of this file system:
// "\\host\share\rest" lies under the root named by QUOLLA_UNC_ROOT (default /mnt),
// a native absolute path stays as it is, and any other backslash becomes "/".
QString toLocalPath(const QString& folderText);

// Whether a folder text is already a path rather than the name of a share.
bool looksLikePath(const QString& text);
