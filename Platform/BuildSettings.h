// The build settings (Pcd...) of the profile this image is built for. Each profile's values come
// from Profiles/<profile>.cmake; the build puts the generated ZorvaneProfile.h on the include path.
#pragma once

#include "ZorvaneProfile.h"
