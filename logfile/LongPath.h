#pragma once

#include <QString>

// Windows refuses a plain path of MAX_PATH (260) characters or more, whatever the file system
// holds, unless the program and the machine both opt in; the same path in the `\\?\` form
// (`\\?\UNC\server\share\...` for a share) has no such limit. The form also switches off the
// system's clean-up of the path (".", "..", "/", trailing dots and spaces), so it is given only
// to a full path that was already cleaned up (GetFullPathNameW) and only where it is needed:
// shorter paths go to the system exactly as before.
//
// Returns fullPath in the form CreateFileW takes: with backslashes, and prefixed when it is a
// drive or share path of 260 characters or more. A relative path cannot be prefixed and is
// returned as it is, as is a path already in a `\\?\` or `\\.\` (device) form.
QString longPathForm(const QString &fullPath);
