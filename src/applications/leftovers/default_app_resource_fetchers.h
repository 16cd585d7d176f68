// The leftover fetchers every caller hands the dispatcher, in run order: of two fetchers
// that find the same path, the earlier keeps it.
#pragma once

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

// The 21 fetchers, each with its identifier; a new list at every call.
AppResourceFetchers defaultAppResourceFetchers();

}  // namespace brivane
