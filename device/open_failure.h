#pragma once
// Why opening a link to a terminal gave none, as both terminal families tell it (their
// openFailure()): the link's own fault, or the terminal refusing the log-in.

#include "device_error.h"

#include <QString>
#include <optional>

struct OpenFailure {
    std::optional<DeviceError> error; // none for a refused log-in, or when nothing is known
    bool loginRefused = false;

    // The cause in Turkish for the user. serialPort: the port of a serial or USB link (empty
    // for a network link), named in the cause and checked for the usual missing permission.
    QString cause(const QString& serialPort = {}) const;
};
