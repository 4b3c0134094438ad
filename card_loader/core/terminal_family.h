#pragma once
// The device types of the terminal table and the family through which cardpush reaches each.
// The editor's pick list, the checks of a row, the connection check and the runs all read this
// one table; credential_run.cpp makes each family's terminal (terminalFor).

#include <QString>
#include <QStringList>

enum class DeviceFamily {
    None,    // cardpush cannot reach a terminal of this type
    Sdk,     // the terminal SDK (TDeviceConnection)
    Control, // the terminal control (TNorviControl)
};

// The device types of the two families.
extern const QString kSelvanoR;
extern const QString kSelvanoNorvi;

// The family of a device type (cihaztipi); None for a type the table does not know.
DeviceFamily familyOf(const QString& deviceType);

// The types the definition window offers for CihazTipi, in its order.
QStringList deviceTypePickList();
