#pragma once

#include <QString>

// Between the POSIX identity and the keeper's POSIX part: how a device's udev names (by-id,
// by-path) are found.

// The first symlink in `folder` (by name) that resolves to `node`, a canonical path, as an
// absolute path; empty when none does.
QString linkLeadingTo(const QString &folder, const QString &node);
