/*
 * Keeps one fixed list of device types, each with the family that reaches it and whether the
 * editor offers it. familyOf searches the list by name and deviceTypePickList filters it, both in
 * list order.
 */
#include "terminal_family.h"

#include <vector>

const QString kSelvanoR = QStringLiteral("SelvanoR");
const QString kSelvanoNorvi = QStringLiteral("SelvanoNorvi");

namespace {

struct DeviceType {
    QString name;
    DeviceFamily family;
    bool offered; // in the editor's pick list
};

// Built on the first call as a function-local static, so callers in other files never see the list
// before it is filled.
const std::vector<DeviceType>& deviceTypes() {
    static const std::vector<DeviceType> types = {
        {kSelvanoR, DeviceFamily::Sdk, false},
        {QStringLiteral("Harlonv2"), DeviceFamily::None, true},
        {QStringLiteral("Visora"), DeviceFamily::None, true},
        {kSelvanoNorvi, DeviceFamily::Control, true},
        {QStringLiteral("Brennsoft"), DeviceFamily::None, true},
        {QStringLiteral("Quillgate"), DeviceFamily::None, true},
    };
    return types;
}

} // namespace

DeviceFamily familyOf(const QString& deviceType) {
    // The match is exact and case-sensitive: "selvanor" finds no entry, so it falls through to
    // None.
    for (const DeviceType& type : deviceTypes())
        if (type.name == deviceType)
            return type.family;
    return DeviceFamily::None;
}

QStringList deviceTypePickList() {
    QStringList names;
    for (const DeviceType& type : deviceTypes())
        if (type.offered)
            names << type.name;
    return names;
}
