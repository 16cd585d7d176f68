// A vendor-specific source of installed applications that the usual discovery misses
// (games of a launcher, builds of a tool manager, ...).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "applications/model/application_model.h"

namespace brivane {

class ApplicationLoader {
  public:
    // Receives each path a loader examines, on the calling thread.
    using Progress = std::function<void(const std::string&)>;

    virtual ~ApplicationLoader() = default;
    // Names the loader in trace lines.
    virtual const std::string& identifier() const = 0;
    // The applications found, in the order found. Synchronous; whatever cannot be read
    // is skipped. Stops early, keeping what it has, when the calling thread's scan is
    // cancelled.
    virtual std::vector<ApplicationModel> loadApplications(const Progress& progress) const = 0;
};

using ApplicationLoaders = std::vector<std::shared_ptr<const ApplicationLoader>>;

}  // namespace brivane
