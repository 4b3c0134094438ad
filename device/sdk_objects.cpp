/*
 * Builds default device and user objects behind shared pointers.
 */
#include "sdk_objects.h"

DevicePtr CoDevice() {
    return std::make_shared<IDevice>();
}
UserPtr CoUserExt() {
    return std::make_shared<IUserExt>();
}
