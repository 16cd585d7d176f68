// The vendor application loaders every discovery runs, in this order: Steam, Battle.net,
// JetBrains Toolbox, iPhone and iPad applications, audio plug-ins.
#pragma once

#include "applications/model/application_loader.h"

namespace brivane {

ApplicationLoaders defaultApplicationLoaders();

}  // namespace brivane
